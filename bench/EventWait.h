#pragma once

// Waiting in the benchmarks without spinning. QCoreApplication::processEvents(flags, maxtime) drops
// WaitForMoreEvents and polls the loop until the time is up, which keeps a core busy and lands in the
// processor time the benchmarks read; these sleep in the event loop until something arrives, a
// ticking timer bounding how long a condition goes unasked.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace EventWait {

// Runs the event loop, sleeping between events, until `condition` holds (true) or `timeoutMs` passes
// (false). The condition is asked after every event, and at least every `pollMs`.
inline bool until(const std::function<bool()>& condition, int timeoutMs, int pollMs = 10)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer poll;
    poll.setInterval(pollMs);
    poll.start();
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop idle for `ms`, sleeping between events.
inline void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace EventWait
