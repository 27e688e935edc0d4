#pragma once

#include "engine/AppStores.h"
#include "stores/SelectionRepair.h"
#include "stores/Workspace.h"
#include "stores/WorkspaceStoreError.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <array>
#include <functional>
#include <optional>

class QAction;

// The window's workspace and chat commands without the window: what each command does to the
// stores, when it is allowed (the sign-in gate, a selected workspace, open tabs), the failed open that
// waits for the user's acknowledgement, and the selection kept valid as workspaces and trees change.
//
// It shows nothing and owns no widget. Each menu command is a QAction it owns, bound to its slot and
// kept enabled from the stores' signals; the menus only place them. What only a screen can do (the
// settings, the shortcuts panel, the new-workspace sheet) it asks for through signals; the root view
// decides how to show it.
class AppController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppController)

public:
    // A failed open, shown until the user dismisses it.
    struct WorkspaceActionError
    {
        QUuid id;
        QString title;
        QString message;
    };

    // The commands the menus offer, each named (QObject::objectName) after its shortcut catalogue id.
    enum class Command
    {
        showSettings,
        showKeyboardShortcuts,
        newWorkspace,
        openWorkspace,
        toggleSidebar,
        refreshWorkspace,
        newChat,
        closeCurrentChat,
        selectPreviousChat,
        selectNextChat,
        count
    };

    explicit AppController(const AppStores& stores, QObject* parent = nullptr);

    QAction* action(Command command) const { return m_actions.at(std::size_t(command)); }
    QList<QAction*> actions() const { return QList<QAction*>(m_actions.begin(), m_actions.end()); }

    // Starts keeping the selection valid (the window's first appearance) and repairs it once now.
    void start();
    // Asked before a vanished selection is moved away: true keeps it (unsaved edits in it).
    void setHoldsUnsavedEdits(std::function<bool()> check);

    // Derived state.
    bool isSignInGated() const;
    std::optional<Workspace> selectedWorkspace() const;
    int openSessionCount(const Workspace& workspace) const;
    QUrl newWorkspaceParent() const;
    const std::optional<WorkspaceActionError>& workspaceError() const { return m_workspaceError; }

public Q_SLOTS:
    // Commands.
    void showSettings();
    void showKeyboardShortcuts();
    void newWorkspace();
    void openWorkspace();
    void toggleSidebar();
    void refreshWorkspace();
    void newChat();
    void closeCurrentChat();
    void selectAdjacentChat(int offset);
    void selectPreviousChat() { selectAdjacentChat(-1); }
    void selectNextChat() { selectAdjacentChat(+1); }

public:
    // Nothing on success (the new workspace is selected), else the message to show in the sheet.
    std::optional<QString> createWorkspace(const QString& name, const QUrl& parent);
    void selectWorkspace(const Workspace& workspace);
    // The user acknowledged the error with this id; a newer one stays.
    void dismissWorkspaceError(const QUuid& id);

Q_SIGNALS:
    void workspaceErrorChanged();
    void settingsRequested();
    void keyboardShortcutsRequested();
    void newWorkspaceRequested();

private:
    void addAction(Command command, const char* id, void (AppController::*slot)());
    // Enables each action as the sign-in gate, the selection and the open tabs allow.
    void updateActions();
    bool sidebarCollapsed() const;
    void setActivePaneChat();
    void focusChat();
    void setWorkspaceError(const std::optional<WorkspaceActionError>& error);
    void workspaceOpened(const WorkspaceResult& result);

    AppStores m_stores;
    SelectionRepair m_selectionRepair;
    QStringList m_lastWorkspaceIDs;
    bool m_started = false;
    std::optional<WorkspaceActionError> m_workspaceError;
    std::array<QAction*, std::size_t(Command::count)> m_actions{};
};
