#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariantAnimation>

#include <functional>
#include <optional>
#include <utility>

class QGraphicsOpacityEffect;
class QWidget;

// Brings a floating panel in and out: it fades, and may grow from a slightly smaller size anchored at
// one corner (and shrink back to it on the way out). The panel's place is given through place(), so
// a panel that moves while it animates lands where it belongs. Under reduce motion (asked each time)
// the panel appears and goes at once. It never deletes the panel: the caller's `gone` does what
// leaving means (hide, delete).
class OverlayTransition final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OverlayTransition)

public:
    struct Style
    {
        int durationMs = 70;
        qreal startScale = 1.0; // 1: fade only
        Qt::Corner anchor = Qt::TopLeftCorner;
    };

    OverlayTransition(QWidget* panel, Style style, std::function<bool()> reduceMotion);

    // Where the panel stands when fully shown; applied at once, or scaled while it animates.
    void place(const QRect& geometry);
    // Shows the panel (from wherever a leave had taken it).
    void enter();
    // Takes the panel out, then calls `gone` once (at once under reduce motion).
    void leave(std::function<void()> gone);

    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    // 0: out of sight, 1: fully shown.
    qreal progress() const { return m_progress; }

private:
    void apply(qreal progress);
    void finish();

    QPointer<QWidget> m_panel;
    Style m_style;
    std::function<bool()> m_reduceMotion;
    QVariantAnimation m_animation;
    QRect m_target;
    qreal m_progress = 0;
    bool m_leaving = false;
    std::function<void()> m_gone;
    QPointer<QGraphicsOpacityEffect> m_effect;
    std::optional<std::pair<QSize, QSize>> m_freeSize; // the panel's own minimum and maximum
};
