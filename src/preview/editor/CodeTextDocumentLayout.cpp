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
    // The view finds its scroll range again on this: in rows, not glyphs (see Estimating).
    const Estimating estimating(this);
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
    const Estimating estimating(this);
    QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
}

void CodeTextDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    const std::optional<Change> reported = std::exchange(m_reported, std::nullopt);
    if (m_deferred) {
        m_changedWhileDeferred = true;
        return;
    }
    // A change of the line count has the view find its scroll range by laying out the last screenful,
    // which a long text going in a slice at a time changes with each slice (Revert of a minified script
    // laid out a screen of long lines per slice): the rows it counts need no glyphs.
    const Estimating estimating(this);
    // Colours set on lines while an edit is reported widen the change the document passes on, from the
    // first line coloured and by as much again as the colours reached past the edit (counted twice). A
    // keystroke near the start of a line of 8,000 characters reached into the lines below; the layout
    // dropped them and asked for the whole screen to be drawn again, each line shaped whole: a second a
    // keystroke on a minified file. The edit is taken as made. A line the colours reached lost its
    // layout with them; the lines of the widened change that still hold theirs were not touched.
    if (!reported || (reported->from == from && reported->charsRemoved == charsRemoved &&
                      reported->charsAdded == charsAdded)) {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(reported->from, reported->charsRemoved, reported->charsAdded);
    const QTextDocument* doc = document();
    const int editFirst = doc->findBlock(reported->from).blockNumber();
    const int editLast = doc->findBlock(reported->from + reported->charsAdded).blockNumber();
    const int end = reported->from + std::max(charsAdded, reported->charsAdded);
    QTextBlock runFirst;
    QTextBlock runLast;
    // Told as added only: the layout counts what was removed and added one after the other, and a line
    // told as both reaches into the next (a run of more than one is dropped and drawn again whole).
    const auto markRun = [&] {
        if (runFirst.isValid())
            QPlainTextDocumentLayout::documentChanged(
                runFirst.position(), 0, runLast.position() + runLast.length() - runFirst.position());
        runFirst = QTextBlock();
    };
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() < end;
         block = block.next()) {
        const bool edited = block.blockNumber() >= editFirst && block.blockNumber() <= editLast;
        if (edited || (block.layout() && block.layout()->lineCount() > 0)) {
            markRun();
            continue;
        }
        if (!runFirst.isValid())
            runFirst = block;
        runLast = block;
    }
    markRun();
}

CodeTextDocumentLayout::Estimating::Estimating(const QAbstractTextDocumentLayout* layout)
    : m_layout(qobject_cast<const CodeTextDocumentLayout*>(layout))
{
    if (m_layout)
        ++m_layout->m_estimating;
}

CodeTextDocumentLayout::Estimating::~Estimating()
{
    if (m_layout)
        --m_layout->m_estimating;
}

QRectF CodeTextDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || block.layout()->lineCount() > 0)
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    if (m_estimating == 0 || !block.isVisible()) {
        // Laid out now. A line wider than any laid out before has the view find its scroll range again
        // at once, which laid out the last screenful (the cursor's line laid out for a change of
        // editability did): the rows it counts need no glyphs.
        const Estimating estimating(this);
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    // As a line laid out would be: the margin on either side (its text's width is left out) and, for
    // the last line, below it.
    const qreal margin = document()->documentMargin();
    QRectF box(0, 0, 2 * margin, lineHeight());
    if (!block.next().isValid())
        box.adjust(0, 0, 0, margin);
    return box;
}

qreal CodeTextDocumentLayout::lineHeight() const
{
    const QFont font = document()->defaultFont();
    if (!m_lineHeight || m_lineHeight->first != font) {
        // Laid out as the plain-text layout lays a line out.
        QTextLayout sample(QStringLiteral("0"), font, paintDevice());
        sample.setTextOption(document()->defaultTextOption());
        sample.beginLayout();
        QTextLine line = sample.createLine();
        line.setLeadingIncluded(true);
        line.setLineWidth(1e6);
        sample.endLayout();
        m_lineHeight = std::pair(font, line.height());
    }
    return m_lineHeight->second;
}

QSizeF CodeTextDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::max(size.width(), std::ceil(m_minimumWidth)));
    return size;
}
