#include "engine/SidecarProcess.h"

#include "StandinScript.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

using Termination = SidecarProcess::Termination;

// Copies this process's environment and adds the script's path to it, so each launch gets the
// usual environment plus the script its own test wrote.
QProcessEnvironment environmentWithScript(const QString& scriptPath)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRI_STANDIN_SCRIPT"), scriptPath);
    return env;
}

// Turns each signal of one SidecarProcess into a tagged string in events, so a test can compare
// the whole sequence, such as {"out:a", "err:e", "exit:code:3"}. The lambdas capture this without
// a context object, so a Recorder must outlive every signal it hears.
struct Recorder
{
    explicit Recorder(SidecarProcess& process)
    {
        QObject::connect(&process, &SidecarProcess::standardOutputLine,
                         [this](const QString& line) { events.append("out:" + line); });
        QObject::connect(&process, &SidecarProcess::standardErrorLine,
                         [this](const QString& line) { events.append("err:" + line); });
        // The status is read as an exit code or as a signal number, depending on termination, so a
        // kill by signal 9 records exit:signal:9.
        QObject::connect(&process, &SidecarProcess::exited, [this](int status, Termination termination) {
            events.append(QStringLiteral("exit:%1:%2")
                              .arg(termination == Termination::exit ? "code" : "signal")
                              .arg(status));
        });
    }
    // True only while the last recorded event is an exit, so an empty log, or a line recorded
    // after the exit, reads as not ended.
    bool ended() const { return !events.isEmpty() && events.last().startsWith(QLatin1String("exit:")); }
    QStringList events;
};

} // namespace

class TestSidecarProcess : public QObject
{
    Q_OBJECT

private slots:
    void lines_splitAtEveryKindOfBreakAndArriveBeforeTheEnd()
    {
        QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        // The first write gives a, b, c and an empty line through the \r\n, \r, \n and \n\n
        // breaks, and leaves d pending. The lone \r ends d. After the pause, the \n pairs with
        // that \r, and last has no break at all before the exit.
        const QString script = StandinScript::write(
            dir, StandinScript::startup({QJsonObject{{"stdoutRaw", "a\r\nb\rc\n\nd"}},
                                         QJsonObject{{"stderr", "  e  "}}, QJsonObject{{"stdoutRaw", "\r"}},
                                         QJsonObject{{"waitForFile", go}},
                                         QJsonObject{{"stdoutRaw", "\nlast"}}, QJsonObject{{"exit", 3}}}));
        SidecarProcess process;
        Recorder recorder(process);
        QString error;
        QVERIFY(process.launch(StandinScript::enginePath(), environmentWithScript(script), &error));
        // The "\n" goes only once the line the "\r" ended has come, so it comes in a read of its own.
        QTRY_VERIFY(recorder.events.contains(QStringLiteral("out:d")));
        // Only now may the script go past its wait, so the \n is sure to come in a later read than
        // the \r.
        StandinScript::goAhead(go);
        QTRY_VERIFY(recorder.ended());
        QStringList out;
        QStringList err;
        for (const QString& e : recorder.events) {
            if (e.startsWith("out:"))
                out.append(e.mid(4));
            else if (e.startsWith("err:"))
                err.append(e.mid(4));
        }
        // "\r" then, in a later read, "\n": one break, not two.
        QCOMPARE(out, (QStringList{"a", "b", "c", "", "d", "last"}));
        // Standard error keeps the surrounding spaces, so lines are not trimmed.
        QCOMPARE(err, (QStringList{"  e  "}));
        // The exit comes last, after "last", so text left without a break is handed on before the
        // exit is reported.
        QCOMPARE(recorder.events.last(), QStringLiteral("exit:code:3"));
    }

    void exit_reportsTheSignalThatEndedTheProcess()
    {
        QTemporaryDir dir;
        const QString script =
            StandinScript::write(dir, StandinScript::startup({QJsonObject{{"signal", 9}}}));
        SidecarProcess process;
        Recorder recorder(process);
        QVERIFY(process.launch(StandinScript::enginePath(), environmentWithScript(script), nullptr));
        QTRY_VERIFY(recorder.ended());
        // When a signal ends the process, the status field carries the signal number rather than
        // an exit code.
        QCOMPARE(recorder.events.last(), QStringLiteral("exit:signal:9"));
    }

    void launch_failsWithAReason_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Empty content means no file is written, so launch gets a path that does not exist.
        QTest::newRow("missing program") << QByteArray();
        QTest::newRow("not a program") << QByteArray("this is not an executable\n");
        // The file names an interpreter that does not exist, so starting it fails even though the
        // file is executable.
        QTest::newRow("missing interpreter") << QByteArray("#!/no/such/interpreter\n");
    }

    void launch_failsWithAReason()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("engine"));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
            // Owner execute is set, so each failure comes from the file's content or absence, not
            // from a missing permission.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        SidecarProcess process;
        QString error;
        // launch must report failure through its return value, within the call, and fill in the
        // error text.
        QVERIFY(!process.launch(path, QProcessEnvironment::systemEnvironment(), &error));
        QVERIFY(!error.isEmpty());
    }

    void release_terminatesWithoutReportingAndReapsInTheBackground()
    {
        QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        // On SIGTERM the engine still writes a line, then waits to be told to exit.
        QJsonObject script = StandinScript::startup({QJsonObject{{"port", true}}});
        // These steps run on SIGTERM: a line, then a block on the go file. That keeps the engine
        // alive after release until goAhead.
        script.insert("onSigterm", QJsonArray{QJsonObject{{"stdout", "bye"}},
                                              QJsonObject{{"waitForFile", go}}, QJsonObject{{"exit", 0}}});
        // Allocated with new and watched by a QPointer, because the test expects the object to
        // delete itself once its child has been reaped.
        auto* process = new SidecarProcess;
        QPointer<SidecarProcess> guard(process);
        Recorder recorder(*process);
        QVERIFY(process->launch(StandinScript::enginePath(),
                                environmentWithScript(StandinScript::write(dir, script)), nullptr));
        // Waits for the engine's first line, which shows it has started, before asking for its
        // pid.
        QTRY_COMPARE(recorder.events.size(), 1);
        const qint64 pid = process->processId();
        // release returns at once. After it, the recorder still hears bye but never an exit event.
        process->release();
        QVERIFY(StandinScript::isAlive(pid)); // release did not wait
        StandinScript::goAhead(go);
        // The SidecarProcess is gone only after goAhead lets the engine exit, which shows the
        // reaping waited for the child.
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!StandinScript::isAlive(pid));
        QCOMPARE(recorder.events.mid(1), QStringList{"out:bye"});
    }

    void engine_diesWithItsParent()
    {
        QTemporaryDir dir;
        const QString script =
            StandinScript::write(dir, StandinScript::startup({QJsonObject{{"port", true}}}));
        QProcess helper;
        helper.setProcessEnvironment(environmentWithScript(script));
        // The helper gets the engine path as its one argument. The test expects it to print CHILD=
        // with the engine's pid and then end by a crash.
        helper.start(QStringLiteral(KAVRI_PARENT_HELPER), {StandinScript::enginePath()});
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
        const QByteArray out = helper.readAllStandardOutput().trimmed();
        QVERIFY2(out.startsWith("CHILD="), out.constData());
        // Skips the six characters of CHILD= to read the pid.
        const qint64 child = out.mid(6).toLongLong();
        QVERIFY(child > 0);
        // This test never kills the engine, so its end must follow from the helper's crash.
        QTRY_VERIFY(!StandinScript::isAlive(child));
    }

    void lines_longerThanTheBoundArriveCutAndTheRestIsDropped()
    {
        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("chatty-engine"));
        {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 3 MiB without a break, then an ordinary line; the same on standard error.
            file.write("#!/bin/sh\nhead -c 3145728 /dev/zero | tr '\\0' x\nprintf '\\nafter\\n'\n"
                       "head -c 3145728 /dev/zero | tr '\\0' y >&2\nprintf '\\rerr\\n' >&2\n");
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        SidecarProcess process;
        Recorder recorder(process);
        QVERIFY(process.launch(program, QProcessEnvironment::systemEnvironment(), nullptr));
        // Allows up to 30 seconds for 6 MiB to pass through the pipes.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.ended(), 30000);
        // A cut line holds exactly maxLineBytes characters, and the rest of the 3 MiB before its
        // break yields no further line.
        const QString cutOut =
            QStringLiteral("out:") + QString(SidecarProcess::maxLineBytes, QLatin1Char('x'));
        const QString cutErr =
            QStringLiteral("err:") + QString(SidecarProcess::maxLineBytes, QLatin1Char('y'));
        const QStringList expected{cutOut, "out:after", cutErr, "err:err", "exit:code:0"};
        // Exactly five events, so no leftover piece of a long line arrives as a line of its own.
        QCOMPARE(recorder.events.size(), expected.size());
        QVERIFY(recorder.events.contains(cutOut));
        QVERIFY(recorder.events.contains(cutErr));
        // Order is checked within each stream only, because standard output and standard error may
        // interleave either way.
        QCOMPARE(recorder.events.indexOf("out:after"), recorder.events.indexOf(cutOut) + 1);
        QCOMPARE(recorder.events.indexOf("err:err"), recorder.events.indexOf(cutErr) + 1);
        QCOMPARE(recorder.events.last(), QStringLiteral("exit:code:0"));
    }
};

QTEST_GUILESS_MAIN(TestSidecarProcess)
#include "tst_sidecarprocess.moc"
