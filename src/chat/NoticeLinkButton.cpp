/*
 * A link-styled text button for the composer notice: its size is the text's size plus one pixel on
 * each side, and it paints only the text, dimmed while pressed and underlined while hovered.
 */
#include "chat/NoticeLinkButton.h"

#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QPainter>

NoticeLinkButton::NoticeLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
{
    setText(title);
    setObjectName(title);
    setFont(UiFont::system(12, QFont::Medium));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Hover tracking makes entering and leaving repaint, so the underline follows the mouse.
    setAttribute(Qt::WA_Hover);
}

QSize NoticeLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
}

void NoticeLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor color = palette().color(QPalette::Link);
    if (isDown())
        color.setAlphaF(0.6);
    p.setPen(color);
    p.setFont(font());
    QFont f = font();
    f.setUnderline(underMouse());
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text());
}
