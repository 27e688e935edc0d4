/*
 * Draws a track and a thumb from the last metrics it was given, and turns a left-button drag into
 * requested offsets. A press records the pointer's x and calls dragTo(0), which fixes the start
 * offset. Each later move turns the distance from the press into an offset through dragOffset and
 * hands it to the callback. Release clears the start offset, so the next drag begins from whatever
 * offset holds then.
 */
#include "components/HorizontalOverflowIndicator.h"

#include "theme/AppPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
void fillCapsule(QPainter& p, const QRectF& r, const QColor& color)
{
    QPainterPath path;
    // A radius of half the shorter side gives round ends; for the 3-point track it is 1.5.
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}
} // namespace

HorizontalOverflowIndicator::HorizontalOverflowIndicator(std::function<void(double)> onScrollRequested,
                                                         QWidget* parent)
    : QWidget(parent), m_onScrollRequested(std::move(onScrollRequested))
{
    setFixedHeight(stripHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
}

void HorizontalOverflowIndicator::setMetrics(const HorizontalScrollMetrics& metrics)
{
    if (m_metrics == metrics)
        return;
    m_metrics = metrics;
    update();
}

HorizontalScrollGeometry::IndicatorThumb HorizontalOverflowIndicator::thumb() const
{
    return HorizontalScrollGeometry::indicatorThumb(m_metrics, width());
}

QSize HorizontalOverflowIndicator::sizeHint() const
{
    return QSize(100, stripHeight);
}

void HorizontalOverflowIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto t = thumb();
    const double mid = height() / 2.0;
    fillCapsule(p, QRectF(0, mid - 1.5, t.trackWidth, 3), AppPalette::border().resolve(this, 0.42));
    fillCapsule(p, QRectF(t.x, mid - 2, t.width, 4), AppPalette::mutedForeground().resolve(this, 0.58));
}

void HorizontalOverflowIndicator::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressX = event->position().x();
    // dragTo(0) asks for the offset already held rather than jumping to the pointer, so a click on
    // the track does not page.
    dragTo(0);
    event->accept();
}

void HorizontalOverflowIndicator::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    dragTo(event->position().x() - m_pressX);
    event->accept();
}

void HorizontalOverflowIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        m_dragStartOffsetX.reset();
    }
    event->accept();
}

void HorizontalOverflowIndicator::dragTo(double translationX)
{
    // Taken from the first call of a drag only, so metrics updated by the scroll a drag causes do
    // not add the translation twice.
    if (!m_dragStartOffsetX)
        m_dragStartOffsetX = m_metrics.offsetX;
    const double wanted =
        HorizontalScrollGeometry::dragOffset(m_metrics, *m_dragStartOffsetX, translationX, thumb().travel);
    if (m_onScrollRequested)
        m_onScrollRequested(wanted);
}
