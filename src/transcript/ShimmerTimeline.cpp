/*
 * Keeps a list of attached shimmer widgets and one precise 16-millisecond timer. On each tick, the
 * timer repaints the widgets whose window is exposed and that are at least partly visible. The
 * timer runs only while some widget is attached and reduce motion is off. Attach, detach, each
 * tick and a change of the preference all re-check that condition.
 */
#include "transcript/ShimmerTimeline.h"

#include "theme/MotionPreference.h"

#include <QDateTime>
#include <QWidget>
#include <QWindow>

ShimmerTimeline::ShimmerTimeline(const MotionPreference* motion, QObject* parent)
    : QObject(parent), m_motion(motion ? *motion : MotionPreference::shared())
{
    connect(&m_motion, &MotionPreference::reduceMotionChanged, this, &ShimmerTimeline::followReduceMotion);
    m_timer.setInterval(frameIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ShimmerTimeline::tick);
}

ShimmerTimeline& ShimmerTimeline::shared()
{
    // Allocated once and never deleted, so the reference stays valid for every shimmer.
    static ShimmerTimeline* timeline = new ShimmerTimeline(); // lives as long as the UI thread
    return *timeline;
}

bool ShimmerTimeline::reduceMotion() const
{
    return m_motion.reduceMotion();
}

void ShimmerTimeline::followReduceMotion()
{
    updateTimer();
    for (const auto& w : std::as_const(m_shimmers))
        if (w)
            w->update();
}

qint64 ShimmerTimeline::nowMs() const
{
    // Tests substitute m_now; otherwise the system clock is used.
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

void ShimmerTimeline::attach(QWidget* shimmer)
{
    // Repeated attaches are ignored, so a widget is repainted once per frame.
    if (!m_shimmers.contains(shimmer))
        m_shimmers.append(shimmer);
    updateTimer();
}

void ShimmerTimeline::detach(QWidget* shimmer)
{
    m_shimmers.removeAll(shimmer);
    // Also drops entries whose widgets were destroyed, since QPointer nulls them.
    m_shimmers.removeAll(nullptr);
    updateTimer();
}

void ShimmerTimeline::updateTimer()
{
    const bool run = !reduceMotion() && !m_shimmers.isEmpty();
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void ShimmerTimeline::tick()
{
    m_shimmers.removeAll(nullptr);
    for (const auto& w : std::as_const(m_shimmers)) {
        // A shimmer scrolled out of sight or in a window that is not on screen asks for nothing.
        const QWindow* window = w->window()->windowHandle();
        // A widget whose window has no native handle is not skipped by this check.
        if (window && !window->isExposed())
            continue;
        if (w->visibleRegion().isEmpty())
            continue;
        w->update();
    }
    updateTimer();
}
