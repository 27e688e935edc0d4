/*
 * Hosts one content widget in a horizontal-only scroll area, sizes it to the width `documentWidth`
 * derives from the viewport and the content's preferred width, and decides per wheel gesture
 * whether to scroll it sideways or pass the gesture to the nearest enclosing scroll area.
 * `relayout` runs on construction, on resize and on the content's layout requests. It places the
 * content, the trailing fade, the overflow indicator and the thin scroller, then calls `publish`.
 * `publish` measures content width, viewport width and offset, emits signals only on change, and
 * restacks the overlays. Indicator drags and outside callers scroll through numbered requests, so
 * each request is applied once.
 */
#include "components/WheelForwardingHorizontalScrollView.h"

#include "components/HorizontalOverflowIndicator.h"
#include "components/ScrollKeys.h"
#include "components/ThinScroller.h"
#include "theme/AppPalette.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

// The trailing fade: the card colour from clear to 0.78 opacity over 28 points. It ignores the pointer.
class HorizontalOverflowFade final : public QWidget
{
public:
    // Paints only a gradient over whatever lies beneath, takes no clicks or wheel events so they
    // reach the content under it, and never takes focus.
    explicit HorizontalOverflowFade(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The gradient runs horizontally across the widget's own width, so the opacity rises from
        // left to right within the fade's strip.
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, AppPalette::card().resolve(this, 0));
        gradient.setColorAt(
            1, AppPalette::card().resolve(this, WheelForwardingHorizontalScrollView::fadeOpacity));
        p.fillRect(rect(), gradient);
    }
};

using namespace HorizontalScrollGeometry;

WheelForwardingHorizontalScrollView::WheelForwardingHorizontalScrollView(QWidget* content,
                                                                         bool autohidesHorizontalScroller,
                                                                         bool showsOverflowFade,
                                                                         bool showsOverflowIndicator,
                                                                         QWidget* parent)
    : QScrollArea(parent), m_autohide(autohidesHorizontalScroller), m_allowsFade(showsOverflowFade),
      m_allowsIndicator(showsOverflowIndicator)
{
    setFrameShape(QFrame::NoFrame);
    // The content is not resized by QScrollArea; `relayout` sets its geometry itself and would
    // otherwise be overridden.
    setWidgetResizable(false);
    // A fixed vertical policy makes parent layouts give exactly the `sizeHint` height, which is
    // the content's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setEnabled(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);

    // The thin overlay scroller stands in for the scroll bar; it is shown only when `relayout`
    // finds the content wider than the viewport.
    m_scroller = ThinScroller::overlay(this, Qt::Horizontal);
    m_scroller->setAutoHide(m_autohide);
    m_fade = new HorizontalOverflowFade(this);
    m_fade->hide();
    // Indicator drags go through `requestScroll`, so each drag position becomes a new numbered
    // request.
    m_indicator = new HorizontalOverflowIndicator([this](double x) { requestScroll(x); }, this);
    m_indicator->hide();

    if (content) {
        setWidget(content);                    // QScrollArea filters its events through this object
        content->setAutoFillBackground(false); // setWidget turned it on; the owner's fill shows through
    }
    // Every change of offset, from any source, republishes the metrics and overlay visibility.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &WheelForwardingHorizontalScrollView::publish);
    // Lays out once now so overlays, metrics and the signals' first values exist before the view
    // is shown.
    relayout();
}

QSize WheelForwardingHorizontalScrollView::fittingSize() const
{
    QWidget* w = widget();
    if (!w)
        return QSize(0, 0);
    // Takes the larger of the hint and the minimum hint and floors at zero, so an invalid hint of
    // (-1, -1) yields (0, 0).
    return w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(QSize(0, 0));
}

QSize WheelForwardingHorizontalScrollView::sizeHint() const
{
    // Offered no width, the view is as wide as its content; it is always as tall as its content.
    return fittingSize();
}

QSize WheelForwardingHorizontalScrollView::minimumSizeHint() const
{
    // A zero minimum width lets the view shrink below its content and scroll; the height never
    // shrinks.
    return QSize(0, fittingSize().height());
}

void WheelForwardingHorizontalScrollView::relayout()
{
    // Moving the content and overlays can lead back here; the flag stops a nested call from laying
    // out again mid-layout.
    if (m_inLayout)
        return;
    m_inLayout = true;
    const QSize fitting = fittingSize();
    const QRect bounds = viewport()->rect();
    const double docWidth = documentWidth(bounds.width(), fitting.width());
    m_hasScroller = HorizontalScrollGeometry::hasHorizontalScroller(fitting.width(), bounds.width());
    m_scroller->setVisible(m_hasScroller);
    m_scroller->setAutoHide(m_autohide);
    // The content keeps its current x, which scrolling moved, and takes the viewport's full
    // height.
    if (QWidget* w = widget())
        w->setGeometry(w->x(), 0, int(docWidth), bounds.height());

    // The fade is pinned to the right edge: a view 400 wide puts it at x 372, 28 wide, full
    // height.
    m_fade->setGeometry(width() - fadeWidth, 0, fadeWidth, height());
    // The strip is inset 8 from each side and 4 from the bottom; `qMax` keeps its width at zero
    // when the view is narrower than 16.
    m_indicator->setGeometry(8, height() - 4 - HorizontalOverflowIndicator::stripHeight,
                             qMax(0, width() - 16), HorizontalOverflowIndicator::stripHeight);
    m_inLayout = false;
    // Published after the geometry is set, so the metrics describe the new widths.
    publish();
}

void WheelForwardingHorizontalScrollView::publish()
{
    // With no content the content width is 0, which `showsTrailingOverflow` receives like any
    // other width.
    const double contentWidth = widget() ? widget()->width() : 0;
    const HorizontalScrollMetrics metrics{contentWidth, double(viewport()->width()),
                                          double(horizontalScrollBar()->value())};
    const bool shows = HorizontalScrollGeometry::showsTrailingOverflow(
        metrics.contentWidth, metrics.viewportWidth, metrics.offsetX);
    // Only changes are published.
    if (shows != m_showsTrailingOverflow) {
        m_showsTrailingOverflow = shows;
        Q_EMIT showsTrailingOverflowChanged(shows);
    }
    // Metrics are compared as a whole, so a change in any of the three values emits once.
    if (metrics != m_metrics) {
        m_metrics = metrics;
        Q_EMIT scrollMetricsChanged(metrics);
    }
    // The indicator gets the metrics even when unchanged, so it is kept in step with every
    // publish.
    m_indicator->setMetrics(m_metrics);
    m_fade->setVisible(isFadeShown());
    m_indicator->setVisible(isIndicatorShown());
    // Raising in this order leaves the scroller on top, then the indicator, then the fade, all
    // above the viewport and its content.
    m_fade->raise();
    m_indicator->raise();
    m_scroller->raise();
}

bool WheelForwardingHorizontalScrollView::isFadeShown() const
{
    // The fade needs both the owner's permission from construction and content lying beyond the
    // trailing edge.
    return m_allowsFade && m_showsTrailingOverflow;
}

bool WheelForwardingHorizontalScrollView::isIndicatorShown() const
{
    return HorizontalScrollGeometry::showsOverflowIndicator(m_allowsIndicator, m_metrics);
}

void WheelForwardingHorizontalScrollView::applyScrollRequest(const HorizontalScrollRequest& request)
{
    // Each request is applied once; the initial one (id 0) never is.
    if (request.id == m_lastAppliedRequestID)
        return;
    // The id is recorded before scrolling, so a request repeated during the scroll's own signals
    // is skipped.
    m_lastAppliedRequestID = request.id;
    const double contentWidth = widget() ? widget()->width() : 0;
    // The offset is clamped against the current widths and rounded to whole pixels: 12.5 becomes
    // 13.
    const double x = clampedOffset(request.offsetX, contentWidth, viewport()->width());
    horizontalScrollBar()->setValue(int(std::lround(x)));
    // `setValue` already republishes when the value changed; this call covers a request that
    // leaves the value as it was.
    publish();
}

void WheelForwardingHorizontalScrollView::requestScroll(double offsetX)
{
    // Each new request takes the next id, so a drag to the same offset twice is still applied
    // twice.
    m_request = HorizontalScrollRequest{m_request.id + 1, offsetX};
    applyScrollRequest(m_request);
}

bool WheelForwardingHorizontalScrollView::handleWheel(QWheelEvent* event)
{
    // A trackpad's pixel delta is preferred; without one the wheel's angle delta is used, in
    // eighths of a degree.
    const bool pixels = !event->pixelDelta().isNull();
    const QPointF delta = pixels ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta());
    if (route(delta.x(), delta.y()) == WheelRoute::forwardToParent) {
        // Hand the gesture to the nearest enclosing scroll area, so the page scrolls and this block
        // does not; with none, let it travel up the usual way.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            // The first QAbstractScrollArea found going up is the target, however deep this view
            // sits.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
                QWidget* target = area->viewport();
                // The copied event keeps every field of the original but its position, which is
                // remapped into the target viewport's coordinates.
                const QPointF local = target->mapFromGlobal(event->globalPosition());
                QWheelEvent forwarded(local, event->globalPosition(), event->pixelDelta(),
                                      event->angleDelta(), event->buttons(), event->modifiers(),
                                      event->phase(), event->inverted(), event->source(),
                                      event->pointingDevice());
                // Sent synchronously, so the outer area scrolls before this handler returns.
                QCoreApplication::sendEvent(target, &forwarded);
                event->accept();
                return true;
            }
        }
        // Ignored, the event continues to the parent widget in the ordinary way.
        event->ignore();
        return false;
    }
    // Scroll the block by the horizontal part alone.
    double dx = delta.x();
    if (!pixels)
        dx = dx / 120.0 * QApplication::wheelScrollLines() * horizontalScrollBar()->singleStep();
    QScrollBar* bar = horizontalScrollBar();
    // The delta is subtracted from the offset, and QScrollBar clamps the result to its range.
    bar->setValue(bar->value() - int(std::lround(dx)));
    event->accept();
    return true;
}

bool WheelForwardingHorizontalScrollView::viewportEvent(QEvent* event)
{
    // Wheel events never reach QScrollArea's own handling, which would scroll by both axes.
    if (event->type() == QEvent::Wheel)
        return handleWheel(static_cast<QWheelEvent*>(event));
    return QScrollArea::viewportEvent(event);
}

bool WheelForwardingHorizontalScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The base filter runs first so QScrollArea's own handling of the content's events is kept.
    const bool result = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        // A content layout request may change its size hints, so parent layouts are told to ask
        // again before the content is relaid out.
        updateGeometry();
        relayout();
    }
    return result;
}

void WheelForwardingHorizontalScrollView::keyPressEvent(QKeyEvent* event)
{
    // Only sideways keys belong to this strip; the rest scroll the page around it.
    if (ScrollKeys::movesVertically(event->key())) {
        // Ignored vertical keys propagate to the parent, which scrolls the page.
        event->ignore();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

void WheelForwardingHorizontalScrollView::resizeEvent(QResizeEvent* event)
{
    // The base call runs first so the viewport has its new size when `relayout` reads it.
    QScrollArea::resizeEvent(event);
    relayout();
}

void WheelForwardingHorizontalScrollView::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // Any scroll, by bar, key or wheel, ends here, so the offset in the metrics stays current.
    publish();
}
