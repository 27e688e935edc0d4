#include "platform/LoginShellEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Writes an executable shell script standing in for the user's login shell.
QString writeFakeShell(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString path = dir.filePath(QStringLiteral("fake-shell"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

using Env = QMap<QString, QString>;

// A process counts as alive unless it is gone or only a zombie waiting to be reaped.
bool isAlive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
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
            << QByteArray("FOO=x=y\nJUNK\nPORT=9\n") << Env{{"FOO", "x=y"}, {"PORT", "9"}};
        QTest::newRow("later line wins") << QByteArray("A=1\nA=2") << Env{{"A", "2"}};
        QTest::newRow("empty value kept") << QByteArray("EMPTY=\n") << Env{{"EMPTY", ""}};
        QTest::newRow("carriage return stays") << QByteArray("W=a\r\n") << Env{{"W", "a\r"}};
        QTest::newRow("multi-line value cut, continuation read as a line")
            << QByteArray("M=first\nsecond=part\n\n") << Env{{"M", "first"}, {"second", "part"}};
        QTest::newRow("empty name skipped") << QByteArray("=x\nB=1\n") << Env{{"B", "1"}};
        QTest::newRow("not UTF-8") << QByteArray("A=\xff\xfe\n") << Env{};
        QTest::newRow("UTF-8 value") << QByteArray("NAME=Zoë\n") << Env{{"NAME", QStringLiteral("Zoë")}};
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

    void read_runsTheShellAsLoginShellWithEnv()
    {
        QTemporaryDir dir;
        // Prints only when called exactly as `shell -lc env`; its standard error is discarded.
        const QString shell =
            writeFakeShell(dir, "[ \"$#\" = 2 ] && [ \"$1\" = -lc ] && [ \"$2\" = env ] || exit 1\n"
                                "echo 'noise' >&2\n"
                                "printf 'FOO=x=y\\nJUNK\\nPORT=9\\n'\n");
        QCOMPARE(LoginShellEnvironment::read(shell), (Env{{"FOO", "x=y"}, {"PORT", "9"}}));
    }

    void read_givesNothingWhenTheShellCannotStart()
    {
        QTemporaryDir dir;
        QCOMPARE(LoginShellEnvironment::read(dir.filePath(QStringLiteral("no-such-shell"))), Env{});
    }

    void read_killsAShellThatOutlivesTheBound()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pids"));
        // The shell and a child it started both write their pid, then hang.
        const QString shell = writeFakeShell(dir, "echo A=1\nsleep 60 &\necho $! >> '" + pidFile.toUtf8() +
                                                      "'\necho $$ >> '" + pidFile.toUtf8() + "'\nwait\n");
        QCOMPARE(LoginShellEnvironment::read(shell, 300), Env{});
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = file.readAll().split('\n');
        QCOMPARE(pids.size(), 3);
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = pid_t(pids.at(i).toInt());
            QVERIFY(pid > 0);
            QTRY_VERIFY(!isAlive(pid));
        }
    }
};

QTEST_GUILESS_MAIN(TestLoginShellEnvironment)
#include "tst_loginshellenvironment.moc"
