#pragma once

#include "components/AppActions.h"
#include "stores/AppStores.h"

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
    // `stores.navigation` holds the selection and the active pane this pane reads and writes.
    ChatView(AppActions actions, const AppStores& stores, const ViewFlag& isPaneResizing,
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

    AppActions m_actions;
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
