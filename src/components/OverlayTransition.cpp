/*
 * Drives a panel between out of sight (progress 0) and fully shown (1) with a QVariantAnimation
 * whose values all go through apply(). apply() fades through an opacity effect, scales the target
 * rectangle toward its anchor corner, and lifts the panel's minimum size while it is smaller.
 * enter() and leave() restart the animation from the current progress, so a reversal partway takes
 * only the remaining share of the duration. finish() runs when the animation ends but acts only
 * after a leave: it drops the effect, restores the size limits and calls `gone` once.
 */
#include "components/OverlayTransition.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

OverlayTransition::OverlayTransition(QWidget* panel, Style style, std::function<bool()> reduceMotion)
    : QObject(panel), m_panel(panel), m_style(style), m_reduceMotion(std::move(reduceMotion))
{
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { apply(value.toReal()); });
    connect(&m_animation, &QVariantAnimation::finished, this, &OverlayTransition::finish);
}

void OverlayTransition::place(const QRect& geometry)
{
    m_target = geometry;
    apply(m_progress);
}

void OverlayTransition::enter()
{
    if (!m_panel)
        return;
    m_leaving = false;
    // Drops any pending `gone`, so a leave interrupted by an enter never calls it.
    m_gone = nullptr;
    m_animation.stop();
    m_panel->show();
    m_panel->raise();
    if (m_reduceMotion && m_reduceMotion()) {
        apply(1);
        finish();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(1.0);
    // The duration scales with the distance left: with durationMs 70 and progress 0.4, it runs 70
    // × 0.6 = 42 ms, never less than 1 ms.
    m_animation.setDuration(std::max(1, int(std::lround(m_style.durationMs * (1 - m_progress)))));
    m_animation.start();
}

void OverlayTransition::leave(std::function<void()> gone)
{
    m_leaving = true;
    m_gone = std::move(gone);
    m_animation.stop();
    // With no panel, reduced motion, or a panel already out of sight, there is nothing to animate,
    // so `gone` is called at once.
    if (!m_panel || (m_reduceMotion && m_reduceMotion()) || m_progress <= 0) {
        apply(0);
        finish();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(0.0);
    // Leaving from progress 0.4 takes 70 × 0.4 = 28 ms.
    m_animation.setDuration(std::max(1, int(std::lround(m_style.durationMs * m_progress))));
    m_animation.start();
}

void OverlayTransition::apply(qreal progress)
{
    m_progress = progress;
    // Until place() gives a valid target, only the progress is recorded; the next place() applies
    // it.
    if (!m_panel || !m_target.isValid())
        return;
    // While leaving, the effect stays even at progress 1, so a leave that starts from fully shown
    // still fades.
    if (progress >= 1 && !m_leaving) {
        // Fully shown: the panel paints as itself, with no effect in the way.
        if (m_effect)
            m_panel->setGraphicsEffect(nullptr);
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(m_panel);
            m_panel->setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(std::clamp(progress, 0.0, 1.0));
    }
    // For example, startScale 0.9 at progress 0.5 gives 0.9 + 0.1 × 0.5 = 0.95.
    const qreal scale = m_style.startScale + (1 - m_style.startScale) * std::clamp(progress, 0.0, 1.0);
    QRect r = m_target;
    // A panel of a fixed size is let go smaller only while it grows in or shrinks away.
    if (scale < 1 && !m_freeSize) {
        // The panel's own limits are saved only once and its minimum is dropped, so setGeometry
        // can make a fixed-size panel smaller.
        m_freeSize = std::make_pair(m_panel->minimumSize(), m_panel->maximumSize());
        m_panel->setMinimumSize(0, 0);
    } else if (scale >= 1 && m_freeSize) {
        const auto [minimum, maximum] = *std::exchange(m_freeSize, std::nullopt);
        m_panel->setMinimumSize(minimum);
        m_panel->setMaximumSize(maximum);
    }
    if (scale < 1) {
        // A 200-wide target at 0.95 becomes 190; neither side goes below 1.
        const QSize size(std::max(1, int(std::lround(m_target.width() * scale))),
                         std::max(1, int(std::lround(m_target.height() * scale))));
        r.setSize(size);
        switch (m_style.anchor) {
        // setSize keeps the top-left corner, and r started as the target, so this corner needs no
        // move.
        case Qt::TopLeftCorner:
            break;
        case Qt::TopRightCorner:
            r.moveTopRight(m_target.topRight());
            break;
        case Qt::BottomLeftCorner:
            r.moveBottomLeft(m_target.bottomLeft());
            break;
        case Qt::BottomRightCorner:
            r.moveBottomRight(m_target.bottomRight());
            break;
        }
    }
    if (m_panel->geometry() != r)
        m_panel->setGeometry(r);
}

void OverlayTransition::finish()
{
    if (!m_leaving)
        return;
    m_leaving = false;
    if (m_panel && m_effect)
        m_panel->setGraphicsEffect(nullptr);
    if (m_panel && m_freeSize) {
        const auto [minimum, maximum] = *std::exchange(m_freeSize, std::nullopt);
        m_panel->setMinimumSize(minimum);
        m_panel->setMaximumSize(maximum);
    }
    // `m_gone` is cleared before the call, so a `gone` that calls enter() or leave() sees a clean
    // state, and it runs only once.
    if (std::function<void()> gone = std::exchange(m_gone, nullptr))
        gone();
}
