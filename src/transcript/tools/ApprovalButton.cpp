/*
 * Paints an Allow or Deny button itself: a rounded fill coloured by kind and by hover or press, a
 * centred label, and, when focus is shown, an inset fill inside a focus ring.
 */
#include "transcript/tools/ApprovalButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/UiFont.h"

#include <QPainter>
#include <QPainterPath>

ApprovalButton::ApprovalButton(Kind kind, QWidget* parent) : HoverButton(parent), m_kind(kind)
{
    setText(kind == Kind::allow ? QStringLiteral("Allow") : QStringLiteral("Deny"));
    setAccessibleName(text());
    setFont(UiFont::system(11, kind == Kind::allow ? QFont::DemiBold : QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ApprovalButton::sizeHint() const
{
    // Label width plus 8 px each side, at a fixed 22 px height: a 30 px label gives 46×22.
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 16, 22);
}

QColor ApprovalButton::fillColor(Kind kind, bool hovered, bool down, const QWidget* widget)
{
    QColor fill =
        kind == Kind::allow ? AppPalette::primary().resolve(widget) : AppPalette::accent().resolve(widget);
    // Pressed wins over hovered; hover lightens on a dark palette and darkens otherwise, and with
    // no widget the palette counts as light.
    if (down)
        fill = fill.darker(115);
    else if (hovered)
        fill = widget && AppPalette::isDarkPalette(widget->palette()) ? fill.lighter(118) : fill.darker(106);
    return fill;
}

QColor ApprovalButton::labelColor(Kind kind, const QWidget* widget)
{
    // "Deny" is the quiet one of the two, but it names an action: it reads at 4.5:1 on its fill.
    return kind == Kind::allow ? AppPalette::primaryForeground().resolve(widget)
                               : AppPalette::stateText().resolve(widget);
}

void ApprovalButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Focused, the fill steps in so the ring stands on the card beside it, not on the fill.
    const bool ring = FocusRing::isShown(this);
    // The corner radius shrinks by half the inset, so an inset of 3 gives a radius of 3.5 instead
    // of 5 and the corners stay concentric with the ring.
    const qreal inset = ring ? FocusRing::lineWidth + 1 : 0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5 - inset / 2, 5 - inset / 2);
    p.fillPath(shape, fillColor(m_kind, isHovered(), isDown(), this));
    p.setPen(labelColor(m_kind, this));
    p.setFont(font());
    // The label centres on the whole rect, not on the inset shape, so showing focus does not move
    // it.
    p.drawText(rect(), Qt::AlignCenter, text());
    if (ring)
        FocusRing::paint(p, QRectF(rect()), 6, this);
}
