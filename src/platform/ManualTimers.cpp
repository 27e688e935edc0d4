/*
 * Pending jobs sit unsorted in a vector, each with its due time on a clock that moves only inside
 * advance(). start() stamps a job with now plus its delay, stop() and isPending() look it up by
 * handle, and advance() keeps taking the earliest entry until none is due.
 */
#include "platform/ManualTimers.h"

#include <algorithm>

ManualTimers::Handle ManualTimers::start(qint64 delayMs, std::function<void()> job)
{
    const Handle handle = m_nextHandle++;
    // A negative delay counts as zero, so even advance(0) runs the job.
    m_entries.push_back({m_now + qMax<qint64>(0, delayMs), handle, std::move(job)});
    return handle;
}

void ManualTimers::stop(Handle handle)
{
    std::erase_if(m_entries, [handle](const Entry& e) { return e.handle == handle; });
}

bool ManualTimers::isPending(Handle handle) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [handle](const Entry& e) { return e.handle == handle; });
}

void ManualTimers::advance(qint64 ms)
{
    const qint64 until = m_now + qMax<qint64>(0, ms);
    for (;;) {
        // A job may start or stop others, so the next one due is looked up afresh each time.
        const auto next =
            std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
                return a.due != b.due ? a.due < b.due : a.handle < b.handle;
            });
        if (next == m_entries.end() || next->due > until)
            break;
        m_now = next->due;
        // The job is moved out and erased before it runs, so the jobs it starts or stops never
        // touch a stale entry.
        std::function<void()> job = std::move(next->job);
        m_entries.erase(next);
        job();
    }
    m_now = until;
}
