/*
 * Turns menu commands into store calls and keeps each command's enabled state in step with the
 * stores. The constructor creates one owned QAction per Command and binds it to its slot. It
 * connects updateActions to the account, navigation, workspace and session signals, so enablement
 * follows the sign-in gate, the selected workspace and its tab count. Selection repair stays idle
 * until start(); after that it runs when the workspace ID list changes or the refresh version
 * changes. Commands that end on a chat call focusChat, and a failed open is held in
 * m_workspaceError until it is dismissed by its id.
 */
#include "app/AppController.h"

#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "platform/StandardPath.h"
#include "platform/StoredSettings.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/WorkspaceStore.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>

namespace {

// The one title used for every failed open reported through workspaceOpened.
const QString couldNotOpenTitle = QStringLiteral("Could Not Open Workspace");

} // namespace

AppController::AppController(const AppStores& stores, QObject* parent)
    : QObject(parent), m_stores(stores), m_selectionRepair(*stores.workspaces, *stores.navigation),
      m_lastWorkspaceIDs(Workspace::ids(stores.workspaces->workspaces()))
{
    // Each call fills the m_actions slot at its Command's index, and every Command before count
    // gets one here, so action() returns a live QAction from now on.
    addAction(Command::showSettings, "settings", &AppController::showSettings);
    addAction(Command::showKeyboardShortcuts, "keyboard-shortcuts", &AppController::showKeyboardShortcuts);
    addAction(Command::newWorkspace, "new-workspace", &AppController::newWorkspace);
    addAction(Command::openWorkspace, "open-workspace", &AppController::openWorkspace);
    addAction(Command::toggleSidebar, "toggle-sidebar", &AppController::toggleSidebar);
    addAction(Command::refreshWorkspace, "refresh-workspace", &AppController::refreshWorkspace);
    addAction(Command::newChat, "new-chat", &AppController::newChat);
    addAction(Command::closeCurrentChat, "close-chat", &AppController::closeCurrentChat);
    addAction(Command::selectPreviousChat, "previous-chat", &AppController::selectPreviousChat);
    addAction(Command::selectNextChat, "next-chat", &AppController::selectNextChat);

    connect(m_stores.account, &KavriAccountStore::authStateChanged, this, &AppController::updateActions);
    connect(m_stores.navigation, &AppNavigationStore::selectionChanged, this, &AppController::updateActions);
    connect(m_stores.workspaces, &WorkspaceStore::workspacesChanged, this, [this] {
        // Only a change of the list itself: renaming or reordering keeps every selection valid.
        const QStringList ids = Workspace::ids(m_stores.workspaces->workspaces());
        if (ids != m_lastWorkspaceIDs) {
            // The list is recorded even before start(), so the first comparison after start() is
            // made against the latest list, not the one the constructor saw.
            m_lastWorkspaceIDs = ids;
            if (m_started)
                m_selectionRepair.ensureSelection();
        }
        updateActions();
    });
    // A refresh also triggers a repair once started, even when the workspace list itself is
    // unchanged.
    connect(m_stores.workspaces, &WorkspaceStore::refreshVersionChanged, this, [this] {
        if (m_started)
            m_selectionRepair.ensureSelection();
    });
    connect(m_stores.sessions, &SessionManager::sessionsChanged, this, &AppController::updateActions);
    connect(m_stores.workspaces, &WorkspaceStore::workspaceOpened, this, &AppController::workspaceOpened);
    // Sets the first enabled states before any store signal arrives; it must come after every
    // addAction because it dereferences the actions.
    updateActions();
}

void AppController::addAction(Command command, const char* id, void (AppController::*slot)())
{
    // Parented to the controller, so each action is deleted with it.
    auto* action = new QAction(this);
    action->setObjectName(QString::fromLatin1(id));
    connect(action, &QAction::triggered, this, slot);
    // at() checks the index, so a Command at or past count throws instead of writing out of
    // bounds.
    m_actions.at(std::size_t(command)) = action;
}

void AppController::start()
{
    // Repeated calls do nothing, so the repair on start runs only once.
    if (m_started)
        return;
    m_started = true;
    m_selectionRepair.ensureSelection();
}

void AppController::setHoldsUnsavedEdits(std::function<bool()> check)
{
    m_selectionRepair.setHoldsUnsavedEdits(std::move(check));
}

void AppController::updateActions()
{
    const bool gateDown = !isSignInGated();
    const std::optional<Workspace> workspace = selectedWorkspace();
    const bool inWorkspace = gateDown && workspace.has_value();
    // Previous and next chat need at least two open sessions in the selected workspace: with one
    // tab both stay disabled. Settings and shortcuts are never disabled here.
    const bool severalTabs = inWorkspace && openSessionCount(*workspace) >= 2;
    action(Command::newWorkspace)->setEnabled(gateDown);
    action(Command::openWorkspace)->setEnabled(gateDown);
    action(Command::toggleSidebar)->setEnabled(gateDown);
    action(Command::refreshWorkspace)->setEnabled(inWorkspace);
    action(Command::newChat)->setEnabled(inWorkspace);
    action(Command::closeCurrentChat)->setEnabled(inWorkspace);
    action(Command::selectPreviousChat)->setEnabled(severalTabs);
    action(Command::selectNextChat)->setEnabled(severalTabs);
}

bool AppController::isSignInGated() const
{
    const KavriAccountStore& account = *m_stores.account;
    const auto state = account.authState();
    // Without an auth client the gate is never up; with one, it is up only while signed out or
    // signing in.
    return account.hasAuthClient() && (state == KavriAccountStore::AuthState::signedOut ||
                                       state == KavriAccountStore::AuthState::signingIn);
}

std::optional<Workspace> AppController::selectedWorkspace() const
{
    const OptionalWorkspaceNode& selection = m_stores.navigation->selection();
    if (!selection)
        return std::nullopt;
    return m_stores.workspaces->workspaceWithID(selection->workspaceID);
}

int AppController::openSessionCount(const Workspace& workspace) const
{
    return int(m_stores.sessions->sessionsByWorkspace().value(workspace.id).size());
}

QUrl AppController::newWorkspaceParent() const
{
    // The remembered parent is used only if it is non-empty and, once standardized, still names a
    // directory; otherwise the store's default parent is returned.
    const QString stored = m_stores.settings->value(StoredSettings::workspaceNewParentPath);
    if (!stored.isEmpty()) {
        const QString path = StandardPath::standardized(stored);
        if (QFileInfo(path).isDir())
            return QUrl::fromLocalFile(path);
    }
    return WorkspaceStore::defaultNewWorkspaceParent();
}

void AppController::showSettings()
{
    Q_EMIT settingsRequested();
}

void AppController::showKeyboardShortcuts()
{
    Q_EMIT keyboardShortcutsRequested();
}

void AppController::newWorkspace()
{
    // The slot checks the gate itself because it can be called directly, not only through its
    // action, which may be disabled.
    if (isSignInGated())
        return;
    Q_EMIT newWorkspaceRequested();
}

void AppController::openWorkspace()
{
    if (isSignInGated())
        return;
    m_stores.workspaces->openWorkspace();
}

void AppController::workspaceOpened(const WorkspaceResult& result)
{
    // A result carrying neither a workspace nor an error changes nothing.
    if (result.workspace) {
        selectWorkspace(*result.workspace);
    } else if (result.error) {
        // Each failure gets a fresh UUID, so dismissing an older error cannot clear a newer one.
        setWorkspaceError(WorkspaceActionError{QUuid::createUuid(), couldNotOpenTitle,
                                               result.error->localizedDescription()});
    }
}

void AppController::setWorkspaceError(const std::optional<WorkspaceActionError>& error)
{
    m_workspaceError = error;
    Q_EMIT workspaceErrorChanged();
}

void AppController::dismissWorkspaceError(const QUuid& id)
{
    // Only the error with this id is cleared; a stale id leaves the current error in place.
    if (m_workspaceError && m_workspaceError->id == id)
        setWorkspaceError(std::nullopt);
}

bool AppController::sidebarCollapsed() const
{
    return m_stores.settings->value(StoredSettings::sidebarCollapsed);
}

void AppController::toggleSidebar()
{
    // Writes the negation of the stored value, so each trigger flips it.
    m_stores.settings->setValue(StoredSettings::sidebarCollapsed, !sidebarCollapsed());
}

void AppController::refreshWorkspace()
{
    // Reloads the tree of the selected workspace; with nothing selected it does nothing.
    if (const std::optional<Workspace> workspace = selectedWorkspace())
        m_stores.workspaces->loadTree(*workspace);
}

void AppController::setActivePaneChat()
{
    // Writes only on a real change, so an already active chat pane is left alone.
    if (m_stores.navigation->activePane() != ActivePane::chat)
        m_stores.navigation->setActivePane(ActivePane::chat);
}

void AppController::focusChat()
{
    // The chat that is shown now takes the keyboard, wherever it was: the control that had it may be
    // gone with the chat it belonged to (a reply's buttons), or sit in another pane.
    setActivePaneChat();
    // Incrementing gives every request a new value, so observers react even when the same chat
    // already has focus.
    m_stores.navigation->setChatFocusRequest(m_stores.navigation->chatFocusRequest() + 1);
}

void AppController::newChat()
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    m_stores.sessions->newSession(*workspace);
    focusChat();
}

void AppController::closeCurrentChat()
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    // A session is closed only if the workspace has a current one, but focus still moves to the
    // chat pane either way.
    if (const std::optional<QString> id = m_stores.sessions->currentSessionID(*workspace))
        m_stores.sessions->closeSession(*id, *workspace);
    focusChat();
}

void AppController::selectAdjacentChat(int offset)
{
    const std::optional<Workspace> workspace = selectedWorkspace();
    if (!workspace)
        return;
    m_stores.sessions->selectAdjacentSession(*workspace, offset);
    focusChat();
}

std::optional<QString> AppController::createWorkspace(const QString& name, const QUrl& parent)
{
    const WorkspaceResult result = m_stores.workspaces->createWorkspace(name, parent);
    // A failure without an error object still returns a value (an empty message), so the caller
    // never reads it as success.
    if (!result.workspace)
        return result.error ? result.error->localizedDescription() : QString();
    // The parent is remembered only after a successful create; newWorkspaceParent reads it back
    // next time.
    m_stores.settings->setValue(StoredSettings::workspaceNewParentPath, StandardPath::ofUrl(parent));
    selectWorkspace(*result.workspace);
    return std::nullopt;
}

void AppController::selectWorkspace(const Workspace& workspace)
{
    m_stores.navigation->setSelection(
        WorkspaceNode{workspace.id, StandardPath::standardizedUrl(workspace.url)});
    focusChat();
}
