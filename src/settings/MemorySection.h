#pragma once

#include <QWidget>

class AppSettings;
class SettingsRows;
class WorkspaceStore;

// Sharing agent memory with the other coding tool: whether new workspaces sync by default, and one
// switch per workspace. Offered only where that tool's projects folder exists.
class MemorySection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MemorySection)

public:
    MemorySection(AppSettings& settings, WorkspaceStore& workspaces, QWidget* parent = nullptr);

    SettingsRows* rows() const { return m_rows; }
    SettingsRows* workspaceRows() const { return m_workspaceRows; }
    // Builds the rows again: availability and the workspace list are read anew.
    void rebuild();

private:
    AppSettings& m_settings;
    WorkspaceStore& m_workspaces;
    SettingsRows* m_rows;
    // One row per workspace, kept by workspace id across list changes so a row keeps its error text.
    SettingsRows* m_workspaceRows;
};
