#pragma once

#include "platform/ManualTimers.h"

#include <QObject>
#include <QTimer>

#include <functional>

// A single pending job that runs once after a delay on the owner's (UI) thread. Scheduling again
// cancels the job before it (debounce); cancel() or destruction ends it without effect. Delays are
// plain members so tests can shorten them, or run on ManualTimers that tests step.
class DelayedJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DelayedJob)

public:
    explicit DelayedJob(int delayMs, QObject* parent = nullptr);
    ~DelayedJob() override;

    void setDelayMs(int delayMs);
    int delayMs() const { return m_delayMs; }

    // Replaces any pending job with `job`, due after the delay.
    void schedule(std::function<void()> job);
    void cancel();
    bool isPending() const;

    // Later jobs wait for `timers` to be stepped instead of the event loop (nullptr: the event loop).
    void setTimers(ManualTimers* timers);

private:
    void run();

    int m_delayMs;
    QTimer m_timer;
    ManualTimers* m_manualTimers = nullptr;
    ManualTimers::Handle m_manualHandle = 0;
    std::function<void()> m_job;
};
