#pragma once

// The longest time the event loop went without turning, as the benchmarks that guard against
// freezes measure it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace StallMeter {

// Runs `work` and then the event loop until `done` and `settleMs` after (so what was left to paint
// is painted), measuring the longest gap between ticks of a timer of `tickMs`. A gap is never shorter
// than the tick, so a bench that sets stalls against a few milliseconds' work ticks every millisecond.
inline double longestStallMs(const std::function<void()>& work, const std::function<bool()>& done,
                             int settleMs = 0, int tickMs = 5)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = [&clock] { return double(clock.nsecsElapsed()) / 1e6; };
    double last = now();
    double longest = 0;
    QTimer ticker;
    ticker.setInterval(tickMs);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double at = now();
        longest = std::max(longest, at - last);
        last = at;
    });
    ticker.start();
    QCoreApplication::processEvents();
    last = now();
    work();
    // Time spent asking whether the work is done is the bench's own, not a stall of the window.
    for (;;) {
        const double asked = now();
        const bool finished = done();
        last += now() - asked;
        if (finished)
            break;
        // Sleeps until the next event, at the latest the ticker's (processEvents with a time limit
        // would poll instead, a core busy for the whole wait).
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double settled = now() + settleMs;
    while (now() < settled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    longest = std::max(longest, now() - last);
    return longest;
}

} // namespace StallMeter
