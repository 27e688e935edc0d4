#include "preview/editor/CodeTextDocumentLayout.h"

#include <cmath>

CodeTextDocumentLayout::CodeTextDocumentLayout(QTextDocument* document) : QPlainTextDocumentLayout(document)
{}

void CodeTextDocumentLayout::setMinimumWidth(qreal width)
{
    if (qFuzzyCompare(width + 1, m_minimumWidth + 1))
        return;
    m_minimumWidth = width;
    Q_EMIT documentSizeChanged(documentSize());
}

QSizeF CodeTextDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    size.setWidth(std::max(size.width(), std::ceil(m_minimumWidth)));
    return size;
}
