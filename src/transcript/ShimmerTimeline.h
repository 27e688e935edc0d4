#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class MotionPreference;
class QWidget;

// The one display-rate timer behind every shimmering text of the window: it repaints the shimmers
// that are shown and runs only while there is one to move. Under reduce motion it never runs, so a
// reduced-motion desktop does no per-frame work for shimmers at all. The phase of every sweep comes
// from the wall clock, so all shimmers on screen move in step whenever they were created.
class ShimmerTimeline final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShimmerTimeline)

public:
    static constexpr int frameIntervalMs = 16;

    // Follows `motion` (the application's shared preference when none is given).
    explicit ShimmerTimeline(const MotionPreference* motion = nullptr, QObject* parent = nullptr);

    // The timeline of the UI thread, which the window's shimmers share.
    static ShimmerTimeline& shared();

    const MotionPreference& motion() const { return m_motion; }
    bool reduceMotion() const;

    // Wall-clock milliseconds since the Unix epoch; tests replace the clock.
    qint64 nowMs() const;

    // A shimmer registers while it is shown and leaves when hidden or destroyed.
    void attach(QWidget* shimmer);
    void detach(QWidget* shimmer);
    bool isRunning() const { return m_timer.isActive(); }
    int attachedCount() const { return int(m_shimmers.size()); }

private:
    void followReduceMotion();
    void updateTimer();
    void tick();

    QTimer m_timer;
    QList<QPointer<QWidget>> m_shimmers;
    std::function<qint64()> m_now;
    const MotionPreference& m_motion;
};
