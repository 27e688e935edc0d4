/*
 * Paints text across up to maxLines lines, breaking at any character. When the text is wider than
 * all the lines together, its middle is first replaced by an ellipsis. linesFor does both steps
 * and is shared by painting, heightForWidth and visibleLines, so the height asked for and the
 * lines drawn agree at any width.
 */
#include "components/ElidedTextLabel.h"

#include <QPainter>

ElidedTextLabel::ElidedTextLabel(int maxLines, QWidget* parent)
    : QWidget(parent), m_maxLines(std::max(1, maxLines))
{
    // An ignored width lets layouts make the label narrower than its text, while the height
    // follows heightForWidth.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedTextLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QStringList ElidedTextLabel::linesFor(int width) const
{
    // Empty text or a zero width still yields one line, so heightForWidth reports one line's
    // height.
    if (m_text.isEmpty() || width <= 0)
        return {m_text};
    const QFontMetrics fm(font());
    QString text = m_text;
    if (fm.horizontalAdvance(text) > width * m_maxLines) {
        // Leave room for the ragged line ends that breaking at arbitrary characters produces.
        const int budget = width * m_maxLines - fm.averageCharWidth() * (m_maxLines - 1) * 2;
        text = fm.elidedText(m_text, Qt::ElideMiddle, std::max(budget, width / 2));
    }
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        // A line breaks before the character that would overflow it. The last line takes whatever
        // remains, and the elision above keeps that near the width.
        if (!current.isEmpty() && fm.horizontalAdvance(current + c) > width &&
            lines.size() < m_maxLines - 1) {
            lines << current;
            current.clear();
        }
        current += c;
    }
    lines << current;
    return lines;
}

QStringList ElidedTextLabel::visibleLines() const
{
    return linesFor(contentsRect().width());
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text), fm.height()};
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

int ElidedTextLabel::heightForWidth(int width) const
{
    return int(linesFor(width).size()) * QFontMetrics(font()).height();
}

void ElidedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    const QFontMetrics fm(font());
    const QStringList lines = visibleLines();
    // The lines stand in the middle of the label's height.
    int y =
        contentsRect().top() + std::max(0, (contentsRect().height() - int(lines.size()) * fm.height()) / 2);
    for (const QString& line : lines) {
        p.drawText(QRect(contentsRect().left(), y, contentsRect().width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += fm.height();
    }
}
