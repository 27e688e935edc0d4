#pragma once

#include "engine/AppStores.h"

#include <QPointer>
#include <QWidget>

class ChatDrafts;
class ChatEngineLink;
class ComposerEdit;
class QStackedLayout;
class SidebarToggleButton;
class ViewFlag;
class WorkspaceChatView;
class WorkspaceWelcomeView;

// The chat pane: the welcome screen while no workspace is selected (or the selected one is gone),
// otherwise the chat of the selected workspace. One chat widget serves every workspace selected in
// turn, so the draft and the open panels carry over; it is dropped with its state when the welcome
// screen takes its place. The draft is also kept in the window's ChatDrafts when one is given, so a
// chat view made afresh (after the sign-in screen or the settings) starts with it. Writes nothing but
// the navigation and the drafts it is given and asks by signal for everything that belongs to the window.
class ChatView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatView)

public:
    ChatView(const AppStores& stores, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);
    ChatView(const AppStores& stores, const ViewFlag& isPaneResizing, ChatDrafts* drafts,
             QWidget* parent = nullptr);

    bool isShowingWelcome() const;
    // The chat shown now, or nullptr on the welcome screen.
    WorkspaceChatView* workspaceChat() const;
    // The composer of the chat shown now, or nullptr on the welcome screen.
    ComposerEdit* composer() const;
    // The toggle that shows the sidebar again while it is collapsed: the chat's or the welcome's.
    SidebarToggleButton* sidebarToggle() const;
    // Where the keyboard starts in this pane: the shown chat's composer, else the welcome's first action.
    QWidget* firstControl() const;

Q_SIGNALS:
    // From the welcome screen or the chat, for the window.
    void toggleSidebarRequested();
    void newWorkspaceRequested();
    void openWorkspaceRequested();
    void settingsRequested();
    void keyboardShortcutsRequested();

private:
    void refresh();
    void showSelectedWorkspace();

    AppStores m_stores;
    const ViewFlag& m_isPaneResizing;
    QPointer<ChatDrafts> m_drafts;
    ChatEngineLink* m_link;
    QStackedLayout* m_stack;
    WorkspaceWelcomeView* m_welcome;
    QPointer<WorkspaceChatView> m_chat;
};
