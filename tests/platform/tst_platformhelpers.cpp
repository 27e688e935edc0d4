/*
 * Unit tests for small platform helpers: path standardizing and containment, UUID text, grapheme
 * counting, natural string order, SessionBus::mayBeReached, and the debouncing DelayedJob along
 * with the ManualTimers clock. DelayedJob takes its timers through setTimers. With ManualTimers
 * set, time moves only on advance, which lets the debounce tests step exact milliseconds. The test
 * that sets no timers relies on the real event loop instead.
 */
#include "platform/DelayedJob.h"
#include "platform/Identifiers.h"
#include "platform/ManualTimers.h"
#include "platform/SessionBus.h"
#include "platform/StandardPath.h"
#include "platform/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

class TestPlatformHelpers : public QObject
{
    Q_OBJECT

private slots:
    void standardized_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/a/b"
                               << "/a/b";
        QTest::newRow("dot") << "/a/./b"
                             << "/a/b";
        QTest::newRow("dotdot") << "/Users/a/proj/src/../README.md"
                                << "/Users/a/proj/README.md";
        QTest::newRow("double slash") << "/a//b///c"
                                      << "/a/b/c";
        QTest::newRow("trailing slash") << "/a/b/"
                                        << "/a/b";
        QTest::newRow("root") << "/"
                              << "/";
        // Going above the root stays at the root.
        QTest::newRow("above root") << "/../a"
                                    << "/a";
        QTest::newRow("all up") << "/a/b/../../.."
                                << "/";
        // Names that only start or end with dots, and are not exactly "." or "..", are ordinary
        // components.
        QTest::newRow("link-like names kept") << "/a/..b/c."
                                              << "/a/..b/c.";
    }
    void standardized()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(StandardPath::standardized(input), expected);
        // ofUrl on the file URL of the same path must give the same standardized text.
        QCOMPARE(StandardPath::ofUrl(QUrl::fromLocalFile(input)), expected);
    }

    void inside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("sameOrInside");
        QTest::addColumn<bool>("strictlyInside");
        QTest::newRow("same") << "/a/b"
                              << "/a/b" << true << false;
        QTest::newRow("child") << "/a/b/c"
                               << "/a/b" << true << true;
        // Containment goes by whole components: "/a/bc" shares the text prefix "/a/b" but is not
        // inside it.
        QTest::newRow("look-alike") << "/a/bc"
                                    << "/a/b" << false << false;
        QTest::newRow("parent") << "/a"
                                << "/a/b" << false << false;
        // The root holds every absolute path, but it is strictly inside only for paths other than
        // itself.
        QTest::newRow("root contains all") << "/etc/x"
                                           << "/" << true << true;
        QTest::newRow("root itself") << "/"
                                     << "/" << true << false;
        QTest::newRow("work2 vs work") << "/a/work2/f"
                                       << "/a/work" << false << false;
    }
    void inside()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, sameOrInside);
        QFETCH(bool, strictlyInside);
        QCOMPARE(StandardPath::isSameOrInside(path, root), sameOrInside);
        QCOMPARE(StandardPath::isStrictlyInside(path, root), strictlyInside);
    }

    void uuidText()
    {
        const QString a = Identifiers::newUuidText();
        // The pattern demands uppercase hex digits in 8-4-4-4-12 groups, with no braces.
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(a)
                    .hasMatch());
        QVERIFY(a != Identifiers::newUuidText());
    }

    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << "hello" << 5;
        // Each e is followed by a combining acute accent, so four code points form two graphemes.
        QTest::newRow("combining") << QString::fromUtf8("e\u0301e\u0301") << 2;
        QTest::newRow("emoji zwj family")
            << QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467") << 1;
        // Two regional indicators join into one flag, and x adds a second grapheme.
        QTest::newRow("flag") << QString::fromUtf8("\U0001F1EB\U0001F1F7x") << 2;
        QTest::newRow("skin tone") << QString::fromUtf8("\U0001F44D\U0001F3FD") << 1;
    }
    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(TextUtils::graphemeCount(text), count);
        // A prefix of the full count gives the whole text back. One fewer drops exactly the last
        // cluster, so a ZWJ family or a skin-toned emoji goes whole.
        QCOMPARE(TextUtils::graphemePrefix(text, count), text);
        if (count > 0)
            QCOMPARE(TextUtils::graphemeCount(TextUtils::graphemePrefix(text, count - 1)), count - 1);
    }

    void naturalOrder()
    {
        QStringList names = {QStringLiteral("file10"), QStringLiteral("File2"),    QStringLiteral("file9"),
                             QStringLiteral("b"),      QStringLiteral("A"),        QStringLiteral("file09"),
                             QStringLiteral("a"),      QStringLiteral("file1.txt")};
        std::sort(names.begin(), names.end(), TextUtils::naturalLess);
        // Case only breaks ties (A before a), and digit runs compare by value (2 < 9 < 10). Equal
        // values such as file09 and file9 place the longer run first.
        const QStringList expected = {QStringLiteral("A"),     QStringLiteral("a"),
                                      QStringLiteral("b"),     QStringLiteral("file1.txt"),
                                      QStringLiteral("File2"), QStringLiteral("file09"),
                                      QStringLiteral("file9"), QStringLiteral("file10")};
        QCOMPARE(names, expected);
        // Digit runs too long for any integer type still compare by value: 23 nines against a
        // 24-digit number.
        QVERIFY(TextUtils::naturalCompare(QStringLiteral("x99999999999999999999999"),
                                          QStringLiteral("x100000000000000000000000")) < 0);
    }

    void delayedJob_debouncesBurst()
    {
        constexpr int delayMs = 300;
        ManualTimers timers;
        DelayedJob job(delayMs);
        job.setTimers(&timers);
        int runs = 0;
        int last = -1;
        for (int i = 0; i < 5; ++i) {
            // Each schedule replaces the pending callback and restarts the delay, so advancing 299
            // ms after each keeps it from firing.
            job.schedule([&, i] {
                ++runs;
                last = i;
            });
            timers.advance(delayMs - 1);
        }
        QCOMPARE(runs, 0);
        QVERIFY(job.isPending());
        // This step reaches 300 ms after the fifth schedule, and only that last callback (i = 4)
        // runs, once.
        timers.advance(1);
        QCOMPARE(runs, 1);
        QCOMPARE(last, 4);
        QVERIFY(!job.isPending());
        // Nothing re-arms after the run.
        timers.advance(10 * delayMs);
        QCOMPARE(runs, 1);
    }

    void delayedJob_runsOnTheEventLoop()
    {
        // No timers are set, so the job uses real ones; QTRY_COMPARE spins the event loop until
        // the job runs.
        DelayedJob job(10);
        int runs = 0;
        job.schedule([&] { ++runs; });
        QVERIFY(job.isPending());
        QTRY_COMPARE(runs, 1);
        QVERIFY(!job.isPending());
    }

    void delayedJob_cancelOrDestruction_endsWithoutEffect_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("cancel") << false;
        QTest::newRow("destruction") << true;
    }

    void delayedJob_cancelOrDestruction_endsWithoutEffect()
    {
        QFETCH(bool, destroy);
        ManualTimers timers;
        auto job = std::make_unique<DelayedJob>(10);
        job->setTimers(&timers);
        bool ran = false;
        job->schedule([&] { ran = true; });
        if (destroy)
            job.reset();
        else
            job->cancel();
        // Both cancel and destruction stop the timer in ManualTimers, leaving none pending.
        QCOMPARE(timers.pendingCount(), 0);
        timers.advance(1000);
        QVERIFY(!ran);
        if (job)
            QVERIFY(!job->isPending());
    }

    // Jobs run in the order they fall due, in start order when due together, and a job started by
    // another runs within the same step when it falls due inside it.
    // A bus counts as absent only when nothing could lead to one: no address, no socket in the runtime
    // folder, and no "dbus-launch" for the libraries' attempt to start one.
    void sessionBus_mayBeReached_data()
    {
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("socket");
        QTest::addColumn<bool>("launcher");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("nothing") << false << false << false << false;
        QTest::newRow("address") << true << false << false << true;
        QTest::newRow("runtime socket") << false << true << false << true;
        QTest::newRow("launcher on PATH") << false << false << true << true;
    }

    void sessionBus_mayBeReached()
    {
        QFETCH(bool, address);
        QFETCH(bool, socket);
        QFETCH(bool, launcher);
        QFETCH(bool, reachable);
        // A launcher installed system-wide would make the "nothing" row unreachable to test, so
        // the test is skipped there.
        if (QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable())
            QSKIP("dbus-launch is installed here: a bus can always be started");
        QTemporaryDir root;
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        const QString bin = root.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(bin));
        if (socket) {
            // An empty file named bus in the runtime folder is enough; no live socket is needed.
            QFile bus(runtime + QStringLiteral("/bus"));
            QVERIFY(bus.open(QIODevice::WriteOnly));
        }
        if (launcher) {
            QFile program(bin + QStringLiteral("/dbus-launch"));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Starts from an empty environment, so only the variables set here are seen, and PATH
        // holds only the temporary bin.
        QProcessEnvironment env;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("PATH"), bin);
        if (address)
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        QCOMPARE(SessionBus::mayBeReached(env), reachable);
    }

    void manualTimers_runDueJobsInOrder()
    {
        ManualTimers timers;
        QStringList ran;
        // Trace: b is due at 20, a at 10, c at 20, stopped at 15. During advance(20), a runs at 10
        // and starts a+5 (due 15) and a+50 (due 60). a+5 runs inside the same step, before b and
        // c, and b precedes c by start order.
        timers.start(20, [&] { ran << QStringLiteral("b"); });
        timers.start(10, [&] {
            ran << QStringLiteral("a");
            timers.start(5, [&] { ran << QStringLiteral("a+5"); });
            timers.start(50, [&] { ran << QStringLiteral("a+50"); });
        });
        timers.start(20, [&] { ran << QStringLiteral("c"); });
        const ManualTimers::Handle stopped = timers.start(15, [&] { ran << QStringLiteral("stopped"); });
        timers.stop(stopped);
        timers.advance(20);
        QCOMPARE(ran, (QStringList{"a", "a+5", "b", "c"}));
        // After the step the clock rests at its end, 20.
        QCOMPARE(timers.nowMs(), 20);
        // Only a+50 remains, due at 60.
        QCOMPARE(timers.pendingCount(), 1);
        // 20 + 39 reaches 59, one short of a+50; the next advance(1) reaches 60.
        timers.advance(39);
        QCOMPARE(ran.size(), 4);
        timers.advance(1);
        QCOMPARE(ran.last(), QStringLiteral("a+50"));
    }
};

QTEST_GUILESS_MAIN(TestPlatformHelpers)
#include "tst_platformhelpers.moc"
