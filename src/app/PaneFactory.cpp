/*
 * Builds the sidebar, chat and preview panes from the shared stores and view flags, and connects
 * each pane's request signals to the matching AppController slots. Each call makes a fresh widget
 * with `new` and gives it no parent, so the caller owns it and places it.
 */
#include "app/PaneFactory.h"

#include "app/AppController.h"
#include "chat/ChatView.h"
#include "preview/FilePreview.h"
#include "sidebar/SidebarView.h"

PaneFactory::PaneFactory(const AppStores& stores, AppController& controller, ViewFlag& isSettingsPopoverOpen,
                         ViewFlag& isPaneResizing, ChatDrafts* chatDrafts)
    : m_stores(stores), m_controller(controller), m_isSettingsPopoverOpen(isSettingsPopoverOpen),
      m_isPaneResizing(isPaneResizing), m_chatDrafts(chatDrafts)
{}

SidebarView* PaneFactory::makeSidebar() const
{
    AppController* c = &m_controller;
    // The sidebar gets the settings-popover flag, while the chat and the preview get the
    // pane-resizing flag instead.
    auto* sidebar = new SidebarView(m_isSettingsPopoverOpen, m_stores);
    QObject::connect(sidebar, &SidebarView::toggleSidebarRequested, c, &AppController::toggleSidebar);
    QObject::connect(sidebar, &SidebarView::newWorkspaceRequested, c, &AppController::newWorkspace);
    QObject::connect(sidebar, &SidebarView::openWorkspaceRequested, c, &AppController::openWorkspace);
    return sidebar;
}

ChatView* PaneFactory::makeChat() const
{
    AppController* c = &m_controller;
    // The drafts pointer is handed on as it was given to the constructor; the factory neither
    // creates nor deletes it.
    auto* chat = new ChatView(m_stores, m_isPaneResizing, m_chatDrafts);
    QObject::connect(chat, &ChatView::toggleSidebarRequested, c, &AppController::toggleSidebar);
    QObject::connect(chat, &ChatView::newWorkspaceRequested, c, &AppController::newWorkspace);
    QObject::connect(chat, &ChatView::openWorkspaceRequested, c, &AppController::openWorkspace);
    QObject::connect(chat, &ChatView::settingsRequested, c, &AppController::showSettings);
    QObject::connect(chat, &ChatView::keyboardShortcutsRequested, c, &AppController::showKeyboardShortcuts);
    return chat;
}

FilePreview* PaneFactory::makePreview() const
{
    // The preview sends no requests to the controller, so it has no connections.
    return new FilePreview(m_stores, m_isPaneResizing);
}
