/*
 * A horizontal QSlider in milliseconds that paints its own rounded track, the filled part up to
 * sliderPosition, and a round knob. trackRect serves both painting and valueAt, so a pressed spot
 * and the drawn knob agree. Mouse handling replaces QSlider's: a press marks the slider down and
 * jumps to the pressed value, moves follow the pointer, and the release takes the last spot and
 * ends the drag. Keys and the page and single steps keep QSlider's behaviour.
 */
#include "preview/media/MediaPositionSlider.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr qreal trackHeight = 4;
constexpr qreal knobDiameter = 12;

} // namespace

MediaPositionSlider::MediaPositionSlider(MediaControlTone tone, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_tone(tone)
{
    // Tab focus only, so a click does not take the keys from the player view.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Position"));
    // A page step of 5 s and a single step of 1 s, in the slider's millisecond units.
    setPageStep(5000);
    setSingleStep(1000);
    setCursor(Qt::PointingHandCursor);
}

QSize MediaPositionSlider::sizeHint() const
{
    return QSize(200, 20);
}

QSize MediaPositionSlider::minimumSizeHint() const
{
    return QSize(40, 20);
}

QRectF MediaPositionSlider::trackRect() const
{
    // The knob's centre runs from one end of the track to the other, so the track leaves it room.
    const qreal inset = knobDiameter / 2;
    // Worked: a 200-pixel widget gives a track from x 6, 188 wide. The floor of 1 keeps valueAt
    // from dividing by zero in a very narrow widget.
    return QRectF(inset, (height() - trackHeight) / 2, qMax<qreal>(1, width() - 2 * inset), trackHeight);
}

int MediaPositionSlider::valueAt(int x) const
{
    const QRectF track = trackRect();
    // Worked: with that track and a 0..60000 range, x 100 gives (100 − 6) / 188 = 0.5, which is
    // 30000. Points past either end clamp to the range's ends.
    const qreal fraction = qBound<qreal>(0, (x - track.left()) / track.width(), 1);
    // The span is taken as qint64 so that a range near INT_MAX cannot overflow int.
    return minimum() + int(qRound64(fraction * (qint64(maximum()) - minimum())));
}

void MediaPositionSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool onVideo = m_tone == MediaControlTone::video;
    QColor rest = AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this);
    rest.setAlphaF(rest.alphaF() * 0.6f);
    // Over a video the rest of the track is a fixed faint white, in place of the palette's
    // tertiary foreground at 60% of its alpha.
    if (onVideo)
        rest = QColor(255, 255, 255, 70);
    const QColor filled = onVideo ? QColor(255, 255, 255, 230) : AppPalette::foreground().resolve(this);

    const QRectF track = trackRect();
    painter.setBrush(rest);
    painter.drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    const qint64 span = qint64(maximum()) - minimum();
    // An empty range, as before a duration is known, puts the knob at the start rather than
    // dividing by zero.
    const qreal fraction = span > 0 ? qreal(sliderPosition() - minimum()) / span : 0;
    const qreal x = track.left() + fraction * track.width();
    painter.setBrush(filled);
    painter.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), track.height()),
                            trackHeight / 2, trackHeight / 2);
    painter.drawEllipse(QPointF(x, track.center().y()), knobDiameter / 2, knobDiameter / 2);
    FocusRing::paintIfShown(painter, QRectF(rect()), height() / 2.0, this);
}

void MediaPositionSlider::mousePressEvent(QMouseEvent* event)
{
    // Other buttons, and presses on an empty range, are ignored and go on to the parent; no drag
    // begins.
    if (event->button() != Qt::LeftButton || maximum() <= minimum()) {
        event->ignore();
        return;
    }
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().toPoint().x()));
    event->accept();
}

void MediaPositionSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    setSliderPosition(valueAt(event->position().toPoint().x()));
    event->accept();
}

void MediaPositionSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isSliderDown()) {
        event->ignore();
        return;
    }
    // The last pointer spot is applied while still down, so it counts as part of the drag before
    // the slider is let go.
    setSliderPosition(valueAt(event->position().toPoint().x()));
    setSliderDown(false);
    event->accept();
}
