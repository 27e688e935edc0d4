/*
 * Draws a fixed-size symbol button that stays highlighted while hovered or while marked open. When
 * highlighted it fills a rounded rectangle with the accent colour at fillOpacity and draws the
 * symbol in the primary foreground; otherwise it draws the symbol in the secondary foreground.
 * Clicks count only inside the rounded shape.
 */
#include "chat/ChatBarButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

ChatBarButton::ChatBarButton(const QString& symbolName, qreal symbolPixelSize, QFont::Weight weight,
                             const QString& helpText, QWidget* parent)
    : HoverButton(parent), m_symbolName(symbolName), m_symbolPixelSize(symbolPixelSize), m_weight(weight)
{
    // With Tab focus only, a mouse click never moves the focus onto the button.
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(side, side);
    setToolTip(helpText);
    setAccessibleName(helpText);
    setCursor(Qt::ArrowCursor);
}

void ChatBarButton::setOpen(bool open)
{
    // Setting the same state again skips the repaint.
    if (m_isOpen == open)
        return;
    m_isOpen = open;
    update();
}

void ChatBarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    if (isHighlighted()) {
        QPainterPath path;
        path.addRoundedRect(frame, cornerRadius, cornerRadius);
        painter.fillPath(path, AppPalette::accent().resolve(this, fillOpacity));
    }
    // The symbol's colour follows the same highlight test as the fill, so both change together.
    const auto level =
        isHighlighted() ? AppPalette::ForegroundLevel::primary : AppPalette::ForegroundLevel::secondary;
    IconRegistry::paint(painter, frame, m_symbolName, m_symbolPixelSize, m_weight,
                        AppPalette::foreground(level, this));
    // Draws the ring on the same rounded frame as the fill.
    FocusRing::paintIfShown(painter, frame, cornerRadius, this);
}

bool ChatBarButton::hitButton(const QPoint& pos) const
{
    QPainterPath path;
    // Uses the painted shape, so a press in a clipped corner is not a click.
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    return path.contains(pos);
}
