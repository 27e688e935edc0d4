#pragma once

#include "components/AppActions.h"
#include "stores/AppStores.h"

#include <QWidget>

class SidebarToggleButton;

// What the chat pane shows when no workspace is selected (or the selected one is gone): a greeting
// and buttons that create or open a workspace, show the shortcuts or the settings, and the sidebar
// toggle while the sidebar is collapsed. It only calls back; it changes nothing itself.
class WorkspaceWelcomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceWelcomeView)

public:
    WorkspaceWelcomeView(AppActions actions, const AppStores& stores, QWidget* parent = nullptr);

private:
    void refresh();

    AppActions m_actions;
    AppStores m_stores;
    SidebarToggleButton* m_toggle;
};
