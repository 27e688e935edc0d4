#include "preview/editor/CodeLineNumberGutterView.h"

#include "preview/editor/CodeTextDocumentLayout.h"
#include "preview/editor/CodeTextView.h"
#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <optional>

CodeLineNumberGutterView::CodeLineNumberGutterView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CodeLineNumberGutterView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont CodeLineNumberGutterView::numberFont()
{
    return UiFont::monospaced(11);
}

int CodeLineNumberGutterView::widthFor(int lineCount)
{
    const int digits = int(QString::number(std::max(1, lineCount)).size());
    if (digits <= 4)
        return gutterWidth;
    const qreal digit = QFontMetricsF(numberFont()).horizontalAdvance(QLatin1Char('0'));
    return gutterWidth + int(std::ceil(digit * (digits - 4)));
}

void CodeLineNumberGutterView::setLineCount(int count)
{
    count = std::max(1, count);
    if (count == m_lineCount)
        return;
    const int smaller = std::min(count, m_lineCount);
    m_lineCount = count;
    // The strip has no background: a repaint of it repaints what lies beneath, so lines added or
    // taken away below the last number shown (a long text going in) ask for none.
    const std::vector<Row> rows = visibleRows();
    if (rows.empty() || rows.back().number >= smaller)
        update();
}

std::vector<CodeLineNumberGutterView::Row> CodeLineNumberGutterView::visibleRows() const
{
    std::vector<Row> rows;
    if (!m_textView || !parentWidget())
        return rows;
    QWidget* viewport = m_textView->viewport();
    const qreal dy = viewport->mapTo(parentWidget(), QPoint()).y() - y();
    const qreal viewportBottom = dy + viewport->height();
    QTextBlock block = m_textView->topBlock();
    int number = block.isValid() ? block.blockNumber() + 1 : 0;
    // The view places the first line; each next one lies right below the one before. (Asking the view
    // for every line walks down from the top line each time: a screenful cost a thousand lookups, on
    // every change of the text, such as each slice of a long file going in.) A line not laid out yet
    // is given the height of a line: the numbers go up before the text is first drawn, and laying out
    // a screen of long lines for them held the turn that showed a minified script.
    QAbstractTextDocumentLayout* layout = m_textView->document()->documentLayout();
    const CodeTextDocumentLayout::Estimating estimating(layout);
    std::optional<qreal> nextTop;
    for (; block.isValid() && number <= m_lineCount; block = block.next(), ++number) {
        if (!block.isVisible())
            continue;
        QRectF box;
        if (nextTop) {
            box = layout->blockBoundingRect(block);
            box.moveTop(*nextTop);
        } else {
            box = m_textView->blockRectInViewport(block).translated(0, dy);
        }
        nextTop = box.bottom();
        if (box.top() >= viewportBottom)
            break;
        qreal top = box.top();
        qreal height = box.height();
        if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
            const QTextLine first = layout->lineAt(0);
            top += first.y();
            height = first.height();
        }
        rows.push_back(Row{number, QRectF(0, top, width(), height)});
    }
    return rows;
}

void CodeLineNumberGutterView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    QColor separator = AppPalette::border().resolve(palette());
    separator.setAlphaF(separator.alphaF() * 0.55);
    painter.fillRect(QRectF(width() - 1, event->rect().top(), 1, event->rect().height()), separator);

    if (!m_textView)
        return;
    // Numbers only where the text shows: the text view's margins hide its lines there.
    QWidget* viewport = m_textView->viewport();
    const int top = viewport->mapTo(parentWidget(), QPoint()).y() - y();
    painter.setClipRect(QRect(0, top, width() - 1, viewport->height()));
    const QFont font = numberFont();
    painter.setFont(font);
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, palette()));
    const QFontMetricsF metrics(font);
    for (const Row& row : visibleRows()) {
        const QString text = QString::number(row.number);
        const qreal w = metrics.horizontalAdvance(text);
        const qreal x = width() - numberRightInset - w;
        const qreal y = row.rect.top() + (row.rect.height() - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(x, y), text);
    }
}
