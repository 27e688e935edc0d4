/*
 * Runs the content view's build-ahead in slices off a single-shot, zero-interval timer, so each
 * slice runs on a later turn of the event loop rather than inside the caller. schedule() starts
 * the timer when there is work. buildSlice() then either waits out what is left of a jump's rest,
 * or builds a slice. When the slice changed a height it emits heightsChanged and leaves the next
 * start to the owner's schedule(); otherwise it restarts itself while work remains. viewMoved()
 * records jumps and clears the rest on a short step.
 */
#include "transcript/TranscriptAheadBuilder.h"

#include "transcript/TranscriptContentView.h"

#include <algorithm>
#include <utility>

TranscriptAheadBuilder::TranscriptAheadBuilder(TranscriptContentView& content, std::function<bool()> isHeld,
                                               QObject* parent, const Clock& clock)
    : QObject(parent), m_content(content), m_isHeld(std::move(isHeld)), m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    m_timer.setObjectName(QStringLiteral("TranscriptAheadBuilder"));
    connect(&m_timer, &QTimer::timeout, this, &TranscriptAheadBuilder::buildSlice);
}

void TranscriptAheadBuilder::schedule()
{
    if (!m_timer.isActive() && m_content.column().hasAheadWork())
        m_timer.start(restLeftMs());
}

void TranscriptAheadBuilder::viewMoved(int distance, int height)
{
    if (distance > height) {
        m_jumpedAtMs = m_clock.nowMs();
        // Restarting an already running timer postpones the due slice by the full rest after each
        // jump of a drag.
        if (m_timer.isActive())
            m_timer.start(jumpRestMs);
    } else if (distance > 0 && std::exchange(m_jumpedAtMs, std::nullopt) && m_timer.isActive()) {
        // The exchange has already cleared the jump, so the slice that was waiting runs at once.
        m_timer.start(0);
    }
}

int TranscriptAheadBuilder::restLeftMs() const
{
    if (!m_jumpedAtMs)
        return 0;
    // Jumped 30 ms ago: 100 - 30 = 70 ms left; a clock that reads earlier than the jump is clamped
    // to 100.
    return int(std::clamp<qint64>(jumpRestMs - (m_clock.nowMs() - *m_jumpedAtMs), 0, jumpRestMs));
}

bool TranscriptAheadBuilder::isBuilding() const
{
    return m_timer.isActive() || m_content.column().hasAheadWork();
}

void TranscriptAheadBuilder::buildSlice()
{
    // A held turn does not restart the timer: only the next schedule() does.
    if (m_isHeld && m_isHeld())
        return;
    if (const int rest = restLeftMs(); rest > 0) {
        m_timer.start(rest);
        return;
    }
    // Rows built above the view change heights there: the pass that follows holds the view still.
    if (m_content.buildAhead(sliceNs))
        Q_EMIT heightsChanged();
    else if (m_content.column().hasAheadWork())
        m_timer.start(0);
}
