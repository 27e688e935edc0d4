/*
 * Draws and moves a floating round button whose look and place both follow one reveal value from 0
 * to 1. setShown either sets reveal directly or animates it through the "reveal" property.
 * setReveal switches visibility, moves the button and repaints. place stores the anchor that
 * reposition offsets from by the remaining rise. At full reveal the face is cached in a pixmap
 * keyed by its colours and pixel density. While fading, it is painted directly at the fade's
 * opacity.
 */
#include "transcript/scroll/ScrollToBottomButton.h"

#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"

#include <QEvent>
#include <QPainter>

ScrollToBottomButton::ScrollToBottomButton(QWidget* parent) : HoverButton(parent), m_animation(this, "reveal")
{
    // Tab focus only: clicking does not move the focus to the button.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Scroll to latest"));
    setAccessibleName(QStringLiteral("Scroll to latest"));
    setAttribute(Qt::WA_NoSystemBackground);
    // The widget is translucent so the transcript shows through the shadow margin around the
    // circle.
    setAttribute(Qt::WA_TranslucentBackground);
    m_animation.setDuration(240);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    resize(sizeHint());
    // The button starts hidden at reveal 0, matching m_shown false.
    hide();
}

QSize ScrollToBottomButton::sizeHint() const
{
    return {diameter + 2 * margin, diameter + 2 * margin};
}

void ScrollToBottomButton::setShown(bool shown, bool animate)
{
    // A repeat request is skipped while its animation runs or once its end value is reached. A
    // repeat that finds reveal stopped midway goes on and finishes it.
    if (shown == m_shown &&
        (m_animation.state() == QAbstractAnimation::Running || m_reveal == (shown ? 1 : 0)))
        return;
    m_shown = shown;
    m_animation.stop();
    if (!animate) {
        setReveal(shown ? 1 : 0);
        return;
    }
    // The animation starts from the current reveal, so a reversal at 0.4 runs from 0.4 to 0
    // instead of jumping.
    m_animation.setStartValue(m_reveal);
    m_animation.setEndValue(shown ? 1.0 : 0.0);
    m_animation.start();
}

void ScrollToBottomButton::setReveal(qreal reveal)
{
    m_reveal = reveal;
    // The button is hidden only at exactly 0, so a fully faded button takes no clicks.
    setVisible(reveal > 0);
    reposition();
    update();
}

void ScrollToBottomButton::place(int centreX, int bottomY, int gap)
{
    m_anchor = QPoint(centreX, bottomY - gap);
    reposition();
}

void ScrollToBottomButton::reposition()
{
    // Example: reveal 0.5 gives a rise of 6, so the button sits 6 pixels below its place. At 0 it
    // is 12 below, and at 1 it is in place.
    const int rise = int(std::lround((1 - m_reveal) * riseDistance));
    // The top sits at anchor.y + 8 − 44 = anchor.y − 36, so the circle's bottom (36 = margin +
    // diameter) meets the anchor, not the shadow room.
    move(m_anchor.x() - width() / 2, m_anchor.y() + margin - height() + rise);
    // raise keeps the button above sibling widgets created after it.
    raise();
}

void ScrollToBottomButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF circle(margin, margin, diameter, diameter);
    if (m_reveal < 1) {
        // Fading: each part at the fade's opacity, as it always was.
        p.setOpacity(m_reveal);
        paintFace(p);
        p.setOpacity(1);
    } else {
        const qreal ratio = IconRegistry::paintedDensity(p);
        // The key holds the three colours the face uses plus the density times 1000 as an integer.
        // A theme, hover or screen change therefore repaints the cached face.
        const QList<QRgb> key = {AppPalette::popover().resolve(this).rgba(),
                                 AppPalette::border().resolve(this).rgba(),
                                 AppPalette::foreground(isHovered() ? AppPalette::ForegroundLevel::primary
                                                                    : AppPalette::ForegroundLevel::secondary,
                                                        this)
                                     .rgba(),
                                 QRgb(qRound(ratio * 1000))};
        if (m_face.isNull() || key != m_faceKey) {
            // The pixmap is sized in device pixels with its ratio set, so drawing it at (0, 0)
            // covers the widget's logical size sharply.
            m_face = QPixmap((QSizeF(size()) * ratio).toSize());
            m_face.setDevicePixelRatio(ratio);
            m_face.fill(Qt::transparent);
            QPainter face(&m_face);
            paintFace(face);
            m_faceKey = key;
        }
        p.drawPixmap(0, 0, m_face);
    }
    // The focus ring is painted on every paint, outside the cache, because focus changes leave the
    // key unchanged.
    FocusRing::paintIfShown(p, circle, diameter / 2, this);
}

void ScrollToBottomButton::paintFace(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(margin, margin, diameter, diameter);

    // Shadow: black at 0.18, about 6 pixels soft, 2 pixels down, as rings fading outwards.
    p.setPen(Qt::NoPen);
    const int rings = 6;
    for (int i = rings; i >= 1; --i) {
        const qreal grow = i;
        QColor shade(0, 0, 0);
        // Ring i gets alpha 0.18 × (1 − i/7) / 2.2: about 0.070 for ring 1 and about 0.012 for
        // ring 6. Outer rings are drawn first, so the overlaps darken toward the circle.
        shade.setAlphaF(float(0.18 * (1.0 - qreal(i) / (rings + 1)) / 2.2));
        p.setBrush(shade);
        // Each ring is the circle moved 2 pixels down and grown by i pixels overall, i/2 on each
        // side.
        p.drawEllipse(circle.translated(0, 2).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2));
    }

    p.setBrush(AppPalette::popover().resolve(this));
    p.setPen(QPen(AppPalette::border().resolve(this), 1));
    // The half-pixel inset keeps the 1-pixel pen inside the circle's bounds.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));

    const QColor arrow = AppPalette::foreground(
        isHovered() ? AppPalette::ForegroundLevel::primary : AppPalette::ForegroundLevel::secondary, this);
    IconRegistry::paint(p, circle, QStringLiteral("arrow.down"), 11, QFont::DemiBold, arrow);
}
