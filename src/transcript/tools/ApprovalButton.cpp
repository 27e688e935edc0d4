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
    return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 16, 22);
}

void ApprovalButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Focused, the fill steps in so the ring stands on the card beside it, not on the fill.
    const bool ring = FocusRing::isShown(this);
    const qreal inset = ring ? FocusRing::lineWidth + 1 : 0;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 5 - inset / 2, 5 - inset / 2);
    const bool allow = m_kind == Kind::allow;
    QColor fill = allow ? AppPalette::primary().resolve(this) : AppPalette::accent().resolve(this);
    if (isDown())
        fill = fill.darker(115);
    else if (isHovered())
        fill = AppPalette::isDarkPalette(palette()) ? fill.lighter(118) : fill.darker(106);
    p.fillPath(shape, fill);
    p.setPen(allow ? AppPalette::primaryForeground().resolve(this)
                   : AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
    if (ring)
        FocusRing::paint(p, QRectF(rect()), 6, this);
}
