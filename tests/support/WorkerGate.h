#pragma once

#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

// Holds a worker (a read or a write of a document) until the test lets it go, so that a user action
// arrives while the step is under way.
class WorkerGate
{
public:
    WorkerGate() = default;
    ~WorkerGate()
    {
        open();
        if (m_opener.joinable())
            m_opener.join();
    }
    Q_DISABLE_COPY_MOVE(WorkerGate)

    // Called on the worker: says it has come, then waits until the gate is open.
    void wait()
    {
        m_arrived.release();
        m_open.acquire();
        m_open.release();
    }
    // The UI thread keeps turning meanwhile: the read it waits for is started from there.
    bool arrived(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return m_arrived.tryAcquire(); }, ms);
    }
    // The same without turning the event loop, for a test that turns it one pass at a time.
    bool hasArrived() { return m_arrived.tryAcquire(); }
    void open()
    {
        if (!m_opened.exchange(true))
            m_open.release();
    }
    // Opens by itself after `ms` unless opened first: a test whose UI thread wrongly waits for the
    // worker then goes on, and finds the gate open where it should still be shut.
    void openOnItsOwnAfter(int ms)
    {
        m_opener = std::thread([this, ms] {
            for (int waited = 0; waited < ms && !m_opened; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            open();
        });
    }
    bool isOpen() const { return m_opened; }

private:
    QSemaphore m_arrived;
    QSemaphore m_open;
    std::atomic<bool> m_opened = false;
    std::thread m_opener;
};
