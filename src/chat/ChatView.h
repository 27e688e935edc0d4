#pragma once

#include "app/AppStores.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;
class SidebarToggleButton;
class ViewFlag;

// The chat pane. For now a stand-in for the real chat: it shows the selected workspace's open chat
// tabs and a message field that takes the focus when the window asks for it, or, with nothing
// selected, a welcome screen whose buttons create or open a workspace. It writes nothing but the
// navigation it is given and calls back for everything that belongs to the window.
class ChatView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatView)

public:
    struct Callbacks
    {
        std::function<void()> onToggleSidebar;
        std::function<void()> onNewWorkspace;
        std::function<void()> onOpenWorkspace;
        std::function<void()> onShowKeyboardShortcuts;
        std::function<void()> onShowSettings;
    };

    // `stores.navigation` holds the selection and the active pane this pane reads and writes.
    ChatView(Callbacks callbacks, const AppStores& stores, const ViewFlag& isPaneResizing,
             QWidget* parent = nullptr);

    // What the pane shows now: the welcome screen or a workspace's chat.
    bool isShowingWelcome() const;
    QPlainTextEdit* composer() const { return m_composer; }
    QLabel* tabsLabel() const { return m_tabs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshTabs();
    void onFocusRequest();
    QWidget* buildWelcome();
    QWidget* buildChat();

    Callbacks m_callbacks;
    AppStores m_stores;
    QString m_workspaceID;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_chat = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_tabs = nullptr;
    QPlainTextEdit* m_composer = nullptr;
    QList<SidebarToggleButton*> m_toggles;
};
