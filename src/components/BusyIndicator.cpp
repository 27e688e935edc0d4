/*
 * A faint full ring with a 100° arc drawn over it. A 50 ms timer turns the arc by 30° each tick
 * and repaints. The timer starts on show unless motion is reduced, and stops on hide or when
 * motion becomes reduced.
 */
#include "components/BusyIndicator.h"

#include "theme/AppPalette.h"

#include <QPainter>
#include <QTimer>

BusyIndicator::BusyIndicator(int diameter, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Working"));
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30° make one full turn every 600 ms, and the modulo keeps the angle
        // within 0 to 330.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    // The timer restarts only while the widget is shown, so a hidden indicator stays still until
    // its next showEvent.
    if (reduceMotion)
        m_timer->stop();
    else if (isVisible())
        m_timer->start();
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_reduceMotion)
        m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is never thinner than 1.5 px, and the box is inset by the pen width so the stroke
    // stays inside the widget.
    const qreal pen = std::max(1.5, m_diameter / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(AppPalette::border().resolve(this), pen));
    p.drawEllipse(box);
    QPen arc(AppPalette::mutedForeground().resolve(this), pen);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so the arc
    // starts at twelve o'clock less the angle and the negative span runs 100° clockwise.
    p.drawArc(box, (90 - m_angle) * 16, -100 * 16);
}
