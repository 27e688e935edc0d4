#include "transcript/scroll/TranscriptViewAnchor.h"

#include "transcript/TranscriptContentView.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QScrollBar>

TranscriptViewAnchor::TranscriptViewAnchor(TranscriptScrollArea& area, TranscriptContentView& content)
    : m_area(area), m_content(content)
{}

TranscriptViewAnchor::Position TranscriptViewAnchor::position() const
{
    const QScrollBar* bar = m_area.verticalScrollBar();
    return {bar->value() >= bar->maximum(), bar->value()};
}

bool TranscriptViewAnchor::arrange(const Position& before, bool keepsBottom, int viewportHeight)
{
    bool again = false;
    const QScrollBar* bar = m_area.verticalScrollBar();
    const int measured = m_content.heightGeneration();
    m_content.arrange();
    // Heights above what is shown changed (rows built there, older items taken in): the view moves
    // with its anchor so what the user looks at holds still. Not before the container has measured
    // those heights too: until then the offset could not go where they put it.
    if (m_content.heightGeneration() != measured) {
        again = true;
    } else if (const int shift = m_content.column().takeShift(); shift && bar->value() == before.offset) {
        // (When the container scrolled on its own in this update, it placed the view itself.)
        m_area.moveOffsetBy(shift);
    } else if (before.atBottom && bar->value() < bar->maximum() && keepsBottom && !m_area.isAnimating()) {
        // Rows at the end measured at last (taller or shorter than guessed): a view at the bottom
        // stays there.
        m_area.moveOffsetBy(bar->maximum() - bar->value());
    }
    // Wherever the container scrolled, the band follows; rows it reaches are built in another pass.
    followView(viewportHeight);
    return again || m_content.column().needsLayout();
}

void TranscriptViewAnchor::followView(int viewportHeight)
{
    m_content.column().setAheadDistance(aheadViewports * viewportHeight);
    const QScrollBar* bar = m_area.verticalScrollBar();
    if (bar->value() >= bar->maximum())
        m_content.setBandAtEnd(viewportHeight);
    else
        m_content.setBand(bar->value(), viewportHeight);
}
