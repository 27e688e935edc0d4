#pragma once

#include <QWidget>

class EngineStatusBadge;
class SidecarController;

// The thin bar along the bottom of the preview pane: the engine status badge at its trailing end,
// following the engine's state.
class EngineStatusBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineStatusBar)

public:
    static constexpr int barHeight = 22;

    explicit EngineStatusBar(const SidecarController& sidecar, QWidget* parent = nullptr);

    EngineStatusBadge* badge() const { return m_badge; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EngineStatusBadge* m_badge;
};
