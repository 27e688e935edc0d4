#pragma once

#include "stores/Workspace.h"

#include <QWidget>

#include <optional>

class ToggleSwitch;
class SettingsRow;

// One workspace's memory sync on the settings screen: a switch that links the workspace's agent
// memory folder to the other tool's memory folder, or takes the link apart. The switch always shows
// what the file system holds after a change, not what was asked; a failure shows in the subtitle.
class MemorySyncRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemorySyncRow)

public:
    explicit MemorySyncRow(const Workspace& workspace, QWidget* parent = nullptr);

    const Workspace& workspace() const { return m_workspace; }
    const std::optional<QString>& errorText() const { return m_errorText; }

    // Reads the link's state from the file system.
    void refreshState();
    // Switches the sync on or off, synchronously.
    void toggleSync(bool on);

    SettingsRow* row() const { return m_row; }
    ToggleSwitch* toggle() const { return m_toggle; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void apply();
    QString path() const;

    Workspace m_workspace;
    bool m_isEnabled = false;
    std::optional<QString> m_errorText;
    SettingsRow* m_row;
    ToggleSwitch* m_toggle;
};
