#pragma once

#include "engine/SidecarState.h"

#include <QWidget>

// The state of the local engine link as a coloured dot and a one-line caption, with a tooltip over
// the whole row: green "Engine ready", red "Engine error", yellow "Engine starting", gray "Engine off".
// It holds nothing of its own: its owner hands it the engine state whenever that changes.
class EngineStatusBadge : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineStatusBadge)

public:
    enum class Dot
    {
        green,
        red,
        yellow,
        gray
    };

    static constexpr int dotSize = 8;
    static constexpr int spacing = 6;
    static constexpr qreal captionPixelSize = 10;

    explicit EngineStatusBadge(QWidget* parent = nullptr);

    void setState(const SidecarState& state);
    const SidecarState& state() const { return m_state; }

    static QString caption(const SidecarState& state);
    static QString toolTipFor(const SidecarState& state);
    static Dot dot(const SidecarState& state);
    // The tooltip as the tooltip window receives it: a failure message comes from the engine, so
    // text that the tooltip would take for markup is handed over escaped and shows as written.
    static QString displayedToolTip(const QString& toolTip);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SidecarState m_state;
};
