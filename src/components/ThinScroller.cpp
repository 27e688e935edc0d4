/*
 * A thin overlay scroll bar that mirrors a scroll area's own bar, which it turns off. attach
 * copies that bar's range, steps and value into this one on every change, and writes this one's
 * value back only for changes that did not come from that copy, as m_syncing marks. The scroller
 * lies over the viewport's trailing edge and is re-placed on resizes, moves and relayouts of the
 * area and viewport. It paints only a knob, and only while revealed: always with auto-hide off,
 * otherwise while hovered, dragged or within revealMs of a scroll. Knob drags and track clicks are
 * handled here.
 */
#include "components/ThinScroller.h"

#include "theme/AppPalette.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

ThinScroller::ThinScroller(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    // No focus, so keys keep going to the content; not opaque, since everything but the knob shows
    // the content beneath.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // When this single-shot timer runs out, the knob hides unless it is hovered or dragged.
    m_revealTimer.setSingleShot(true);
    connect(&m_revealTimer, &QTimer::timeout, this, [this] {
        m_recentlyScrolled = false;
        update();
    });
}

ThinScroller* ThinScroller::overlay(QAbstractScrollArea* area, Qt::Orientation orientation)
{
    // A child of the area, not of the viewport, so it is not scrolled with the content; the area
    // owns it.
    auto* scroller = new ThinScroller(orientation, area);
    scroller->attach(area);
    return scroller;
}

void ThinScroller::attach(QAbstractScrollArea* area)
{
    m_area = area;
    const bool vertical = orientation() == Qt::Vertical;
    m_source = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
    if (vertical)
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_source, &QScrollBar::rangeChanged, this, &ThinScroller::syncFromSource);
    // A value change reveals the knob but a range change does not, so a growing text keeps the
    // knob hidden while nothing scrolls.
    connect(m_source, &QScrollBar::valueChanged, this, [this] {
        syncFromSource();
        reveal();
    });
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        // Only changes made here, by a drag or a track click, reach the source.
        if (!m_syncing && m_source)
            m_source->setValue(value);
    });
    // The viewport's geometry can change without the area's changing, so both are watched.
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    syncFromSource();
    placeOverViewport();
    show();
    raise();
}

bool ThinScroller::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: an area being deleted still sends events through here (from its QWidget
    // destructor), when it is no scroll area any more and must not be looked at as one.
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::LayoutRequest:
        if (m_area && (watched == m_area || watched == m_area->viewport())) {
            placeOverViewport();
            // The area sets the page step after the range; pick it up once the relayout is done.
            QMetaObject::invokeMethod(this, &ThinScroller::syncFromSource, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QScrollBar::eventFilter(watched, event);
}

void ThinScroller::syncFromSource()
{
    if (!m_source)
        return;
    // setRange can clamp the value and emit valueChanged; m_syncing keeps that, and the setValue
    // below, from being written back to the source.
    m_syncing = true;
    setRange(m_source->minimum(), m_source->maximum());
    setPageStep(m_source->pageStep());
    setSingleStep(m_source->singleStep());
    setValue(m_source->value());
    m_syncing = false;
    updateKnob();
}

// The scroller lies over the content: a repaint of it repaints what is beneath, so a knob that is not
// drawn, before or after, asks for none (a growing text changes the range many times a second).
void ThinScroller::updateKnob()
{
    if (m_knobDrawn || isRevealed())
        update();
}

void ThinScroller::placeOverViewport()
{
    if (!m_area)
        return;
    const QRect vp = m_area->viewport()->geometry();
    if (orientation() == Qt::Vertical)
        setGeometry(vp.right() + 1 - thickness, vp.top(), thickness, vp.height());
    else
        setGeometry(vp.left(), vp.bottom() + 1 - thickness, vp.width(), thickness);
    raise();
}

void ThinScroller::setAutoHide(bool autoHide)
{
    m_autoHide = autoHide;
    // Repaints because isRevealed depends on this flag.
    update();
}

bool ThinScroller::isRevealed() const
{
    // With nothing to scroll there is no knob, even when auto-hide is off.
    if (maximum() <= minimum())
        return false;
    return !m_autoHide || m_hovered || m_dragging || m_recentlyScrolled;
}

void ThinScroller::reveal()
{
    m_recentlyScrolled = true;
    // Restarted on each scroll, so the knob stays up until revealMs after the last one.
    m_revealTimer.start(revealMs);
    update();
}

void ThinScroller::sliderChange(SliderChange)
{
    // The base class's only work here is a repaint, asked for on every change.
    updateKnob();
}

QSize ThinScroller::sizeHint() const
{
    // Room for two minimum knobs along the track; across it, exactly the thickness.
    return orientation() == Qt::Vertical ? QSize(thickness, 2 * minimumKnobLength)
                                         : QSize(2 * minimumKnobLength, thickness);
}

QSize ThinScroller::minimumSizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(thickness, minimumKnobLength)
                                         : QSize(minimumKnobLength, thickness);
}

QRectF ThinScroller::knobRect() const
{
    const int range = maximum() - minimum();
    if (range <= 0)
        return {};
    const bool vertical = orientation() == Qt::Vertical;
    const double track = vertical ? height() : width();
    // Track 400, page 100 and range 300 give 400 * 100 / 400 = 100; a range of 100000 gives about
    // 0.4, which is raised to minimumKnobLength. The knob never outgrows the track.
    const double length =
        std::clamp(track * pageStep() / double(range + pageStep()), double(minimumKnobLength), track);
    // Spreads the value over the track left after the knob: value 150 of range 300 with a
    // 100-point knob starts at 150 / 300 * 300 = 150.
    const double start = (value() - minimum()) / double(range) * (track - length);
    // The knob stands 2 points off the outer edge and is 4 points thick.
    const double inset = 2;
    return vertical ? QRectF(inset, start, thickness - 2 * inset, length)
                    : QRectF(start, inset, length, thickness - 2 * inset);
}

int ThinScroller::valueForKnobStart(double knobStart) const
{
    const QRectF knob = knobRect();
    const bool vertical = orientation() == Qt::Vertical;
    const double track = vertical ? height() : width();
    const double travel = track - (vertical ? knob.height() : knob.width());
    // A knob that fills the track leaves no travel, and every start then maps to the minimum.
    if (travel <= 0)
        return minimum();
    // The inverse of knobRect's start: a start of 150 over a travel of 300 is 0.5, which gives
    // value 150 of range 300. Starts past either end clamp to the minimum or the maximum.
    const double fraction = std::clamp(knobStart / travel, 0.0, 1.0);
    return minimum() + int(std::lround(fraction * (maximum() - minimum())));
}

bool ThinScroller::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        // Hovering reveals the knob and deepens its colour; leaving lets it hide unless a scroll
        // or a drag still holds it.
        m_hovered = true;
        update();
        break;
    case QEvent::HoverLeave:
        m_hovered = false;
        update();
        break;
    default:
        break;
    }
    return QScrollBar::event(event);
}

void ThinScroller::paintEvent(QPaintEvent*)
{
    // No track, ever: only the knob, and only while revealed.
    m_knobDrawn = false;
    if (!isRevealed())
        return;
    const QRectF knob = knobRect();
    if (knob.isEmpty())
        return;
    // Recorded so that the next updateKnob still repaints once, to erase this knob after it stops
    // being revealed.
    m_knobDrawn = true;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(knob.width(), knob.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(knob, radius, radius);
    QColor color = AppPalette::foreground().resolve(this);
    color.setAlphaF((m_hovered || m_dragging) ? 0.55f : 0.4f);
    p.fillPath(path, color);
}

void ThinScroller::mousePressEvent(QMouseEvent* event)
{
    // An ignored press, from another button or with nothing to scroll, goes on to the parent.
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
        event->ignore();
        return;
    }
    const QRectF knob = knobRect();
    const bool vertical = orientation() == Qt::Vertical;
    const double pos = vertical ? event->position().y() : event->position().x();
    const double knobStart = vertical ? knob.top() : knob.left();
    const double knobEnd = vertical ? knob.bottom() : knob.right();
    if (pos >= knobStart && pos <= knobEnd) {
        m_dragging = true;
        // The grab offset within the knob is kept so the knob does not jump to put its start under
        // the pointer.
        m_dragOffset = pos - knobStart;
        setSliderDown(true);
    } else {
        // A click on the track pages towards it.
        triggerAction(pos < knobStart ? SliderPageStepSub : SliderPageStepAdd);
    }
    update();
    event->accept();
}

void ThinScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    const double pos = orientation() == Qt::Vertical ? event->position().y() : event->position().x();
    // setValue reaches the source through the link made in attach, and the source's valueChanged
    // then reveals the knob again.
    setValue(valueForKnobStart(pos - m_dragOffset));
    event->accept();
}

void ThinScroller::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);
        // The reveal timer starts at release, so the knob stays up for revealMs after a drag ends
        // even when the pointer has left.
        reveal();
    }
    // Accepted even without a drag, so the release does not go on to the parent.
    event->accept();
}
