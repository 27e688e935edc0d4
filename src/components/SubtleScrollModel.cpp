/*
 * Turns scroll measurements into the view's state. Both report paths end in updateMetrics, which
 * stores the triple, emits metricsChanged, calls the near-bottom callback when the 70-point side
 * flips, and marks scrolling when the offset moved by an accepted amount. The scrolling state ends
 * only in checkIdle, run by a single-shot timer that re-arms itself until the clock reaches the
 * deadline, so a manual clock decides when it ends in tests. The indicator's visibility, opacity
 * and thumb are pure functions of the values passed in.
 */
#include "components/SubtleScrollModel.h"

#include <algorithm>
#include <cmath>

namespace {

// A reported value replaces the stored one when it differs by at least the threshold, or either is 0.
bool isAccepted(double value, double stored)
{
    // With stored 10, a report of 10.5 is dropped and 10.75 is taken; stored 0.3 and a report of 0
    // is taken because one side is 0, so a return to the very top is never lost to the threshold.
    return value != stored &&
           (value == 0 || stored == 0 || std::abs(value - stored) >= SubtleScrollModel::measurementThreshold);
}

} // namespace

SubtleScrollModel::SubtleScrollModel(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock)
{
    m_idleTimer.setSingleShot(true);
    // Precise, so the scrolling state ends close to 700 ms after the last movement and not with a
    // coarse timer's slack; checkIdle re-arms it with only the time left.
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_idleTimer, &QTimer::timeout, this, &SubtleScrollModel::checkIdle);
}

void SubtleScrollModel::reportGeometry(double viewportHeight, double contentHeight, double offsetY)
{
    if (m_isPaneResizing)
        return;
    updateMetrics(viewportHeight, contentHeight, offsetY);
}

void SubtleScrollModel::reportChannel(Channel channel, double value)
{
    if (m_isPaneResizing)
        return;
    // Works on a copy so that the other two values come from the stored metrics and only the
    // chosen field changes; the copy then goes through updateMetrics, which compares it and
    // signals.
    SubtleScrollMetrics next = m_metrics;
    double* field = nullptr;
    switch (channel) {
    case Channel::viewportHeight:
        field = &next.viewportHeight;
        break;
    case Channel::contentHeight:
        field = &next.contentHeight;
        break;
    case Channel::offset:
        // The content's top moves up as the content scrolls down; pulling past the top counts as 0.
        value = std::max(0.0, -value);
        field = &next.offsetY;
        break;
    }
    // The jitter check is against the stored value of this one field: with a stored offset of 120,
    // a report of -120.5 gives 120.5, under 0.75 away, so nothing is stored and no scrolling is
    // marked.
    if (!isAccepted(value, *field))
        return;
    *field = value;
    updateMetrics(next.viewportHeight, next.contentHeight, next.offsetY);
}

bool SubtleScrollModel::isNear(const SubtleScrollMetrics& m)
{
    // The content left below the viewport: content 1000, viewport 600 and offset 350 leave 50,
    // which is near; offset 300 leaves 100, which is not.
    return m.contentHeight - (m.viewportHeight + m.offsetY) < nearBottomDistance;
}

void SubtleScrollModel::updateMetrics(double viewportHeight, double contentHeight, double offsetY)
{
    const SubtleScrollMetrics next{viewportHeight, contentHeight, offsetY};
    // Exact equality, with no threshold: an unchanged triple emits nothing, so repeated reports
    // are cheap.
    if (next == m_metrics)
        return;
    // Both are judged against the old metrics, so they must be taken before m_metrics is
    // overwritten.
    const bool wasNear = isNear(m_metrics);
    const bool offsetMoved = isAccepted(offsetY, m_metrics.offsetY);
    m_metrics = next;
    Q_EMIT metricsChanged();

    const bool near = isNear(m_metrics);
    if (wasNear != near && m_onNearBottomChange)
        m_onNearBottomChange(near);
    // A change of height alone, such as a growing content, does not mark scrolling; the offset
    // itself must move by the threshold.
    if (offsetMoved)
        markScrolling();
}

void SubtleScrollModel::markScrolling()
{
    if (!m_isScrolling) {
        m_isScrolling = true;
        Q_EMIT scrollingChanged(true);
    }
    // One pending check at a time: each movement replaces its predecessor.
    m_idlePending = true;
    // The deadline is kept on the model's clock, apart from the timer, so checkIdle can tell an
    // early call from one that is due.
    m_idleDeadlineMs = m_clock.nowMs() + idleDelayMs;
    m_idleTimer.start(idleDelayMs);
}

void SubtleScrollModel::checkIdle()
{
    if (!m_idlePending)
        return;
    // A call that comes before the deadline re-arms for what is left: with a deadline of 1700 and
    // now 1500, it waits 200 ms more.
    const qint64 remaining = m_idleDeadlineMs - m_clock.nowMs();
    if (remaining > 0) {
        m_idleTimer.start(int(remaining));
        return;
    }
    m_idlePending = false;
    // Stopped as well, in case checkIdle was called directly while the timer was still running.
    m_idleTimer.stop();
    if (m_isScrolling) {
        m_isScrolling = false;
        Q_EMIT scrollingChanged(false);
    }
}

void SubtleScrollModel::cancelIdle()
{
    m_idlePending = false;
    m_idleTimer.stop();
}

void SubtleScrollModel::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    Q_EMIT hoveringChanged(hovering);
}

bool SubtleScrollModel::indicatorVisible(SubtleScrollIndicatorStyle style, bool scrollsVertically,
                                         const SubtleScrollMetrics& metrics, bool hovering, bool scrolling)
{
    // All four must hold: the custom style, a vertical axis, content more than 1 point taller than
    // the viewport, and the pointer over the view or the content moving.
    return style == SubtleScrollIndicatorStyle::custom && scrollsVertically &&
           metrics.contentHeight > metrics.viewportHeight + 1 && (hovering || scrolling);
}

double SubtleScrollModel::indicatorOpacity(bool hovering, bool scrolling)
{
    // Hovering wins over scrolling.
    if (hovering)
        return 0.42;
    if (scrolling)
        return 0.3;
    return 0;
}

SubtleScrollModel::Thumb SubtleScrollModel::thumbGeometry(const SubtleScrollMetrics& m)
{
    Thumb thumb;
    // With viewport 600 and content 2400, the height is 600 / 2400 * 600 = 150; content of 60000
    // gives 6, which is raised to the 28-point floor.
    thumb.height =
        m.contentHeight > 0 ? std::max(28.0, m.viewportHeight / m.contentHeight * m.viewportHeight) : 0;
    // Kept at least 1, so content no taller than the viewport divides by 1 rather than by 0 or a
    // negative.
    const double maxScroll = std::max(m.contentHeight - m.viewportHeight, 1.0);
    const double clamped = std::clamp(m.offsetY, 0.0, maxScroll);
    // Leaves 8 points at the top and bottom: with viewport 600, thumb 150 and offset 900 of 1800,
    // y = 8 + 0.5 * (600 - 150 - 16) = 225.
    thumb.y = 8 + clamped / maxScroll * std::max(0.0, m.viewportHeight - thumb.height - 16);
    return thumb;
}
