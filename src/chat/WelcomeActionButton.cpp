/*
 * Draws a fixed-size rounded welcome button by hand. FillColor picks the fill from the role and
 * the hover state. PaintEvent fills the rounded path, adds a border for the non-primary role, then
 * centres the icon and title together as one run and paints the focus ring last. HitButton uses
 * the same rounded shape, so clicks in the cut-off corners do not press the button.
 */
#include "chat/WelcomeActionButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int iconGap = 6;
constexpr qreal symbolSize = 14;
} // namespace

WelcomeActionButton::WelcomeActionButton(const QString& title, const QString& symbolName, bool isPrimary,
                                         QWidget* parent)
    : HoverButton(parent), m_symbolName(symbolName), m_isPrimary(isPrimary)
{
    setText(title);
    setAccessibleName(title);
    // Tab focus only, so a mouse click does not move the keyboard focus here.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(buttonWidth, buttonHeight);
    setFont(UiFont::system(14, QFont::DemiBold));
}

QColor WelcomeActionButton::fillColor() const
{
    if (m_isPrimary)
        return AppPalette::primary().resolve(this, isHovered() ? 0.9 : 1.0);
    return isHovered() ? AppPalette::accent().resolve(this) : AppPalette::input().resolve(this, 0.55);
}

void WelcomeActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border stroke lies on whole pixels inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(path, fillColor());
    if (!m_isPrimary) {
        painter.setPen(QPen(AppPalette::border().resolve(this), 1));
        painter.drawPath(path);
    }
    const QColor ink =
        (m_isPrimary ? AppPalette::primaryForeground() : AppPalette::foreground()).resolve(this);
    const QFontMetrics metrics(font());
    const int iconSide = IconRegistry::symbolBoxSize(symbolSize);
    const int total = iconSide + iconGap + metrics.horizontalAdvance(text());
    // Centres the icon, gap and text as one block; for example, a 178-wide button with a total of
    // 90 gives a left edge of 44.
    const qreal left = (width() - total) / 2.0;
    IconRegistry::paint(painter, QRectF(left, 0, iconSide, height()), m_symbolName, symbolSize,
                        QFont::DemiBold, ink);
    painter.setPen(ink);
    painter.drawText(QRectF(left + iconSide + iconGap, 0, total, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    FocusRing::paintIfShown(painter, QRectF(rect()), cornerRadius, this);
}

bool WelcomeActionButton::hitButton(const QPoint& pos) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return path.contains(pos);
}
