#pragma once

#include "components/KavriCommandContexts.h"
#include "engine/AppStores.h"
#include "stores/SelectionRepair.h"
#include "stores/Workspace.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// The window's workspace and chat commands without the window: what each command does to the
// stores, when it is allowed (the sign-in gate, a selected workspace, open tabs), the failed open that
// waits for the user's acknowledgement, and the selection kept valid as workspaces and trees change.
//
// It shows nothing and owns no widget. What only a screen can do (the settings, the shortcuts panel,
// the new-workspace sheet) it asks for through signals; the root view decides how to show it.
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

    explicit AppController(const AppStores& stores, QObject* parent = nullptr);

    // What the menus read; rebuilt on every call. Its actions hold the controller weakly.
    KavriAppCommandContext commandContext();

    // Starts keeping the selection valid (the window's first appearance) and repairs it once now.
    void start();
    bool isStarted() const { return m_started; }
    // Asked before a vanished selection is moved away: true keeps it (unsaved edits in it).
    void setHoldsUnsavedEdits(std::function<bool()> check);

    // Derived state.
    bool isSignInGated() const;
    std::optional<Workspace> selectedWorkspace() const;
    int openSessionCount(const Workspace& workspace) const;
    QUrl newWorkspaceParent() const;
    const std::optional<WorkspaceActionError>& workspaceError() const { return m_workspaceError; }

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
    // Nothing on success (the new workspace is selected), else the message to show in the sheet.
    std::optional<QString> createWorkspace(const QString& name, const QUrl& parent);
    void selectWorkspace(const Workspace& workspace);
    // The user acknowledged the error with this id; a newer one stays.
    void dismissWorkspaceError(const QUuid& id);

Q_SIGNALS:
    // Something the command context depends on may have changed.
    void commandContextChanged();
    void workspaceErrorChanged();
    void settingsRequested();
    void keyboardShortcutsRequested();
    void newWorkspaceRequested();

private:
    bool sidebarCollapsed() const;
    void setActivePaneChat();
    void setWorkspaceError(const std::optional<WorkspaceActionError>& error);

    AppStores m_stores;
    SelectionRepair m_selectionRepair;
    QStringList m_lastWorkspaceIDs;
    bool m_started = false;
    std::optional<WorkspaceActionError> m_workspaceError;
};
