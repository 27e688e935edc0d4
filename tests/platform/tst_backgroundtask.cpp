#include "platform/BackgroundTask.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

// Work handed to the thread pool and its result handed back: on the UI thread, and never to a
// receiver that is gone.
class TestBackgroundTask : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
        future.waitForFinished();
        QTest::qWait(20);
        QVERIFY(!applied);
    }

    // Receivers deleted while their jobs finish, in every order the threads happen to take: each
    // result either reaches a living receiver or is dropped; none reaches a deleted one.
    void receiversDeletedWhileJobsFinish_neverReceiveAResult()
    {
        constexpr int rounds = 400;
        std::atomic<int> finished = 0;
        int appliedToLiving = 0;
        for (int i = 0; i < rounds; ++i) {
            auto receiver = std::make_unique<QObject>();
            auto alive = std::make_shared<bool>(true);
            BackgroundTask::run(
                receiver.get(),
                [&finished] {
                    ++finished;
                    return 0;
                },
                [alive, &appliedToLiving](int) {
                    QVERIFY(*alive);
                    ++appliedToLiving;
                });
            if (i % 2 == 0)
                QCoreApplication::processEvents();
            *alive = false;
            receiver.reset();
        }
        QTRY_COMPARE(finished.load(), rounds);
        QCoreApplication::processEvents();
        QVERIFY(appliedToLiving <= rounds);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundTask)
#include "tst_backgroundtask.moc"
