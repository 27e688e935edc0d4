/*
 * Tests the two log helpers. loggableText escapes control and separator characters, doubles
 * backslashes and cuts long text. kavriLog writes to standard error. The bounded-log test points
 * descriptor 2 at a temporary file so kavriLog's output can be read back. It then checks that
 * repeated lines fold into a count line and that the file rotates to a ".1" sibling once it passes
 * kavriLogRotateAfterBytes.
 */
#include "platform/Log.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void loggableText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain text as it stands")
            << QStringLiteral("engine ready %1 %s") << QStringLiteral("engine ready %1 %s");
        QTest::newRow("a line break cannot start a forged line")
            << QStringLiteral("bad\n[sidecar] error: forged")
            << QStringLiteral("bad\\n[sidecar] error: forged");
        QTest::newRow("controls and separators escaped")
            << QStringLiteral("a\rb\tc\x1b[31m\x7f\u0085\u2028\u2029")
            << QStringLiteral("a\\rb\\tc\\x1b[31m\\x7f\\u0085\\u2028\\u2029");
        // Without doubling, the literal text "C:\n" would read the same as an escaped line break.
        QTest::newRow("backslashes doubled, so escapes stay readable")
            << QStringLiteral("C:\\n") << QStringLiteral("C:\\\\n");
        QTest::newRow("NUL") << QString(QChar(0)) << QStringLiteral("\\x00");
        QTest::newRow("200 characters kept whole")
            << QString(200, QLatin1Char('a')) << QString(200, QLatin1Char('a'));
        // Worked example: 10,485,760 'a's keep the first 200, followed by an ellipsis and the full
        // length in characters.
        QTest::newRow("longer text cut with its length")
            << QString(10 * 1024 * 1024, QLatin1Char('a'))
            << QString(200, QLatin1Char('a')) + QStringLiteral("\u2026 (10485760 characters)");
        // 199 'a's are followed by a two-unit emoji, so cutting at 200 UTF-16 units would split
        // the pair; the cut falls at 199 instead. The reported 210 counts UTF-16 units: 199 + 2 +
        // 9 for " and more".
        QTest::newRow("a cut never splits a surrogate pair")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\U0001F600 and more")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\u2026 (210 characters)");
        QTest::newRow("non-ASCII text kept") << QStringLiteral("Zoë ✓") << QStringLiteral("Zoë ✓");
    }
    void loggableText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::loggableText(text), expected);
    }

    // An engine that sends the same unknown message 100,000 times, or ever new ones: the log written
    // to a file stays bounded. Repeats of a line become a count; past its size the file is rotated.
    void log_staysBoundedWhateverComes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kavri.log"));
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        QVERIFY(file >= 0);
        // Flushing before the switch sends anything already buffered to the real stderr, not into
        // the log file.
        std::fflush(stderr);
        const int saved = ::dup(STDERR_FILENO);
        // dup2 points descriptor 2 at the log file, and the original stays open as saved. The
        // scope guard restores it when the test returns, even after a failed check.
        QVERIFY(::dup2(file, STDERR_FILENO) >= 0);
        ::close(file);
        const auto restore = qScopeGuard([saved] {
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        });

        kavriLog(QStringLiteral("first"));
        for (int i = 0; i < 5; ++i)
            kavriLog(QStringLiteral("[sidecar ws] decode error: unknown sidecar message type: x"));
        kavriLog(QStringLiteral("other"));
        QCOMPARE(TestSupport::readFile(path),
                 QByteArray("first\n"
                            "[sidecar ws] decode error: unknown sidecar message type: x\n"
                            "[log] the line before came 4 more times\n"
                            "other\n"));
        // A flood of one line costs a count line per fold, not a line per message.
        for (int i = 0; i < 100'000; ++i)
            kavriLog(QStringLiteral("[sidecar ws] decode error: unknown sidecar message type: x"));
        QVERIFY(QFileInfo(path).size() < 2000);

        // Ever new lines: rotated past the size, the older part under ".1" and replaced there.
        const QString line =
            QStringLiteral("[sidecar ws] decode error: unknown sidecar message type: %1 raw=") +
            QString(200, QLatin1Char('x'));
        // Each line is roughly 260 bytes (prefix, number, 200 x's, newline), so this writes about
        // three times the rotation size, forcing at least two rotations.
        const qint64 lines = 3 * kavriLogRotateAfterBytes / 260;
        for (qint64 i = 0; i < lines; ++i)
            kavriLog(line.arg(i));
        const QByteArray last = line.arg(lines - 1).toUtf8() + "\n";
        // Both files may pass the bound by at most one line, the one whose write crossed it.
        QVERIFY(QFileInfo(path).size() <= kavriLogRotateAfterBytes + last.size());
        QVERIFY(QFileInfo(path + QStringLiteral(".1")).size() <= kavriLogRotateAfterBytes + last.size());
        // Only one older generation is kept, and a later rotation replaces it.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".2")));
        QVERIFY(TestSupport::readFile(path).endsWith(last));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
