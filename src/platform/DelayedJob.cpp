#include "platform/DelayedJob.h"

DelayedJob::DelayedJob(int delayMs, QObject* parent) : QObject(parent), m_delayMs(delayMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Move the job out first: it may schedule its successor.
        auto job = std::move(m_job);
        m_job = nullptr;
        if (job)
            job();
    });
}

void DelayedJob::setDelayMs(int delayMs)
{
    m_delayMs = delayMs;
}

void DelayedJob::schedule(std::function<void()> job)
{
    m_job = std::move(job);
    m_timer.start(m_delayMs);
}

void DelayedJob::cancel()
{
    m_timer.stop();
    m_job = nullptr;
}
