/*
 * Paints a line of muted text and, unless reduce motion is on, a soft bright band clipped to the
 * glyphs. The band's position is a pure function of the wall clock, computed through phase() and
 * band(), so separate shimmers stay in step. While shown, the widget is attached to a
 * ShimmerTimeline that repaints it every frame; it detaches when hidden or destroyed.
 */
#include "transcript/ShimmerText.h"

#include "theme/AppPalette.h"
#include "theme/MotionPreference.h"
#include "transcript/ShimmerTimeline.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// 00:00 UTC on 1 January 2001 in Unix milliseconds.
constexpr qint64 referenceEpochMs = 978307200000LL;

} // namespace

// The centre runs from −S to +S over one cycle. For text 100 pixels wide, the width is 80 and S is
// 180: phase 0 puts the centre at −180, phase 0.5 at the text's centre, and phase 0.75 at +90. The
// band clears the text once the centre is more than 0.9 W away, so part of every cycle shows no
// band.
ShimmerText::Band ShimmerText::band(double textWidth, double phase)
{
    Band b;
    b.width = std::max(28.0, 0.8 * textWidth);
    b.sweep = std::max(72.0, 1.8 * textWidth);
    b.offset = phase * 2.0 * b.sweep - b.sweep;
    return b;
}

// fmod keeps the sign of the elapsed time, so clocks before the reference give a negative value,
// which adding 1 wraps into [0, 1). A result that rounds up to exactly 1 becomes 0. Example: a
// duration of 2.5 seconds and 6 seconds elapsed give fmod 1, so phase 0.4.
double ShimmerText::phase(qint64 wallMs, double durationSeconds)
{
    if (durationSeconds <= 0)
        return 0;
    const double seconds = double(wallMs - referenceEpochMs) / 1000.0;
    double p = std::fmod(seconds, durationSeconds) / durationSeconds;
    if (p < 0)
        p += 1.0;
    return p >= 1.0 ? 0.0 : p;
}

ShimmerText::ShimmerText(const QString& text, const QFont& font, double durationSeconds, QWidget* parent,
                         ShimmerTimeline* timeline)
    : QWidget(parent), m_text(text), m_duration(durationSeconds),
      m_timeline(timeline ? timeline : &ShimmerTimeline::shared())
{
    setFont(font);
    // The text ignores the mouse, so clicks and hovers reach the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    // A change of the reduce-motion preference repaints at once, so the band appears or disappears
    // without waiting for a frame.
    connect(&m_timeline->motion(), &MotionPreference::reduceMotionChanged, this,
            qOverload<>(&QWidget::update));
}

ShimmerText::~ShimmerText()
{
    m_timeline->detach(this);
}

void ShimmerText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint follows the text's width, so the layout must ask for it again.
    updateGeometry();
    update();
}

bool ShimmerText::showsHighlight() const
{
    return !m_timeline->reduceMotion();
}

QSize ShimmerText::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_text), fm.height());
}

void ShimmerText::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timeline->attach(this);
}

void ShimmerText::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timeline->detach(this);
}

void ShimmerText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    // Centres the line vertically when the widget is taller than the font.
    const QPointF baseline(0, (height() - fm.height()) / 2.0 + fm.ascent());
    p.setFont(font());
    p.setPen(AppPalette::mutedForeground().resolve(this, 0.88));
    p.drawText(baseline, m_text);
    if (!showsHighlight())
        return;

    const double w = fm.horizontalAdvance(m_text);
    const Band b = band(w, phase(m_timeline->nowMs(), m_duration));
    // The band's left edge is the text centre plus the offset, minus half the band's width. With W
    // = 100, offset 0 and width 80, the left edge is 10.
    const double left = w / 2.0 + b.offset - b.width / 2.0;
    if (left >= width() || left + b.width <= 0)
        return; // the band is outside the glyphs

    // The band is masked by the glyphs: drawn into a layer that holds only the text.
    const qreal dpr = devicePixelRatioF();
    // The layer is sized in device pixels so the band stays sharp on high-density screens.
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::TextAntialiasing);
        lp.setFont(font());
        lp.setPen(Qt::black);
        lp.drawText(baseline, m_text);
        // SourceIn keeps the gradient only where the glyphs left alpha. The black pen therefore
        // supplies shape only, never colour.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor bright = AppPalette::foreground().resolve(this, 0.95);
        QColor clear = bright;
        clear.setAlphaF(0);
        // The gradient is clear at both edges and bright at its middle, giving a soft band that
        // fades out on each side.
        QLinearGradient g(left, 0, left + b.width, 0);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, bright);
        g.setColorAt(1, clear);
        lp.fillRect(QRectF(0, 0, width(), height()), g);
    }
    p.drawImage(QPointF(0, 0), layer);
}
