#include "platform/BackgroundTask.h"
#include "platform/DiskLanes.h"
#include "support/WorkerGate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

// Work handed to the thread pool and its result handed back: on the UI thread, and never to a
// receiver that is gone.
class TestBackgroundTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void diskPool_stuckJob_holdsNoSharedThreadNorTheExit();
    void diskPool_jobsStuckOnOneMount_holdUpNoOtherMount();
    void mountOf_data();
    void mountOf();
    void result_arrivesOnTheUiThread()
    {
        QObject receiver;
        QThread* workThread = nullptr;
        QThread* applyThread = nullptr;
        int applied = -1;
        QFuture<int> future = BackgroundTask::run(
            &receiver,
            [&workThread] {
                workThread = QThread::currentThread();
                return 42;
            },
            [&](int value) {
                applyThread = QThread::currentThread();
                applied = value;
            });
        QTRY_COMPARE(applied, 42);
        QCOMPARE(future.result(), 42);
        QVERIFY(workThread != QThread::currentThread());
        QCOMPARE(applyThread, QThread::currentThread());
    }

    void receiverDeletedBeforeTheResult_isNeverCalled()
    {
        QSemaphore release;
        bool applied = false;
        auto receiver = std::make_unique<QObject>();
        QFuture<int> future = BackgroundTask::run(
            receiver.get(),
            [&release] {
                release.acquire();
                return 1;
            },
            [&applied](int) { applied = true; });
        receiver.reset();
        release.release();
        // The job has posted its result once the pool is idle; sending what was posted delivers it.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QVERIFY(future.isFinished());
        QVERIFY(!applied);
    }

    void stop_reachesTheRunningJob_andItsResultIsDropped_data()
    {
        QTest::addColumn<bool>("byContext");
        QTest::newRow("its receiver goes") << true;
        QTest::newRow("its caller stops it") << false;
    }

    // A long job (a large file read) learns that nobody wants its result and ends early; what it
    // returns then never reaches the receiver.
    void stop_reachesTheRunningJob_andItsResultIsDropped()
    {
        QFETCH(bool, byContext);
        QSemaphore started;
        bool applied = false;
        auto receiver = std::make_unique<QObject>();
        auto stop = std::make_shared<BackgroundTask::StopFlag>(false);
        QFuture<QString> future = BackgroundTask::run(
            receiver.get(),
            [&started](const BackgroundTask::StopFlag& stopped) {
                started.release();
                const QDeadlineTimer limit(60000);
                while (!stopped.load()) {
                    if (limit.hasExpired())
                        return QStringLiteral("never told");
                    QThread::yieldCurrentThread();
                }
                return QStringLiteral("stopped");
            },
            [&applied](const QString&) { applied = true; }, {nullptr, stop});
        started.acquire();
        if (byContext)
            receiver.reset();
        else
            stop->store(true);
        QCOMPARE(future.result(), QStringLiteral("stopped"));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000)); // its delivery is posted
        QCoreApplication::sendPostedEvents();
        QVERIFY(!applied);
    }

    // Receivers deleted while their jobs finish, in every order the threads happen to take: each
    // result either reaches its receiver while it lives or is dropped; none reaches a deleted one, and
    // every receiver that stays gets its result exactly once.
    void receiversDeletedWhileJobsFinish_neverReceiveAResult()
    {
        struct Receiver
        {
            std::unique_ptr<QObject> object = std::make_unique<QObject>();
            bool alive = true;
            int appliedWhileAlive = 0;
            int appliedWhenGone = 0;
        };
        constexpr int rounds = 400;
        std::vector<std::shared_ptr<Receiver>> receivers;
        for (int i = 0; i < rounds; ++i) {
            auto receiver = std::make_shared<Receiver>();
            receivers.push_back(receiver);
            BackgroundTask::run(
                receiver->object.get(), [] { return 0; },
                [receiver](int) {
                    ++(receiver->alive ? receiver->appliedWhileAlive : receiver->appliedWhenGone);
                });
            if (i % 3 == 0)
                QCoreApplication::processEvents();
            if (i % 2 == 0) {
                receiver->alive = false;
                receiver->object.reset();
            }
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        for (int i = 0; i < rounds; ++i) {
            const Receiver& r = *receivers.at(i);
            QCOMPARE(r.appliedWhenGone, 0);
            if (r.alive)
                QCOMPARE(r.appliedWhileAlive, 1);
            else
                QVERIFY(r.appliedWhileAlive <= 1);
        }
    }
};

// A job of the pool for the user's files that never comes back (an open of a pipe nobody writes) holds
// none of the shared threads, and is left behind when the process ends: this test's process ends with
// it still stuck, which it could not if the pool were waited for at exit.
void TestBackgroundTask::diskPool_stuckJob_holdsNoSharedThreadNorTheExit()
{
    QVERIFY(BackgroundTask::diskPool() != QThreadPool::globalInstance());
    QVERIFY(BackgroundTask::diskPool()->maxThreadCount() <= BackgroundTask::diskThreads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0);
    auto started = std::make_shared<QSemaphore>();
    QObject receiver;
    for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount() + 1; ++i) {
        BackgroundTask::run(
            &receiver,
            [pipe, started] {
                started->release();
                const int fd = ::open(pipe.constData(), O_RDONLY | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                return fd;
            },
            [](int) {}, BackgroundTask::onDisk());
    }
    QVERIFY(started->tryAcquire(1, 10000));
    QTRY_VERIFY(BackgroundTask::diskPool()->activeThreadCount() > 0);
    // Every shared thread is still free for the short jobs.
    int applied = 0;
    BackgroundTask::run(
        &receiver, [] { return 7; }, [&applied](int value) { applied = value; });
    QTRY_COMPARE(applied, 7);
}

// A mount that stopped answering, shown a file after another: every job there sticks, more than its
// lane has threads. A read of a file on another mount is still made at once, and so is a write there.
void TestBackgroundTask::diskPool_jobsStuckOnOneMount_holdUpNoOtherMount()
{
    // /proc is a mount of its own on every Linux system, and never the one a temporary folder is on.
    const QStringList mounts = DiskLanes::mountPoints([] {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    }());
    QTemporaryDir local;
    QVERIFY(local.isValid());
    QCOMPARE(DiskLanes::mountOf(QStringLiteral("/proc/stalled/file"), mounts), QStringLiteral("/proc"));
    QVERIFY(DiskLanes::mountOf(local.path(), mounts) != QStringLiteral("/proc"));

    WorkerGate stuck;
    QObject receiver;
    auto started = std::make_shared<QAtomicInt>(0);
    for (int i = 0; i < BackgroundTask::diskThreads + 8; ++i) {
        BackgroundTask::run(
            &receiver,
            [&stuck, started] {
                started->ref();
                stuck.wait();
                return 0;
            },
            [](int) {}, BackgroundTask::onDisk(QStringLiteral("/proc/stalled/file%1").arg(i)));
    }
    QTRY_COMPARE(started->loadRelaxed(), BackgroundTask::diskThreads);
    int read = 0;
    BackgroundTask::run(
        &receiver, [] { return 7; }, [&read](int value) { read = value; },
        BackgroundTask::onDisk(local.filePath(QStringLiteral("shown.txt"))));
    QTRY_COMPARE(read, 7);
    QCOMPARE(started->loadRelaxed(), BackgroundTask::diskThreads);
    stuck.open();
    BackgroundTask::diskPoolFor(QStringLiteral("/proc"))->waitForDone();
}

void TestBackgroundTask::mountOf_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mount");
    const QByteArray table = "22 1 0:21 / /proc rw - proc proc rw\n"
                             "23 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                             "24 23 0:50 / /mnt/a\\040b rw - fuse x rw\n"
                             "25 23 0:51 / /net/a/b rw - nfs x rw\n"
                             "26 25 0:52 / /net/a/b/c rw - nfs x rw\n";
    QTest::newRow("under the root") << table << QStringLiteral("/home/me/file") << QStringLiteral("/");
    QTest::newRow("the mount point itself")
        << table << QStringLiteral("/net/a/b") << QStringLiteral("/net/a/b");
    QTest::newRow("the longest mount that holds it")
        << table << QStringLiteral("/net/a/b/c/d") << QStringLiteral("/net/a/b/c");
    QTest::newRow("a name that only starts alike")
        << table << QStringLiteral("/net/a/bc/d") << QStringLiteral("/");
    QTest::newRow("a space, escaped in the table")
        << table << QStringLiteral("/mnt/a b/x") << QStringLiteral("/mnt/a b");
    QTest::newRow("no table") << QByteArray() << QStringLiteral("/net/a/b") << QStringLiteral("/");
}

void TestBackgroundTask::mountOf()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, path);
    QFETCH(QString, mount);
    QCOMPARE(DiskLanes::mountOf(path, DiskLanes::mountPoints(table)), mount);
}

QTEST_GUILESS_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
