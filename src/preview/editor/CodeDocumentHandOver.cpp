#include "preview/editor/CodeDocumentHandOver.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

CodeDocumentHandOver::CodeDocumentHandOver(Measure measure, QObject* parent)
    : QObject(parent), m_measure(std::move(measure))
{
    // A timer rather than a posted call: the window's own timers and paints that fell due during a
    // slice run before the next one.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CodeDocumentHandOver::prepareSlice);
}

void CodeDocumentHandOver::start(QTextDocument* document)
{
    cancel();
    if (!document)
        return;
    m_document = document;
    // Whatever changes, the lines are measured again from the first: a change before the lines done so
    // far could have made any of them the widest, or removed it.
    m_changed = connect(document, &QTextDocument::contentsChange, this, [this] {
        m_nextBlock = 0;
        m_widestLine = 0;
    });
    m_timer.start();
}

void CodeDocumentHandOver::cancel()
{
    m_timer.stop();
    disconnect(m_changed);
    m_document.clear();
    m_nextBlock = 0;
    m_widestLine = 0;
}

void CodeDocumentHandOver::prepareSlice()
{
    if (!m_document) {
        cancel();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = m_document->findBlockByNumber(m_nextBlock);
    while (block.isValid()) {
        // Made here, so that the text view taking the document only clears it.
        (void)block.layout();
        m_widestLine = std::max(m_widestLine, m_measure(block.text()));
        block = block.next();
        ++m_nextBlock;
        if ((m_nextBlock & 255) == 0 && double(clock.nsecsElapsed()) / 1e6 >= sliceBudgetMs) {
            m_timer.start();
            return;
        }
    }
    QTextDocument* document = m_document;
    const qreal widest = m_widestLine;
    cancel();
    Q_EMIT ready(document, widest);
}
