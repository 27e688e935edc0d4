/*
 * Tests how the login shell's environment is read. parse splits NUL-separated `env -0` output into
 * a name-to-value map, chooseShell picks the shell to run, and LoginShellReader runs that shell
 * and emits finished with the map. Small sh scripts stand in for the user's shell. They record
 * their own pid and their children's pids in files, so the tests can check through /proc which
 * processes were killed afterwards. Every reader run is observed through a QSignalSpy on finished.
 */
#include "platform/LoginShellEnvironment.h"
#include "platform/LoginShellReader.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Writes an executable shell script standing in for the user's login shell.
QString writeFakeShell(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("fake-shell"));
    QFile file(path);
    // An empty path comes back when the script cannot be created.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    // Read, write and execute for the owner only, so the script can be run directly as the shell.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

using Env = QMap<QString, QString>;

// The bytes of a literal, NULs included.
template <std::size_t N> QByteArray bytes(const char (&text)[N])
{
    // N counts the literal's terminating NUL, so N - 1 keeps the embedded NULs and drops only the
    // terminator. Building from a plain char pointer would stop at the first NUL.
    return QByteArray(text, qsizetype(N - 1));
}

// Runs a reader to its end and gives what it found; nullopt when it never finished.
std::optional<Env> readWith(const QString& shell, int timeoutMs = 5000)
{
    LoginShellReader reader(shell, timeoutMs);
    QSignalSpy finished(&reader, &LoginShellReader::finished);
    reader.start();
    // wait returns false on timeout, and also when the signal came before wait began; the isEmpty
    // check tells the two apart.
    if (!finished.wait(20000) && finished.isEmpty())
        return std::nullopt;
    // Two or more emissions also count as not finishing.
    if (finished.size() != 1)
        return std::nullopt;
    return finished.at(0).at(0).value<Env>();
}

// A process counts as alive unless it is gone or only a zombie waiting to be reaped.
bool isAlive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in /proc/<pid>/stat sits in parentheses and may itself hold ')' or spaces.
    // So the state letter is taken two characters after the last ')', where 'Z' marks a zombie.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace

class TestLoginShellEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<Env>("expected");
        QTest::newRow("value with equals, junk skipped")
            << bytes("FOO=x=y\0JUNK\0PORT=9\0") << Env{{"FOO", "x=y"}, {"PORT", "9"}};
        QTest::newRow("later entry wins") << bytes("A=1\0A=2") << Env{{"A", "2"}};
        QTest::newRow("empty value kept") << bytes("EMPTY=\0") << Env{{"EMPTY", ""}};
        QTest::newRow("line breaks stay in the value")
            << bytes("M=first\nsecond=part\r\n\0B=1\0") << Env{{"M", "first\nsecond=part\r\n"}, {"B", "1"}};
        QTest::newRow("empty name skipped") << bytes("=x\0B=1\0") << Env{{"B", "1"}};
        QTest::newRow("only the entry that is not UTF-8 is skipped")
            << bytes("A=\xff\xfe\0B=1\0") << Env{{"B", "1"}};
        QTest::newRow("profile chatter glued to a name is skipped")
            << bytes("Welcome!\nHOME=/h\0B=1\0") << Env{{"B", "1"}};
        QTest::newRow("UTF-8 value") << bytes("NAME=Zoë\0") << Env{{"NAME", QStringLiteral("Zoë")}};
        // Without any NUL the whole output is one entry, its value running past the newlines.
        QTest::newRow("newline-separated output is one entry")
            << QByteArray("A=1\nB=2\n") << Env{{"A", "1\nB=2\n"}};
    }

    void parse()
    {
        QFETCH(QByteArray, output);
        QFETCH(Env, expected);
        QCOMPARE(LoginShellEnvironment::parse(output), expected);
    }

    void chooseShell_prefersPasswordDatabaseThenShellVariable_data()
    {
        QTest::addColumn<QString>("passwd");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("expected");
        QTest::newRow("password database") << "/bin/bash"
                                           << "/bin/zsh"
                                           << "/bin/bash";
        // An empty password-database entry falls back to $SHELL, and with both empty to /bin/sh.
        QTest::newRow("$SHELL") << ""
                                << "/usr/bin/fish"
                                << "/usr/bin/fish";
        QTest::newRow("fallback") << ""
                                  << ""
                                  << "/bin/sh";
    }

    void chooseShell_prefersPasswordDatabaseThenShellVariable()
    {
        QFETCH(QString, passwd);
        QFETCH(QString, variable);
        QFETCH(QString, expected);
        QCOMPARE(LoginShellEnvironment::chooseShell(passwd, variable), expected);
    }

    void reader_runsTheShellAsLoginShellWithEnvZero()
    {
        QTemporaryDir dir;
        // Prints only when called exactly as `shell -lc 'env -0'`; its standard error is discarded.
        const QString shell =
            writeFakeShell(dir, "[ \"$#\" = 2 ] && [ \"$1\" = -lc ] && [ \"$2\" = 'env -0' ] || exit 1\n"
                                "echo 'noise' >&2\n"
                                "printf 'FOO=x=y\\0JUNK\\0M=a\\nINJECTED=1\\0PORT=9\\0'\n");
        // The newline inside M's value does not start an INJECTED entry, since only NUL separates
        // entries.
        QCOMPARE(readWith(shell), (Env{{"FOO", "x=y"}, {"M", "a\nINJECTED=1"}, {"PORT", "9"}}));
    }

    void reader_shellSeesTheApplicationsEnvironmentAndNoInput()
    {
        QTemporaryDir dir;
        qputenv("KAVRI_LOGIN_PROBE", "from the app");
        // `read` fills line with nothing, so an empty INPUT shows the shell's standard input gives
        // no data.
        const QString shell = writeFakeShell(dir, "read -r line; printf 'PROBE=%s\\0INPUT=%s\\0' "
                                                  "\"$KAVRI_LOGIN_PROBE\" \"$line\"\n");
        const std::optional<Env> found = readWith(shell);
        // Unset before comparing, so a failed check cannot leave the variable set for later tests.
        qunsetenv("KAVRI_LOGIN_PROBE");
        QCOMPARE(found, (Env{{"PROBE", "from the app"}, {"INPUT", ""}}));
    }

    void reader_endsWithTheShellWhileItsBackgroundJobsHoldTheOutput()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        // A profile that leaves a job running with the shell's output as its own.
        const QString shell =
            writeFakeShell(dir, "sleep 30 &\necho $! > '" + pidFile.toUtf8() + "'\nprintf 'A=1\\0'\n");
        // With a 3000 ms bound, getting A=1 shows the reader finished when the shell exited rather
        // than waiting for the output to close.
        QCOMPARE(readWith(shell, 3000), (Env{{"A", "1"}}));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t job = pid_t(file.readAll().trimmed().toInt());
        QVERIFY(job > 0);
        // What the profile started is the user's: a shell that ended well is not cleaned up after.
        QVERIFY(isAlive(job));
        ::kill(job, SIGKILL);
    }

    void reader_givesNothingWhenTheShellCannotStart()
    {
        QTemporaryDir dir;
        // A program that cannot start still yields finished, carrying an empty map.
        QCOMPARE(readWith(dir.filePath(QStringLiteral("no-such-shell"))), Env{});
    }

    void reader_givesNothingAndKillsTheShell_data()
    {
        QTest::addColumn<QByteArray>("hang");
        // After writing their pids, the shell and a child it started hang, or print without end.
        QTest::newRow("outlives the bound") << QByteArray("wait\n");
        // `yes` repeats "A=1" without end, and tr turns its newlines into NULs, so the output is
        // valid entries that never stop.
        QTest::newRow("prints past the output bound") << QByteArray("yes A=1 | tr '\\n' '\\0'\n");
    }
    void reader_givesNothingAndKillsTheShell()
    {
        QFETCH(QByteArray, hang);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pids"));
        const QString shell =
            writeFakeShell(dir, "printf 'A=1\\0'\nsleep 60 &\necho $! >> '" + pidFile.toUtf8() +
                                    "'\necho $$ >> '" + pidFile.toUtf8() + "'\n" + hang);
        // The bound of the printing case is far away: only the output bound can end it.
        const bool prints = hang.startsWith("yes");
        // A=1 was printed before the hang, yet the result is empty: a killed shell gives nothing.
        QCOMPARE(readWith(shell, prints ? 60000 : 300), Env{});
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = file.readAll().split('\n');
        // Two pids, each followed by a newline, split into three parts, the last one empty.
        QCOMPARE(pids.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = pid_t(pids.at(i).toInt());
            QVERIFY(pid > 0);
            // Polled, because killing and reaping take time. Both the shell and its sleep child
            // must be gone.
            QTRY_VERIFY(!isAlive(pid));
        }
    }

    void reader_deletedEarly_killsTheShell()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        // exec replaces the script with sleep under the same pid, so the recorded pid is the
        // process the reader started.
        const QString shell = writeFakeShell(dir, "echo $$ > '" + pidFile.toUtf8() + "'\nexec sleep 60\n");
        auto reader = std::make_unique<LoginShellReader>(shell, 60000);
        QSignalSpy finished(reader.get(), &LoginShellReader::finished);
        reader->start();
        // Waits until the pid is written, so the shell is surely running before the reader is
        // deleted.
        QTRY_VERIFY(QFile(pidFile).size() > 0);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(file.readAll().trimmed().toInt());
        QVERIFY(pid > 0);
        reader.reset();
        QTRY_VERIFY(!isAlive(pid));
        // Deleting the reader ends the process without emitting finished.
        QVERIFY(finished.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLoginShellEnvironment)
#include "tst_loginshellenvironment.moc"
