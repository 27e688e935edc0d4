/*
 * A thin overlay strip that mirrors and drives the horizontal scroll bar of a CodeTextView.
 * metrics derives the document width as the viewport width plus the bar's maximum. The static
 * helpers turn that width into a thumb rectangle, an overflow test and a scroll offset for a
 * pointer position. refresh recomputes the thumb, shows the strip only while the text overflows,
 * and repaints only when the thumb moved. Pressing or dragging centres the thumb on the pointer.
 * Hover and drag draw a thicker, darker capsule. With no text view, the strip stays hidden.
 */
#include "preview/editor/CodeHorizontalScrollIndicatorView.h"

#include "preview/editor/CodeTextView.h"
#include "theme/AppPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// Example: document 2000, visible 500, track 400. The proportional thumb is 100 (if that exceeds
// minimumThumbWidth), the maximum offset is 1500, and offset 750 gives x = 0.5 × 300 = 150.
QRectF CodeHorizontalScrollIndicatorView::computeThumbRect(qreal documentWidth, qreal visibleWidth,
                                                           qreal offset, qreal trackWidth)
{
    // When nothing overflows or there is no track, the rect is empty and no thumb is drawn.
    if (visibleWidth >= documentWidth || trackWidth <= 0)
        return {};
    const qreal thumbWidth = std::max(minimumThumbWidth, visibleWidth / documentWidth * trackWidth);
    // The floor of 1 keeps the division below away from zero.
    const qreal maximumOffset = std::max<qreal>(1, documentWidth - visibleWidth);
    const qreal clamped = std::clamp<qreal>(offset, 0, maximumOffset);
    const qreal x = clamped / maximumOffset * std::max<qreal>(0, trackWidth - thumbWidth);
    return QRectF(x, 0, thumbWidth, stripHeight);
}

bool CodeHorizontalScrollIndicatorView::hasHorizontalOverflow(qreal documentWidth, qreal visibleWidth,
                                                              qreal trackWidth)
{
    // More than one pixel of overflow is required, so a rounding-sized difference shows no strip.
    return documentWidth > visibleWidth + 1 && trackWidth > 0;
}

QRectF CodeHorizontalScrollIndicatorView::thumbHitRect(const QRectF& thumbRect, bool overflow)
{
    if (!overflow)
        return {};
    // The rect widens by hitSlop on each side only, which makes a thin thumb easier to grab.
    return thumbRect.adjusted(-hitSlop, 0, hitSlop, 0);
}

std::optional<qreal> CodeHorizontalScrollIndicatorView::offsetForPointer(qreal pointerX, qreal documentWidth,
                                                                         qreal visibleWidth, qreal trackWidth)
{
    const qreal overflow = documentWidth - visibleWidth;
    if (overflow <= 0 || trackWidth <= 0)
        return std::nullopt;
    // The thumb's width does not depend on the offset, so offset 0 is enough to get it.
    const qreal thumbWidth = computeThumbRect(documentWidth, visibleWidth, 0, trackWidth).width();
    const qreal freeTrack = std::max<qreal>(0, trackWidth - thumbWidth);
    // The pointer is taken as the thumb's centre, clamped to the free track. With the numbers
    // above, pointer 250 gives target 200, ratio 200/300 and offset 1000.
    const qreal target = std::min(std::max<qreal>(0, pointerX - thumbWidth / 2), freeTrack);
    // A thumb that fills the track gives ratio 0, which avoids dividing by zero.
    const qreal ratio = thumbWidth >= trackWidth ? 0 : target / (trackWidth - thumbWidth);
    return overflow * ratio;
}

CodeHorizontalScrollIndicatorView::CodeHorizontalScrollIndicatorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CodeHorizontalScrollIndicatorView"));
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    hide();
}

CodeHorizontalScrollIndicatorView::Metrics CodeHorizontalScrollIndicatorView::metrics() const
{
    if (!m_textView)
        return {};
    const QScrollBar* bar = m_textView->horizontalScrollBar();
    const qreal visible = m_textView->viewport()->width();
    // The bar's maximum is how far the content reaches past the viewport, and its value is the
    // current scroll offset.
    return Metrics{visible + std::max(0, bar->maximum()), visible, qreal(bar->value())};
}

bool CodeHorizontalScrollIndicatorView::overflows() const
{
    const Metrics m = metrics();
    return m_textView && hasHorizontalOverflow(m.documentWidth, m.visibleWidth, width());
}

void CodeHorizontalScrollIndicatorView::refresh()
{
    const Metrics m = metrics();
    const QRectF thumb =
        m_textView ? computeThumbRect(m.documentWidth, m.visibleWidth, m.offset, width()) : QRectF();
    // The strip lies over the text: a repaint of it repaints the lines beneath, so only a moved thumb
    // asks for one (a long text going in refreshes this on every slice).
    const bool moved = thumb != m_thumbRect;
    m_thumbRect = thumb;
    const bool show = overflows();
    // The visibility is set only when it changes.
    if (show != isVisible())
        setVisible(show);
    if (!show)
        m_isHovering = false;
    if (moved)
        update();
}

void CodeHorizontalScrollIndicatorView::scrollToPointer(qreal x)
{
    if (!m_textView)
        return;
    const Metrics m = metrics();
    if (const std::optional<qreal> offset = offsetForPointer(x, m.documentWidth, m.visibleWidth, width()))
        m_textView->horizontalScrollBar()->setValue(int(std::lround(*offset)));
    refresh();
}

void CodeHorizontalScrollIndicatorView::updateHover(const QPointF& position)
{
    const bool hovering = thumbHitRect(m_thumbRect, overflows()).contains(position);
    if (hovering != m_isHovering) {
        m_isHovering = hovering;
        update();
    }
}

void CodeHorizontalScrollIndicatorView::paintEvent(QPaintEvent*)
{
    if (!overflows())
        return;
    const bool active = m_isHovering || m_isDragging;
    // The active capsule is 6 pixels thick and the idle one 4, both centred vertically in the
    // strip.
    const qreal thickness = active ? 6 : 4;
    const QRectF capsule(m_thumbRect.x(), (height() - thickness) / 2, m_thumbRect.width(), thickness);
    QColor color = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, palette());
    color.setAlphaF(active ? 0.46 : 0.28);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(capsule, thickness / 2, thickness / 2);
    painter.fillPath(path, color);
}

void CodeHorizontalScrollIndicatorView::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class and do not start a drag.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_isDragging = true;
    update();
    // A press anywhere on the strip jumps there, not only a press on the thumb.
    scrollToPointer(event->position().x());
}

void CodeHorizontalScrollIndicatorView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_isDragging)
        scrollToPointer(event->position().x());
    else
        updateHover(event->position());
}

void CodeHorizontalScrollIndicatorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_isDragging = false;
    // Hover is recomputed on release, so the thumb stays highlighted while the pointer is still
    // over it.
    updateHover(event->position());
    update();
}

void CodeHorizontalScrollIndicatorView::enterEvent(QEnterEvent* event)
{
    // Mouse tracking is on, so hover follows the pointer from the moment it enters the strip.
    updateHover(event->position());
}

void CodeHorizontalScrollIndicatorView::leaveEvent(QEvent*)
{
    // Leaving clears the hover but not m_isDragging, so a drag that leaves the strip still draws
    // active.
    m_isHovering = false;
    update();
}
