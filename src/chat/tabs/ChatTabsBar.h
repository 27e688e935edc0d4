#pragma once

#include "chat/tabs/ChatTabsGeometry.h"
#include "engine/AppStores.h"
#include "stores/Workspace.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class ChatPaneState;
class ChatTab;
class ChatTabStrip;
class HistoryButton;
class NewChatButton;
class SidebarToggleButton;

// The chat pane's header row: one tab per open chat of the workspace in a sideways-scrolling strip,
// the new-chat button after the last tab, the recent-chats button at the end and, while the sidebar
// is collapsed, the button that shows it again. It keeps no session state: every tab follows the
// session manager's list and current session, and every action goes back to the manager. Tab widgets
// are reused by session id; nothing scrolls the strip but the user.
class ChatTabsBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatTabsBar)

public:
    static constexpr int barHeight = 40;
    static constexpr int collapsedLead = 84;
    static constexpr int toggleGap = 6;
    static constexpr int historyTrailing = 10;
    static constexpr int newChatLead = 4;

    ChatTabsBar(const AppStores& stores, ChatPaneState& state, std::function<void()> onActivate,
                std::function<void()> onToggleSidebar, QWidget* parent = nullptr);

    void setWorkspace(const Workspace& workspace);
    const Workspace& workspace() const { return m_workspace; }

    void selectTab(const QString& sessionID);
    void closeTab(const QString& sessionID);
    void newChat();

    // What the strip shows, for the views around it and for tests.
    QList<ChatTab*> tabs() const;
    double currentTabWidth() const { return m_tabWidth; }
    bool atLeading() const;
    bool atTrailing() const;
    ChatTabStrip* strip() const { return m_strip; }
    NewChatButton* newChatButton() const { return m_newChat; }
    HistoryButton* historyButton() const { return m_history; }
    SidebarToggleButton* sidebarToggle() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void relayoutTabs();
    bool sidebarCollapsed() const;

    AppStores m_stores;
    ChatPaneState& m_state;
    std::function<void()> m_onActivate;
    Workspace m_workspace;
    QWidget* m_toggleGroup;
    SidebarToggleButton* m_toggle;
    ChatTabStrip* m_strip;
    NewChatButton* m_newChat;
    HistoryButton* m_history;
    QHash<QString, ChatTab*> m_tabs;
    QList<ChatTab*> m_order;
    double m_tabWidth = ChatTabsGeometry::maxTabWidth;
};
