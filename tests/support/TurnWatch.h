#pragma once

#include <QElapsedTimer>
#include <QString>

#include <vector>

class QEvent;
class QObject;
class QThread;

namespace TestSupport {

// Watches the window's thread of a test: a single delivery of an event there that holds the thread
// longer than the bound fails the test function it happened in and names the receiver and the event.
// It looks for frozen windows, not for slow code: the bound is long (`defaultBoundMs`, or
// KAVRI_TURN_BOUND_MS, which the sanitized and memcheck runs raise), and a delivery that turns the
// event loop itself (a modal dialog's loop, a nested wait) is held only from its last turn on.
//
// Every test's main makes its application through `WatchedApplication` (WatchedTestMain.h), so no
// suite can leave it out.
class TurnWatch
{
public:
    static constexpr int defaultBoundMs = 2000;

    TurnWatch();
    ~TurnWatch();
    TurnWatch(const TurnWatch&) = delete;
    TurnWatch& operator=(const TurnWatch&) = delete;

    // Starts watching; the application and its event dispatcher exist by now.
    void start();
    bool watches() const;
    int boundMs() const { return m_boundMs; }

    // Brackets one delivery on the watched thread.
    void begin(QObject* receiver, QEvent* event);
    void end();

    // The line a delivery held for `heldMs` prints (exposed for the watch's own test).
    static QString describe(const char* className, const QString& objectName, int eventType, qint64 heldMs,
                            int boundMs);

private:
    struct Delivery
    {
        qint64 since = 0; // ns on the watch's clock: its start, or the last turn of a loop it runs
        const char* className = nullptr;
        QString objectName;
        int eventType = 0;
    };

    void turned();

    QThread* m_thread = nullptr;
    QElapsedTimer m_clock;
    std::vector<Delivery> m_deliveries;
    int m_boundMs = defaultBoundMs;
    bool m_tripped = false;
};

} // namespace TestSupport
