#include "transcript/TranscriptAheadBuilder.h"

#include "transcript/TranscriptContentView.h"

TranscriptAheadBuilder::TranscriptAheadBuilder(TranscriptContentView& content, std::function<bool()> isHeld,
                                               QObject* parent)
    : QObject(parent), m_content(content), m_isHeld(std::move(isHeld))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    m_timer.setObjectName(QStringLiteral("TranscriptAheadBuilder"));
    connect(&m_timer, &QTimer::timeout, this, &TranscriptAheadBuilder::buildSlice);
}

void TranscriptAheadBuilder::schedule()
{
    if (!m_timer.isActive() && m_content.column().hasAheadWork())
        m_timer.start();
}

bool TranscriptAheadBuilder::isBuilding() const
{
    return m_timer.isActive() || m_content.column().hasAheadWork();
}

void TranscriptAheadBuilder::buildSlice()
{
    if (m_isHeld && m_isHeld())
        return;
    // Rows built above the view change heights there: the pass that follows holds the view still.
    if (m_content.buildAhead(sliceNs))
        Q_EMIT heightsChanged();
    else if (m_content.column().hasAheadWork())
        m_timer.start();
}
