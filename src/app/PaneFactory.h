#pragma once

#include "engine/AppStores.h"

class AppController;
class ChatDrafts;
class ChatView;
class FilePreview;
class SidebarView;
class ViewFlag;

// Makes the three panes of the main screen (sidebar, chat, preview), each joined to the commands it
// asks the controller for. The panes come unparented: whoever asked places them. The window makes
// them afresh whenever it returns to them, so nothing that must outlive a pane (the chat's drafts)
// is made here.
class PaneFactory final
{
public:
    PaneFactory(const AppStores& stores, AppController& controller, ViewFlag& isSettingsPopoverOpen,
                ViewFlag& isPaneResizing, ChatDrafts* chatDrafts);

    SidebarView* makeSidebar() const;
    ChatView* makeChat() const;
    FilePreview* makePreview() const;

private:
    AppStores m_stores;
    AppController& m_controller;
    ViewFlag& m_isSettingsPopoverOpen;
    ViewFlag& m_isPaneResizing;
    ChatDrafts* m_chatDrafts;
};
