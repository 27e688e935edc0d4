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
// is painted), measuring the longest gap between ticks of a 5 ms timer.
inline double longestStallMs(const std::function<void()>& work, const std::function<bool()>& done,
                             int settleMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.elapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    QCoreApplication::processEvents();
    last = clock.elapsed();
    work();
    // Time spent asking whether the work is done is the bench's own, not a stall of the window.
    for (;;) {
        const qint64 asked = clock.elapsed();
        const bool finished = done();
        last += clock.elapsed() - asked;
        if (finished)
            break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const qint64 settled = clock.elapsed() + settleMs;
    while (clock.elapsed() < settled)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, clock.elapsed() - last);
    return double(longest);
}

} // namespace StallMeter
