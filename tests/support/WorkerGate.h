#pragma once

#include <QSemaphore>
#include <QTest>

#include <atomic>

// Holds a worker (a read or a write of a document) until the test lets it go, so that a user action
// arrives while the step is under way.
class WorkerGate
{
public:
    WorkerGate() = default;
    ~WorkerGate() { open(); }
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

private:
    QSemaphore m_arrived;
    QSemaphore m_open;
    std::atomic<bool> m_opened = false;
};
