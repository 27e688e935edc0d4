#include "transcript/scroll/TranscriptViewAnchor.h"

#include "components/VirtualColumn.h"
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
    const bool measuring = m_content.heightGeneration() != measured;
    if (measuring) {
        again = true;
    } else if (const int shift = m_content.column().takeShift(); shift && bar->value() == before.offset) {
        // (When the container scrolled on its own in this update, it placed the view itself.)
        m_area.moveOffsetBy(shift);
    } else if (before.atBottom && bar->value() < bar->maximum() && keepsBottom && !m_area.isAnimating()) {
        // Rows at the end measured at last (taller or shorter than guessed): a view at the bottom
        // stays there.
        m_area.moveOffsetBy(bar->maximum() - bar->value());
    } else if (!keepsBottom && bar->value() == before.offset) {
        // A view at the end that may not go back there: what it shows holds still while heights
        // above it change (older items of a chat just opened come in above a message sent at once).
        if (const int moved = heldItemMoved(before.offset))
            m_area.moveOffsetBy(moved);
    }
    // Wherever the container scrolled, the band follows; rows it reaches are built in another pass.
    followView(viewportHeight);
    // Until the container has measured, the view is not where it will be held from.
    if (!measuring)
        holdViewTop();
    return again || m_content.column().needsLayout();
}

void TranscriptViewAnchor::holdViewTop()
{
    m_held.reset();
    const QScrollBar* bar = m_area.verticalScrollBar();
    const VirtualColumn& column = m_content.column();
    if (bar->value() < bar->maximum() || column.count() == 0)
        return;
    // The last item starting at or above the view's top.
    const int offset = bar->value();
    int low = 0;
    int high = column.count() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (column.top(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    m_held = Held{column.key(low), column.top(low) - offset, offset};
}

int TranscriptViewAnchor::heldItemMoved(int offset) const
{
    // Held only while nothing else moved the view since (the user, the container's own scrolling).
    if (!m_held || m_held->offset != offset)
        return 0;
    const VirtualColumn& column = m_content.column();
    const int index = column.indexOf(m_held->key);
    if (index < 0)
        return 0;
    return column.top(index) - offset - m_held->viewportY;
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
