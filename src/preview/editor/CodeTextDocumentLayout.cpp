#include "preview/editor/CodeTextDocumentLayout.h"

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
