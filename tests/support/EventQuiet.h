#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

namespace TestSupport {

// True while a timer of this thread fires within `withinMs`. The dispatcher names its timers only by
// id, small numbers that it hands out from 1 and takes back, so every id in use is asked after. A
// repeating timer that is far from its next tick (a caret's blink) keeps nothing waiting.
inline bool timerDueSoon(int withinMs)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int id = 1; id <= 4096; ++id) {
        const int remaining = dispatcher->remainingTime(id);
        if (remaining >= 0 && remaining <= withinMs)
            return true;
    }
    return false;
}

// Runs what an input started to its end, with no clock: every posted event and call, zero timers,
// deferred deletes and timers due within `timersWithinMs`, again and again until nothing is left and the
// focused widget stayed the same over a whole pass. `limitMs` only bounds a loop that never ends (an
// animation without end); the state it leaves is then checked like any other. Returns false then.
inline bool settle(int timersWithinMs = 100, int limitMs = 5000)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer limit(limitMs);
    for (;;) {
        const QWidget* before = QApplication::focusWidget();
        bool ran = false;
        do {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ran = dispatcher->processEvents(QEventLoop::AllEvents);
        } while (ran && !limit.hasExpired());
        const bool timers = timerDueSoon(timersWithinMs);
        if (!timers && before == QApplication::focusWidget())
            return true;
        if (limit.hasExpired())
            return false;
        // Sleeps until the timer (or anything else) comes.
        if (timers)
            dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace TestSupport
