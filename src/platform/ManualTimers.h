#pragma once

#include <QtGlobal>

#include <functional>
#include <vector>

// Timers that run only when told time has passed, the timer side of ManualClock. An object whose
// delays run through DelayedJob can be handed one, so a test says exactly when a delay has run out
// instead of sleeping through it (and losing the race on a loaded machine). Never used by the app
// itself. It must outlive every job started on it.
class ManualTimers final
{
public:
    using Handle = quint64;

    // `job` runs once `delayMs` have passed; handles are never reused.
    Handle start(qint64 delayMs, std::function<void()> job);
    void stop(Handle handle);
    bool isPending(Handle handle) const;
    int pendingCount() const { return int(m_entries.size()); }

    // Moves time on by `ms`, running every job that falls due by then in the order they fall due
    // (in start order when due together), jobs started by those jobs included.
    void advance(qint64 ms);
    qint64 nowMs() const { return m_now; }

private:
    struct Entry
    {
        qint64 due;
        Handle handle;
        std::function<void()> job;
    };
    std::vector<Entry> m_entries;
    qint64 m_now = 0;
    Handle m_nextHandle = 1;
};
