#pragma once

#include <QWidget>

class AppSettings;
class SettingsRows;
class WorkspaceStore;

// Sharing agent memory with the other coding tool: whether new workspaces sync by default, and one
// switch per workspace. Offered only where that tool's projects folder exists, which is asked again each
// time the section is shown and when its window becomes active, so a folder made meanwhile is noticed.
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

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Builds again only when the answer about the other tool changed, so rows keep their state.
    void refreshAvailability();

    AppSettings& m_settings;
    WorkspaceStore& m_workspaces;
    SettingsRows* m_rows;
    // One row per workspace, kept by workspace id across list changes so a row keeps its error text.
    SettingsRows* m_workspaceRows;
    bool m_shownAvailable = false;
};
