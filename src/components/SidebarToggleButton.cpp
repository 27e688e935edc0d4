/*
 * Implements the sidebar toggle: a fixed square button that runs its action on click and keeps its
 * tooltip and accessible name in step with the collapsed state. It paints a rounded accent fill on
 * hover, the sidebar icon and, when shown, the focus ring.
 */
#include "components/SidebarToggleButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
QPainterPath shape(const QRectF& rect)
{
    QPainterPath path;
    // One shape serves both the hit test and the hover fill, so a press in a corner outside the
    // rounding misses the button.
    path.addRoundedRect(rect, SidebarToggleButton::cornerRadius, SidebarToggleButton::cornerRadius);
    return path;
}
} // namespace

SidebarToggleButton::SidebarToggleButton(bool isCollapsed, std::function<void()> action, QWidget* parent)
    : HoverButton(parent), m_isCollapsed(isCollapsed), m_action(std::move(action))
{
    setFixedSize(side, side);
    // With TabFocus the button takes the keyboard only through Tab, never from a click.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(toolTipFor(isCollapsed));
    setAccessibleName(toolTipFor(isCollapsed));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A null action makes a click do nothing.
        if (m_action)
            m_action();
    });
}

QString SidebarToggleButton::toolTipFor(bool isCollapsed)
{
    return isCollapsed ? QStringLiteral("Show Sidebar") : QStringLiteral("Hide Sidebar");
}

void SidebarToggleButton::setCollapsed(bool collapsed)
{
    m_isCollapsed = collapsed;
    // No repaint is needed, because the painted icon does not depend on the collapsed state.
    setToolTip(toolTipFor(collapsed));
    setAccessibleName(toolTipFor(collapsed));
}

QSize SidebarToggleButton::sizeHint() const
{
    return QSize(side, side);
}

bool SidebarToggleButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Drawn above its siblings.
        raise();
        break;
    default:
        break;
    }
    return HoverButton::event(event);
}

bool SidebarToggleButton::hitButton(const QPoint& pos) const
{
    return shape(QRectF(rect())).contains(pos);
}

void SidebarToggleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHovered())
        p.fillPath(shape(QRectF(rect())), AppPalette::accent().resolve(this, hoverOpacity));
    IconRegistry::paint(p, QRectF(rect()).translated(0, -1),
                        QStringLiteral("rectangle.leftthird.inset.filled"), 15, QFont::Medium,
                        AppPalette::mutedForeground().resolve(this));
    FocusRing::paintIfShown(p, QRectF(rect()), cornerRadius, this);
}
