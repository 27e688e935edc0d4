#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// A single pending job that runs once after a delay on the owner's (UI) thread. Scheduling again
// cancels the job before it (debounce); cancel() or destruction ends it without effect. Delays are
// plain members so tests can shorten them.
class DelayedJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DelayedJob)

public:
    explicit DelayedJob(int delayMs, QObject* parent = nullptr);

    void setDelayMs(int delayMs);
    int delayMs() const { return m_delayMs; }

    // Replaces any pending job with `job`, due after the delay.
    void schedule(std::function<void()> job);
    void cancel();
    bool isPending() const { return m_timer.isActive(); }

private:
    int m_delayMs;
    QTimer m_timer;
    std::function<void()> m_job;
};
