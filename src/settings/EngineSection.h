#pragma once

#include <QWidget>

class EngineStatusBadge;
class QPushButton;
class SidecarController;

// The engine's state and a "Restart" that tears the engine down and launches it again.
class EngineSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineSection)

public:
    explicit EngineSection(SidecarController& sidecar, QWidget* parent = nullptr);

    EngineStatusBadge* badge() const { return m_badge; }
    QPushButton* restartButton() const { return m_restart; }

private:
    SidecarController& m_sidecar;
    EngineStatusBadge* m_badge;
    QPushButton* m_restart;
};
