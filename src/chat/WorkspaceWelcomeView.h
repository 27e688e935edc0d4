#pragma once

#include "engine/AppStores.h"

#include <QWidget>

class SidebarToggleButton;
class WelcomeActionButton;

// What the chat pane shows when no workspace is selected (or the selected one is gone): a 560-wide
// column inviting the user to create or open a workspace, three short tips, and links to the settings
// and the keyboard shortcuts; above it a 46-high row that holds the sidebar toggle while the sidebar
// is collapsed. It only calls back; it changes nothing itself.
class WorkspaceWelcomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceWelcomeView)

public:
    static constexpr int topRowHeight = 46;
    static constexpr int collapsedLead = 84;
    static constexpr int columnWidth = 560;

    WorkspaceWelcomeView(const AppStores& stores, QWidget* parent = nullptr);

    QWidget* topRow() const { return m_topRow; }
    QWidget* column() const { return m_column; }
    SidebarToggleButton* sidebarToggle() const { return m_toggle; }
    WelcomeActionButton* newWorkspaceButton() const { return m_newWorkspace; }
    WelcomeActionButton* openWorkspaceButton() const { return m_openWorkspace; }

Q_SIGNALS:
    void toggleSidebarRequested();
    void newWorkspaceRequested();
    void openWorkspaceRequested();
    void settingsRequested();
    void keyboardShortcutsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QWidget* buildColumn();

    AppStores m_stores;
    QWidget* m_topRow;
    QWidget* m_lead;
    SidebarToggleButton* m_toggle;
    QWidget* m_column = nullptr;
    WelcomeActionButton* m_newWorkspace = nullptr;
    WelcomeActionButton* m_openWorkspace = nullptr;
};
