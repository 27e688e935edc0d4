/*
 * A fixed-size button that paints one icon symbol turned to its closed or open angle, with an
 * accessible name that follows its expanded state.
 */
#include "transcript/tools/DisclosureChevron.h"

#include "components/ButtonKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QPainter>

DisclosureChevron::DisclosureChevron(const QString& symbol, qreal fontSize, double closedAngle,
                                     double openAngle, QSize frame, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_fontSize(fontSize), m_closedAngle(closedAngle),
      m_openAngle(openAngle), m_frame(frame)
{
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(frame);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Show details"));
}

void DisclosureChevron::setExpanded(bool expanded)
{
    // A no-op when unchanged, so repeated calls neither reset the name nor repaint.
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    setAccessibleName(expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
    update();
}

void DisclosureChevron::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rotating about the widget's centre, with the symbol box centred on the origin, turns the
    // icon in place.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle());
    const int box = IconRegistry::symbolBoxSize(m_fontSize);
    IconRegistry::paint(p, QRectF(-box / 2.0, -box / 2.0, box, box), m_symbol, m_fontSize, QFont::DemiBold,
                        AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, this));
    // The focus ring is drawn unrotated, around the whole widget.
    p.resetTransform();
    FocusRing::paintIfShown(p, QRectF(rect()), 4, this);
}

void DisclosureChevron::keyPressEvent(QKeyEvent* event)
{
    // Keys that pressOnReturn leaves unhandled go to the base button.
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
