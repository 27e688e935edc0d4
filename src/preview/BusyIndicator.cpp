/*
 * Draws a spinner: a faint full circle as the track and a quarter-circle arc on top, turned by a
 * timer that runs only while the widget is visible and reduced motion is off.
 */
#include "preview/BusyIndicator.h"

#include "theme/AppPalette.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(int side, QWidget* parent) : QWidget(parent), m_side(side), m_timer(new QTimer(this))
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Saving"));
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Each tick turns the arc 30 degrees, so twelve ticks of 50 ms make one turn in 600 ms;
        // the modulo keeps the angle in 0..330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    if (reduceMotion)
        m_timer->stop();
    else if (isVisible())
        m_timer->start();
}

QSize BusyIndicator::sizeHint() const
{
    return {m_side, m_side};
}

void BusyIndicator::showEvent(QShowEvent*)
{
    if (!m_reduceMotion)
        m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent*)
{
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by the pen width keeps the 1.5-wide stroke from being clipped at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen track(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this), 1.5);
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this), 1.5);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // QPainter measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, so
    // the negated angle moves the 90-degree arc clockwise.
    p.drawArc(r, -m_angle * 16, 90 * 16);
}
