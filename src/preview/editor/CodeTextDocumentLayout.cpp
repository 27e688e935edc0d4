#include "preview/editor/CodeTextDocumentLayout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <utility>

CodeTextDocumentLayout::CodeTextDocumentLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{
    // Connected before any highlighter: the change as the edit made it, before colours set while it is
    // reported widen it.
    connect(document, &QTextDocument::contentsChange, this,
            [this](int from, int charsRemoved, int charsAdded) {
                m_reported = Change{from, charsRemoved, charsAdded};
            });
}

void CodeTextDocumentLayout::setMinimumWidth(qreal width)
{
    if (qFuzzyCompare(width + 1, m_minimumWidth + 1))
        return;
    m_minimumWidth = width;
    Q_EMIT documentSizeChanged(documentSize());
}

void CodeTextDocumentLayout::setDeferred(bool deferred)
{
    if (deferred == m_deferred)
        return;
    m_deferred = deferred;
    if (deferred || !std::exchange(m_changedWhileDeferred, false))
        return;
    // Whatever changed meanwhile, the whole text is taken as new: every line's layout is dropped and its
    // count of lines set afresh, and the block count brought up to date.
    QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
}

void CodeTextDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const std::optional<Change> reported = std::exchange(m_reported, std::nullopt);
    if (m_deferred) {
        m_changedWhileDeferred = true;
        return;
    }
    // Colours set on lines while an edit is reported widen the change the document passes on: from the
    // edited line's start, and as far again as the line runs past the edit (the document counts the
    // widening twice), or over a neighbour coloured anew. A keystroke at the start of a line of 8,000
    // characters reached into the lines below; the layout dropped them and asked for the whole screen to
    // be drawn again, each line shaped whole: a second a keystroke on a minified file. The edit is laid
    // out as made; the lines only coloured keep their layout (colours move no glyph) and are repainted.
    if (!reported || (reported->from == from && reported->charsRemoved == charsRemoved &&
                      reported->charsAdded == charsAdded)) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(reported->from, reported->charsRemoved, reported->charsAdded);
    const QTextDocument* doc = document();
    const QTextBlock editFirst = doc->findBlock(reported->from);
    const QTextBlock editLast = doc->findBlock(reported->from + reported->charsAdded);
    const QTextBlock last = doc->findBlock(std::max(0, from + charsAdded - 1));
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const bool edited =
            block.blockNumber() >= editFirst.blockNumber() && block.blockNumber() <= editLast.blockNumber();
        // A line never laid out is drawn with its colours when it is shown.
        if (!edited && block.layout() && block.layout()->lineCount() > 0)
            Q_EMIT updateBlock(block);
        if (block == last)
            break;
    }
}

QSizeF CodeTextDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::max(size.width(), std::ceil(m_minimumWidth)));
    return size;
}
