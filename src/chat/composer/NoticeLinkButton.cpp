/*
 * Draws a title-only button as link text: centred, underlined while hovered, faded while pressed,
 * with the focus ring when shown. Its size is the text's extent plus two units each way.
 */
#include "chat/composer/NoticeLinkButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QPainter>

NoticeLinkButton::NoticeLinkButton(const QString& title, QWidget* parent) : HoverButton(parent)
{
    setText(title);
    // The title doubles as the object name, so a button can be found by its text.
    setObjectName(title);
    setFont(UiFont::system(12, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize NoticeLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height() + 2);
}

void NoticeLinkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The full foreground reads on the notice's fill in both appearances; the dark palette's link
    // blue does not.
    QColor color = AppPalette::foreground(AppPalette::ForegroundLevel::primary, this);
    // Alpha 0.6 while the button is held down.
    if (isDown())
        color.setAlphaF(0.6);
    p.setPen(color);
    QFont f = font();
    f.setUnderline(isHovered());
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text());
    FocusRing::paintIfShown(p, QRectF(rect()), 4, this);
}
