#pragma once

#include <QtGlobal>

// A monotonic clock that keeps counting while the computer sleeps. Components that measure elapsed
// time (turn durations, idle timers) take a Clock so tests can drive time by hand.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed origin; never goes backwards.
    virtual qint64 nowMs() const = 0;

    // The process-wide real clock (CLOCK_BOOTTIME).
    static Clock& system();
};

// A clock that moves only when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 0) : m_now(startMs) {}
    qint64 nowMs() const override { return m_now; }
    void advance(qint64 ms) { m_now += ms; }
    void set(qint64 ms) { m_now = ms; }

private:
    qint64 m_now;
};
