#pragma once

#include <QCoreApplication>
#include <QEvent>

namespace TestSupport {

// Runs `turns` passes of the event loop, each with the deletions it left behind: enough for work that
// goes a step per turn (zero-interval timers, posted events and paints) to have shown itself, with no
// clock.
inline void runTurns(int turns = 10)
{
    for (int turn = 0; turn < turns; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace TestSupport
