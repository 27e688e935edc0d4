#include "preview/editor/CodeTextDocumentLayout.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <utility>

CodeTextDocumentLayout::CodeTextDocumentLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{}

void CodeTextDocumentLayout::setMinimumWidth(qreal width)
{
    if (qFuzzyCompare(width + 1, m_minimumWidth + 1))
        return;
    m_minimumWidth = width;
    Q_EMIT documentSizeChanged(documentSize());
}

void CodeTextDocumentLayout::setDeferred(bool deferred, bool linesReady)
{
    if (deferred == m_deferred)
        return;
    m_deferred = deferred;
    if (deferred || !std::exchange(m_changedWhileDeferred, false))
        return;
    if (linesReady) {
        // Each line was made ready a slice at a time: going through the last one brings the block count
        // up to date.
        const QTextBlock last = document()->lastBlock();
        m_linesGoneOver = 1;
        QPlainTextDocumentLayout::documentChanged(last.position(), 0, last.length());
        return;
    }
    // Whatever changed meanwhile, the whole text is taken as new: every line's layout is dropped and its
    // count of lines set afresh, and the block count brought up to date.
    m_linesGoneOver = document()->blockCount();
    QPlainTextDocumentLayout::documentChanged(0, 0, document()->characterCount());
}

void CodeTextDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_deferred) {
        m_changedWhileDeferred = true;
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

QSizeF CodeTextDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::max(size.width(), std::ceil(m_minimumWidth)));
    return size;
}
