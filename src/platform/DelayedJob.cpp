/*
 * Holds one job and fires it once after m_delayMs, through the single-shot QTimer or, after
 * setTimers, a ManualTimers handle; schedule replaces both job and wait, and run clears its state
 * before calling the job.
 */
#include "platform/DelayedJob.h"

DelayedJob::DelayedJob(int delayMs, QObject* parent) : QObject(parent), m_delayMs(delayMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DelayedJob::run);
}

DelayedJob::~DelayedJob()
{
    cancel();
}

void DelayedJob::run()
{
    // Cleared first so isPending reads false while the job runs.
    m_manualHandle = 0;
    // Move the job out first: it may schedule its successor.
    auto job = std::move(m_job);
    m_job = nullptr;
    if (job)
        job();
}

void DelayedJob::setDelayMs(int delayMs)
{
    m_delayMs = delayMs;
}

void DelayedJob::setTimers(ManualTimers* timers)
{
    // Cancelling first keeps a job armed on the old timers from ever firing.
    cancel();
    m_manualTimers = timers;
}

bool DelayedJob::isPending() const
{
    if (m_manualTimers)
        return m_manualTimers->isPending(m_manualHandle);
    return m_timer.isActive();
}

void DelayedJob::schedule(std::function<void()> job)
{
    m_job = std::move(job);
    if (m_manualTimers) {
        m_manualTimers->stop(m_manualHandle);
        // Capturing this holds because the destructor's cancel stops this handle.
        m_manualHandle = m_manualTimers->start(m_delayMs, [this] { run(); });
        return;
    }
    m_timer.start(m_delayMs);
}

void DelayedJob::cancel()
{
    m_timer.stop();
    if (m_manualTimers) {
        m_manualTimers->stop(m_manualHandle);
        m_manualHandle = 0;
    }
    m_job = nullptr;
}
