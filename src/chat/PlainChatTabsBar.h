#pragma once

#include "stores/AppStores.h"
#include "stores/Workspace.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ChatSession;
class QLabel;
class SidebarToggleButton;

// The strip above the transcript in its simplest form: the sidebar toggle while the sidebar is
// collapsed, the workspace's name and the titles of its open chat tabs with the current one marked.
// It keeps its place in the chat column for the real tab strip; a click on it activates the chat.
class PlainChatTabsBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainChatTabsBar)

public:
    PlainChatTabsBar(const AppStores& stores, std::function<void()> onToggleSidebar,
                     std::function<void()> onActivate, QWidget* parent = nullptr);

    void setWorkspace(const Workspace& workspace);
    QString tabsText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();
    void followCurrentTitle();

    AppStores m_stores;
    std::function<void()> m_onActivate;
    Workspace m_workspace;
    QPointer<ChatSession> m_titled;
    SidebarToggleButton* m_toggle;
    QLabel* m_name;
    QLabel* m_tabs;
};
