/*
 * Implements the horizontal splitter and its dividers. The view keeps the collapsed flag and two
 * optional callbacks, and each handle it creates reads that flag to decide whether it draws a
 * line, shows a resize cursor or accepts a drag. The handle runs drags itself and passes each
 * proposed position through the view's constraint before moveSplitter.
 */
#include "app/RootSplitView.h"

#include "app/PaneLayout.h"
#include "theme/AppPalette.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

QColor dividerFill(const QWidget* w)
{
    return AppPalette::background().resolve(w);
}

QColor dividerLine(const QWidget* w)
{
    return AppPalette::splitDivider().resolve(w, 0.34);
}

} // namespace

RootSplitView::RootSplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setHandleWidth(int(PaneLayout::dividerThickness));
    // Drags can never collapse a pane to nothing, and with opaque resize the panes follow the
    // divider live during a drag.
    setChildrenCollapsible(false);
    setOpaqueResize(true);
}

void RootSplitView::setSidebarCollapsed(bool collapsed)
{
    if (m_sidebarCollapsed == collapsed)
        return;
    m_sidebarCollapsed = collapsed;
    // Starts at 1 because QSplitter never shows handle 0; every visible handle refreshes, and each
    // one checks for itself whether it is the inert one.
    for (int i = 1; i < count(); ++i) {
        if (auto* h = qobject_cast<RootSplitHandle*>(handle(i)))
            h->refreshCursor();
    }
    update();
}

int RootSplitView::constrainedPosition(int dividerIndex, int proposed) const
{
    // With no constraint set, the proposed position passes through unchanged.
    return m_constraint ? m_constraint(dividerIndex, proposed) : proposed;
}

QSplitterHandle* RootSplitView::createHandle()
{
    return new RootSplitHandle(orientation(), this);
}

void RootSplitView::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    // Called after the base class has laid out the panes, so the callback sees their new sizes.
    if (m_onLayout)
        m_onLayout();
}

RootSplitHandle::RootSplitHandle(Qt::Orientation orientation, RootSplitView* parent)
    : QSplitterHandle(orientation, parent), m_view(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int RootSplitHandle::dividerIndex() const
{
    // QSplitter puts handle i before widget i and hides handle 0, so handle 1, between the sidebar
    // and the chat, is divider 0.
    return m_view->indexOf(const_cast<RootSplitHandle*>(this)) - 1;
}

bool RootSplitHandle::isInert() const
{
    return m_view->sidebarCollapsed() && dividerIndex() == 0;
}

void RootSplitHandle::refreshCursor()
{
    if (isInert())
        setCursor(Qt::ArrowCursor);
    else
        setCursor(Qt::SplitHCursor);
    update();
}

void RootSplitHandle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), dividerFill(this));
    if (isInert())
        return;
    p.fillRect(QRect(width() / 2, 0, 1, height()), dividerLine(this));
}

void RootSplitHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || isInert()) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Where the press fell inside the handle. It is subtracted on each move, so the divider keeps
    // its offset under the cursor instead of jumping to it.
    m_pressOffset = int(event->position().x());
    event->accept();
}

void RootSplitHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || isInert())
        return;
    // The global position is mapped into the splitter, because the handle itself moves while it is
    // dragged and its own coordinates would shift.
    const int proposed = m_view->mapFromGlobal(event->globalPosition().toPoint()).x() - m_pressOffset;
    moveSplitter(m_view->constrainedPosition(dividerIndex(), proposed));
}

void RootSplitHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
}
