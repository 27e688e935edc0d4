#include "platform/ExitDeadline.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A signal ends the process whatever its workers are doing: one stuck in a read that never returns is
// left behind once the deadline has passed, and the end of a process with none is not held up.
class TestExitDeadline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalEndsTheProcess_data()
    {
        QTest::addColumn<bool>("stuckWorker");
        QTest::newRow("a worker stuck in a read") << true;
        QTest::newRow("no worker") << false;
    }
    void signalEndsTheProcess()
    {
        QFETCH(bool, stuckWorker);
        QTemporaryDir dir;
        const QString pipe = dir.filePath(QStringLiteral("never-written"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QProcess helper;
        helper.start(QStringLiteral(KAVRI_EXIT_DEADLINE_HELPER),
                     stuckWorker ? QStringList{pipe} : QStringList{});
        QVERIFY(helper.waitForReadyRead(20000));
        QCOMPARE(helper.readLine().trimmed(), QByteArray("ready"));
        QCOMPARE(::kill(pid_t(helper.processId()), SIGTERM), 0);
        // Generous, and no figure: a process that waits for its worker never ends by itself.
        const bool ended = helper.waitForFinished(30000);
        if (!ended) {
            helper.kill();
            helper.waitForFinished();
        }
        QVERIFY2(ended, "the process waited for a worker stuck in a read");
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardError().contains("[ExitDeadline]"), stuckWorker);
    }
};

QTEST_GUILESS_MAIN(TestExitDeadline)
#include "tst_exitdeadline.moc"
