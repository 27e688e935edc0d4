/*
 * Wires a QScrollArea to a SubtleScrollModel and draws the model's thin indicator as an overlay
 * child. Changes to the vertical bar's range or value, to the view's or the content's size, and
 * each scroll all lead to measure(), which reports the viewport height, content height and bar
 * value as one triple. The model's signals then call refreshIndicator, which re-fits the overlay
 * and gives it a target rect and opacity. Only metric changes animate the geometry, and only flips
 * of the scrolling state animate the opacity; hover changes jump. Hover comes from the view's own
 * enter and leave events.
 */
#include "components/SubtleScrollView.h"

#include "components/ThinScroller.h"
#include "theme/AppPalette.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVariantAnimation>

// The thin vertical indicator: a 2-point capsule 2 points in from the trailing edge. It ignores the
// pointer. Size and position ease out over 0.14 seconds; opacity over 0.16 seconds when the
// scrolling state flips. Both jump when motion is reduced.
class SubtleScrollIndicator final : public QWidget
{
public:
    explicit SubtleScrollIndicator(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        m_geometry.setEasingCurve(QEasingCurve::OutCubic);
        m_geometry.setDuration(140);
        m_opacity.setEasingCurve(QEasingCurve::OutCubic);
        m_opacity.setDuration(160);
        // Each animation frame writes the drawn value and repaints; m_rect and m_alpha are what
        // paintEvent draws, while the animations only carry the values in flight.
        QObject::connect(&m_geometry, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_rect = v.toRectF();
            update();
        });
        QObject::connect(&m_opacity, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_alpha = v.toDouble();
            update();
        });
    }

    void setTarget(const QRectF& rect, double opacity, bool animateGeometry, bool animateOpacity)
    {
        // An empty current rect, as before the first thumb, jumps to the target instead of growing
        // out of nothing.
        if (animateGeometry && !m_rect.isEmpty() && rect != m_rect) {
            m_geometry.stop();
            m_geometry.setStartValue(m_rect);
            m_geometry.setEndValue(rect);
            m_geometry.start();
        } else if (m_geometry.state() != QAbstractAnimation::Running ||
                   m_geometry.endValue().toRectF() != rect) {
            m_geometry.stop();
            m_rect = rect;
        }
        // The same rule for opacity: a metrics refresh during a fade keeps the fade going when the
        // target opacity is unchanged.
        if (animateOpacity && opacity != m_alpha) {
            m_opacity.stop();
            m_opacity.setStartValue(m_alpha);
            m_opacity.setEndValue(opacity);
            m_opacity.start();
        } else if (m_opacity.state() != QAbstractAnimation::Running ||
                   m_opacity.endValue().toDouble() != opacity) {
            m_opacity.stop();
            m_alpha = opacity;
        }
        update();
    }

    QRectF drawnRect() const { return m_rect; }
    double drawnOpacity() const { return m_alpha; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Nothing is drawn at zero opacity or without a thumb; the widget covers the whole view,
        // so the content shows through untouched.
        if (m_alpha <= 0 || m_rect.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);
        // Scales the palette colour's own alpha: at opacity 0.42, a colour with alpha 0.5 paints
        // at 0.21.
        c.setAlphaF(float(c.alphaF() * m_alpha));
        QPainterPath path;
        // A radius of half the width makes the 2-point-wide rect a capsule.
        path.addRoundedRect(m_rect, m_rect.width() / 2, m_rect.width() / 2);
        p.fillPath(path, c);
    }

private:
    QRectF m_rect;
    double m_alpha = 0;
    QVariantAnimation m_geometry;
    QVariantAnimation m_opacity;
};

SubtleScrollView::SubtleScrollView(Qt::Orientations axes, SubtleScrollIndicatorStyle indicatorStyle,
                                   std::function<void(bool)> onNearBottomChange, QWidget* parent,
                                   Clock& clock)
    : QScrollArea(parent), m_axes(axes), m_style(indicatorStyle), m_model(clock)
{
    m_model.setNearBottomCallback(std::move(onNearBottomChange));
    setFrameShape(QFrame::NoFrame);
    // The area resizes the content itself; each such resize reaches measure() through eventFilter.
    setWidgetResizable(true);
    setAttribute(Qt::WA_Hover);
    // No fill, so the owner's background shows through, as for the content in setContent.
    viewport()->setAutoFillBackground(false);

    const bool vertical = axes.testFlag(Qt::Vertical);
    const bool horizontal = axes.testFlag(Qt::Horizontal);
    // The platform's bars never take room: the area scrolls through its hidden bars, and the
    // indicators, when any, are laid over the content.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!vertical)
        verticalScrollBar()->setEnabled(false);
    if (!horizontal)
        horizontalScrollBar()->setEnabled(false);
    // The native style lays ThinScroller overlays over the viewport for the axes asked for. The
    // thin indicator is still made, but isIndicatorVisible is false for any style but custom, so
    // it paints nothing.
    if (indicatorStyle == SubtleScrollIndicatorStyle::native) {
        if (vertical)
            ThinScroller::overlay(this, Qt::Vertical);
        if (horizontal)
            ThinScroller::overlay(this, Qt::Horizontal);
    }

    m_indicator = new SubtleScrollIndicator(this);
    // Raised above the viewport, and any overlay made just before, so that its painting lies over
    // the content.
    m_indicator->raise();

    // Only the vertical bar is followed, because the model measures height alone.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &SubtleScrollView::measure);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SubtleScrollView::measure);
    connect(&m_model, &SubtleScrollModel::metricsChanged, this, [this] { refreshIndicator(true, false); });
    connect(&m_model, &SubtleScrollModel::scrollingChanged, this, [this] { refreshIndicator(false, true); });
    connect(&m_model, &SubtleScrollModel::hoveringChanged, this, [this] { refreshIndicator(false, false); });
}

SubtleScrollView::~SubtleScrollView() = default;

void SubtleScrollView::setContent(QWidget* content)
{
    // QScrollArea already filters the content's events through this object (see eventFilter).
    setWidget(content);
    if (content)
        content->setAutoFillBackground(false); // setWidget turned it on; the owner's fill shows through
    m_indicator->raise();
    // Measures the new content at once rather than waiting for its first resize.
    measure();
}

void SubtleScrollView::setPaneResizing(bool resizing)
{
    // Nothing is re-measured when the drag ends; the next report is handled as usual.
    m_model.setPaneResizing(resizing);
}

void SubtleScrollView::setReduceMotion(bool reduceMotion)
{
    // Read on the next refresh; an animation already running plays out.
    m_reduceMotion = reduceMotion;
}

void SubtleScrollView::measure()
{
    // With no content the height is 0, which leaves the model near the bottom and the indicator
    // hidden for any viewport.
    const double content = widget() ? widget()->height() : 0;
    // The bar's value is the offset in pixels, and it is reported as a whole triple with no jitter
    // threshold.
    m_model.reportGeometry(viewport()->height(), content, verticalScrollBar()->value());
}

bool SubtleScrollView::isIndicatorVisible() const
{
    return SubtleScrollModel::indicatorVisible(m_style, m_axes.testFlag(Qt::Vertical), m_model.metrics(),
                                               m_model.isHovering(), m_model.isScrolling());
}

QRectF SubtleScrollView::indicatorTargetRect() const
{
    const auto thumb = SubtleScrollModel::thumbGeometry(m_model.metrics());
    const QRect vp = viewport()->geometry();
    // Right edge less a 2-point inset and the 2-point width: for a viewport spanning x 0 to 399, x
    // = 399 + 1 - 2 - 2 = 396, so the capsule covers 396 to 398 and leaves 2 points free. thumb.y
    // counts from the viewport's top.
    return QRectF(vp.right() + 1 - 2 - 2, vp.top() + thumb.y, 2, thumb.height);
}

void SubtleScrollView::refreshIndicator(bool metricsMoved, bool scrollingMoved)
{
    // The overlay covers the whole view, so its coordinates match indicatorTargetRect's, which are
    // the view's.
    m_indicator->setGeometry(rect());
    const double opacity = isIndicatorVisible() ? SubtleScrollModel::indicatorOpacity(m_model.isHovering(),
                                                                                      m_model.isScrolling())
                                                : 0;
    // Reduced motion turns both animations off, and the target is set at once.
    m_indicator->setTarget(indicatorTargetRect(), opacity, metricsMoved && !m_reduceMotion,
                           scrollingMoved && !m_reduceMotion);
}

bool SubtleScrollView::event(QEvent* event)
{
    // Hover events and plain enter and leave events both count; setHovering ignores repeats, so a
    // pair of them signals once.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::Enter:
        m_model.setHovering(true);
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_model.setHovering(false);
        break;
    default:
        break;
    }
    return QScrollArea::event(event);
}

bool SubtleScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the content's resizes are measured; QScrollArea's own filter still runs afterwards for
    // the same event.
    if (watched == widget() && event->type() == QEvent::Resize)
        measure();
    return QScrollArea::eventFilter(watched, event);
}

void SubtleScrollView::resizeEvent(QResizeEvent* event)
{
    // The base lays out the viewport first, so measure() reads the new viewport height.
    QScrollArea::resizeEvent(event);
    m_indicator->setGeometry(rect());
    measure();
}

void SubtleScrollView::hideEvent(QHideEvent* event)
{
    // While hidden, the scrolling state is not ended by the timer; it keeps its value until the
    // next movement restarts the check.
    m_model.cancelIdle();
    QScrollArea::hideEvent(event);
}

void SubtleScrollView::scrollContentsBy(int dx, int dy)
{
    // valueChanged has usually measured already; this second report repeats the same triple, which
    // the model ignores.
    QScrollArea::scrollContentsBy(dx, dy);
    measure();
}
