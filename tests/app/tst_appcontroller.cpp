/*
 * Drives AppController over an AppStoresFixture without any window: each test builds fresh stores
 * and a controller through make, changes the stores directly (selection, sessions, workspaces,
 * settings) and then reads the controller's QActions, signals and the stores' state. The
 * hostedAuth argument decides whether the sign-in gate can come up once the account store leaves
 * its loading state, which make waits for unless told not to. Tests of selection repair call
 * start() first, because the controller leaves the stored selection alone before it. Folder
 * choices are answered at once by a handler on folderChoiceRequested that calls takeChosenFolder
 * with the test's answer.
 */
#include "AppStoresFixture.h"
#include "app/AppController.h"
#include "platform/SettingsKeys.h"

#include <QAction>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

// The window's commands and their rules, driven without a window. Where the chat pane would open a
// workspace's first tab on being shown, the tests open it themselves.
class TestAppController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function; make assigns m_f before m_controller, so without this reset
    // a second make would destroy the old stores while the old controller still observed them.
    void cleanup();

    void loading_keepsTheGateDown();
    void signInGate_disablesWorkspaceAndChatCommands();
    void actions_areNamedAfterTheCatalogue();
    void actionsEnabled_followSelectionAndTabs();
    void closeChatTab_withoutCurrentSession_onlyFocusesChat();
    void chatCommands_actOnSelectedWorkspace();

    void ensureSelection_keepsSelectionValid();
    void ensureSelection_followsRemovedWorkspaces();
    void ensureSelection_waitsForStart();

    void createWorkspace_selectsAndRemembersParent();
    void newWorkspaceParent_fallsBackToDefault();
    void openWorkspace_selectsOrReportsError();

private:
    using Command = AppController::Command;
    // Returns a reference owned by m_controller, valid until the next make or cleanup.
    AppController& make(bool hostedAuth, bool waitForAccount = true);
    // Assumes action() returns a non-null QAction for each Command these tests pass.
    bool enabled(Command command) const { return m_controller->action(command)->isEnabled(); }
    void trigger(Command command) const { m_controller->action(command)->trigger(); }
    // The controller goes before the stores it observes.
    std::unique_ptr<AppStoresFixture> m_f;
    // Declared after m_f, so ordinary member destruction also destroys the controller first.
    std::unique_ptr<AppController> m_controller;
};

void TestAppController::cleanup()
{
    m_controller.reset();
    m_f.reset();
}

AppController& TestAppController::make(bool hostedAuth, bool waitForAccount)
{
    m_f = std::make_unique<AppStoresFixture>(hostedAuth);
    m_controller = std::make_unique<AppController>(m_f->stores());
    // qWaitFor spins the event loop until the lambda holds or its default timeout ends; a timeout
    // only warns, leaving the test's own checks to fail.
    if (waitForAccount && !QTest::qWaitFor([this] {
            return m_f->account->authState() != KavriAccountStore::AuthState::loading;
        }))
        qWarning("the account is still loading");
    return *m_controller;
}

void TestAppController::loading_keepsTheGateDown()
{
    // Hosted auth but no wait, so the checks below run while the account is still loading.
    AppController& controller = make(true, false);
    QCOMPARE(m_f->account->authState(), KavriAccountStore::AuthState::loading);
    // While loading, the gate is down: workspace commands stay enabled and the sheet request is
    // still emitted.
    QVERIFY(!controller.isSignInGated());
    QVERIFY(enabled(Command::newWorkspace));
    QVERIFY(enabled(Command::toggleSidebar));
    QSignalSpy sheet(&controller, &AppController::newWorkspaceRequested);
    trigger(Command::newWorkspace);
    QCOMPARE(sheet.count(), 1);
    // Polls until loading ends; with hosted auth and no sign-in, the gate then comes up.
    QTRY_VERIFY(controller.isSignInGated());
}

void TestAppController::signInGate_disablesWorkspaceAndChatCommands()
{
    AppController& controller = make(true);
    AppStoresFixture& f = *m_f;
    // Two sessions in a selected workspace would otherwise enable the chat-cycling commands, so
    // their being off shows the gate alone disables them.
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    f.sessions->newSession(w);
    f.sessions->newSession(w);
    QVERIFY(controller.isSignInGated());
    for (const Command command :
         {Command::newWorkspace, Command::openWorkspace, Command::toggleSidebar, Command::refreshWorkspace,
          Command::newChat, Command::closeCurrentChat, Command::selectPreviousChat, Command::selectNextChat})
        QVERIFY(!enabled(command));

    // No path opens the sheet or the open panel behind the gate: neither the actions nor the slots.
    int chooserCalls = 0;
    // Answers any chooser request at once with a cancel so a wrongly reached panel leaves nothing
    // pending, while the counter still records it.
    connect(f.workspaces.get(), &WorkspaceStore::folderChoiceRequested, &controller, [&] {
        ++chooserCalls;
        f.workspaces->takeChosenFolder(std::nullopt);
    });
    QSignalSpy sheet(&controller, &AppController::newWorkspaceRequested);
    trigger(Command::newWorkspace);
    trigger(Command::openWorkspace);
    // The slots are called directly as well, since they are a second path besides the actions.
    controller.newWorkspace();
    controller.openWorkspace();
    QCOMPARE(sheet.count(), 0);
    QCOMPARE(chooserCalls, 0);

    // Settings and the keyboard shortcuts are still asked for.
    QSignalSpy shortcuts(&controller, &AppController::keyboardShortcutsRequested);
    QSignalSpy settings(&controller, &AppController::settingsRequested);
    trigger(Command::showKeyboardShortcuts);
    trigger(Command::showSettings);
    QCOMPARE(shortcuts.count(), 1);
    QCOMPARE(settings.count(), 1);
}

void TestAppController::actions_areNamedAfterTheCatalogue()
{
    // Without hosted auth there is no gate, so every action exists and is reachable.
    AppController& controller = make(false);
    QStringList names;
    for (const QAction* action : controller.actions())
        names << action->objectName();
    names.sort();
    // Sorted first so the order in which actions() returns them does not matter; ten names, one
    // per command.
    QCOMPARE(names, (QStringList{"close-chat", "keyboard-shortcuts", "new-chat", "new-workspace", "next-chat",
                                 "open-workspace", "previous-chat", "refresh-workspace", "settings",
                                 "toggle-sidebar"}));
}

void TestAppController::actionsEnabled_followSelectionAndTabs()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    // Starts from no selection so the workspace-dependent commands begin disabled.
    f.navigation->setSelection(std::nullopt);
    QVERIFY(enabled(Command::newWorkspace) && enabled(Command::openWorkspace) &&
            enabled(Command::toggleSidebar));
    QVERIFY(!enabled(Command::refreshWorkspace) && !enabled(Command::newChat) &&
            !enabled(Command::closeCurrentChat));

    // Each change reaches the actions through the stores' signals, with nobody asking.
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QVERIFY(enabled(Command::refreshWorkspace) && enabled(Command::newChat) &&
            enabled(Command::closeCurrentChat));
    f.sessions->ensureCurrentSession(w); // the chat pane's first tab
    // One open tab: cycling has nowhere to go, so previous and next stay off.
    QCOMPARE(controller.openSessionCount(w), 1);
    QVERIFY(!enabled(Command::selectPreviousChat) && !enabled(Command::selectNextChat));

    // newChat opens a second session in the selected workspace, which makes cycling possible.
    trigger(Command::newChat);
    QCOMPARE(controller.openSessionCount(w), 2);
    QVERIFY(enabled(Command::selectPreviousChat) && enabled(Command::selectNextChat));

    // A selection whose workspace is unknown counts as no workspace.
    f.navigation->setSelection(
        WorkspaceNode{QStringLiteral("/elsewhere"), QUrl::fromLocalFile("/elsewhere")});
    // The id and URL match no added workspace, so workspace and chat commands go off again.
    QVERIFY(!enabled(Command::newChat));
    QVERIFY(!enabled(Command::selectNextChat));
}

void TestAppController::closeChatTab_withoutCurrentSession_onlyFocusesChat()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    // Started before the workspace is added, so adding it lets selection repair pick its root.
    controller.start();
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    QCOMPARE(f.navigation->selection()->workspaceID, w.id);
    // Focus moved away from the chat so the fallback of closeCurrentChat can be seen.
    f.navigation->setActivePane(ActivePane::sidebar);
    QVERIFY(enabled(Command::closeCurrentChat));
    QCOMPARE(controller.openSessionCount(w), 0);
    // No current session: nothing is closed (count stays 0), only the chat pane becomes active.
    controller.closeCurrentChat();
    QCOMPARE(controller.openSessionCount(w), 0);
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
}

void TestAppController::chatCommands_actOnSelectedWorkspace()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    f.sessions->ensureCurrentSession(w); // the chat pane's first tab
    const QString first = *f.sessions->currentSessionID(w);
    // Preview active beforehand, to show newChat also moves focus to the chat.
    f.navigation->setActivePane(ActivePane::preview);
    controller.newChat();
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
    const QString second = *f.sessions->currentSessionID(w);
    QVERIFY(second != first);
    // Tabs are [first, second] with second current; -1 goes to first, and -1 again wraps around to
    // second.
    controller.selectAdjacentChat(-1);
    QCOMPARE(*f.sessions->currentSessionID(w), first);
    controller.selectAdjacentChat(-1);
    QCOMPARE(*f.sessions->currentSessionID(w), second);
    // Closing second leaves one tab, and its neighbour first becomes current.
    controller.closeCurrentChat();
    QCOMPARE(controller.openSessionCount(w), 1);
    QCOMPARE(*f.sessions->currentSessionID(w), first);

    // refreshVersion goes up by one per refresh; the refresh completes asynchronously, hence the
    // polling with a 30 s limit.
    const qint64 version = f.workspaces->refreshVersion();
    controller.refreshWorkspace();
    QTRY_COMPARE_WITH_TIMEOUT(f.workspaces->refreshVersion(), version + 1, 30000);

    // The sidebar toggle flips the stored layout flag both ways.
    controller.toggleSidebar();
    // flag() returns an optional, so the comparison also checks the value was written, not only
    // its truth.
    QCOMPARE(f.settings->flag(SettingsKeys::layoutSidebarCollapsed), std::optional<bool>(true));
    controller.toggleSidebar();
    QCOMPARE(f.settings->flag(SettingsKeys::layoutSidebarCollapsed), std::optional<bool>(false));
}

void TestAppController::ensureSelection_keepsSelectionValid()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    // The relative paths create a/b/c.txt and d.txt under the workspace folder.
    const QString root =
        f.makeFolder(QStringLiteral("w"), {QStringLiteral("a/b/c.txt"), QStringLiteral("d.txt")});
    const Workspace w = f.addWorkspace(root);
    // start() repairs the empty selection to the first workspace's root.
    controller.start();
    // First appearance: the first workspace's root, as stored.
    QCOMPARE(f.navigation->selection()->url, w.url);

    const QUrl file = QUrl::fromLocalFile(root + QStringLiteral("/a/b/c.txt"));
    f.navigation->setSelection(WorkspaceNode{w.id, file});
    // The file still exists, so the rescan keeps it selected.
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->url, file);

    // Deleting the selected file moves the selection to its folder at the next rescan.
    QVERIFY(QFile::remove(file.toLocalFile()));
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->id(), root + QStringLiteral("/a/b"));

    // A vanished folder chain: the nearest existing folder above it.
    f.navigation->setSelection(WorkspaceNode{w.id, file});
    QVERIFY(QDir(root + QStringLiteral("/a/b")).removeRecursively());
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->id(), root + QStringLiteral("/a"));

    // ...unless it holds unsaved edits: it stays selected while they exist.
    bool unsaved = true;
    // The callable is asked at each rescan; it captures unsaved by reference, so flipping the bool
    // changes the answer without registering again.
    controller.setHoldsUnsavedEdits([&unsaved] { return unsaved; });
    const QUrl gone = QUrl::fromLocalFile(root + QStringLiteral("/a/gone.txt"));
    // gone.txt never existed, standing for a file known only to an unsaved editor.
    f.navigation->setSelection(WorkspaceNode{w.id, gone});
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->url, gone);
    unsaved = false;
    // Same selection, but no unsaved edits now: the rescan climbs to the nearest existing folder,
    // a.
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->id(), root + QStringLiteral("/a"));

    // The whole workspace folder gone: nothing selected after the rescan...
    QVERIFY(QDir(root).removeRecursively());
    f.loadTreeAndWait(w);
    // The first rescan after the folder went finds nothing to keep, so it clears the selection.
    QCOMPARE(f.navigation->selection(), std::nullopt);
    // ...and the first workspace's root at the next change.
    f.loadTreeAndWait(w);
    // The next change applies the first-appearance rule again: the first workspace's stored root,
    // whether or not its folder exists.
    QCOMPARE(f.navigation->selection()->url, w.url);
}

void TestAppController::ensureSelection_followsRemovedWorkspaces()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    const Workspace a = f.addWorkspace(f.makeFolder(QStringLiteral("a")));
    const Workspace b = f.addWorkspace(f.makeFolder(QStringLiteral("b")));
    controller.start();
    f.navigation->setSelection(WorkspaceNode{b.id, b.url});
    // Removing the selected workspace moves the selection to the one left.
    f.workspaces->removeWorkspace(b);
    QCOMPARE(f.navigation->selection()->workspaceID, a.id);
    f.workspaces->removeWorkspace(a);
    // No workspaces remain, so nothing can be selected.
    QCOMPARE(f.navigation->selection(), std::nullopt);
}

void TestAppController::ensureSelection_waitsForStart()
{
    // Before the window first appears the stored selection is left as it is, however the list moves.
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    const Workspace a = f.addWorkspace(f.makeFolder(QStringLiteral("a")));
    // The workspace was added before start(), yet nothing got selected.
    QCOMPARE(f.navigation->selection(), std::nullopt);
    controller.start();
    // start() is what applies the first-appearance rule.
    QCOMPARE(f.navigation->selection()->workspaceID, a.id);
}

void TestAppController::createWorkspace_selectsAndRemembersParent()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    // The parent path does not exist yet; the isDir check below shows creation makes it along with
    // the new folder.
    const QString parent = f.dir.filePath(QStringLiteral("chosen/parent"));
    // chatFocusRequest is a counter; a successful create raises it by one.
    const int focusBefore = f.navigation->chatFocusRequest();
    f.navigation->setActivePane(ActivePane::sidebar);

    const std::optional<QString> error =
        controller.createWorkspace(QStringLiteral("Notes"), QUrl::fromLocalFile(parent));
    // std::nullopt is success; a failure comes back as the sheet's message.
    QCOMPARE(error, std::nullopt);
    QVERIFY(QFileInfo(parent + QStringLiteral("/Notes")).isDir());
    // The parent is remembered under workspaceNewParentPath for the next sheet.
    QCOMPARE(f.settings->string(SettingsKeys::workspaceNewParentPath), parent);
    QCOMPARE(f.navigation->selection()->id(), parent + QStringLiteral("/Notes"));
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
    QCOMPARE(f.navigation->chatFocusRequest(), focusBefore + 1);
    // The next sheet proposes the remembered parent.
    QCOMPARE(controller.newWorkspaceParent(), QUrl::fromLocalFile(parent));

    // A name already taken: the message for the sheet, nothing remembered or selected.
    f.navigation->setSelection(std::nullopt);
    // Made beforehand so the name Taken collides under other.
    const QString other = f.makeFolder(QStringLiteral("other/Taken"));
    QCOMPARE(
        controller.createWorkspace(QStringLiteral("Taken"), QUrl::fromLocalFile(f.dir.filePath("other"))),
        std::optional<QString>(QStringLiteral(
            "A folder named Taken already exists. Open it as a workspace or choose a different name.")));
    // The failed create leaves the earlier parent remembered, not other.
    QCOMPARE(f.settings->string(SettingsKeys::workspaceNewParentPath), parent);
    QCOMPARE(f.navigation->selection(), std::nullopt);
    // A create failure is returned to the sheet only; it raises no workspace alert.
    QVERIFY(!controller.workspaceError());
}

void TestAppController::newWorkspaceParent_fallsBackToDefault()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    // With no stored parent, the store's default is proposed.
    QCOMPARE(controller.newWorkspaceParent(), WorkspaceStore::defaultNewWorkspaceParent());
    const QString existing = f.makeFolder(QStringLiteral("p"));
    // A stored parent that exists is proposed as it is.
    f.settings->setValue(SettingsKeys::workspaceNewParentPath, existing);
    QCOMPARE(controller.newWorkspaceParent(), QUrl::fromLocalFile(existing));
    QVERIFY(QDir(existing).removeRecursively());
    // A stored parent that no longer exists falls back to the default, while the stored setting
    // itself is kept unchanged.
    QCOMPARE(controller.newWorkspaceParent(), WorkspaceStore::defaultNewWorkspaceParent());
    QCOMPARE(f.settings->string(SettingsKeys::workspaceNewParentPath), existing);
}

void TestAppController::openWorkspace_selectsOrReportsError()
{
    AppController& controller = make(false);
    AppStoresFixture& f = *m_f;
    const QString folder = f.makeFolder(QStringLiteral("opened"), {QStringLiteral("file.txt")});
    // The answer given to each chooser request; std::nullopt stands for a cancelled panel.
    std::optional<QUrl> nextAnswer;
    QString shownMessage;
    QString shownPrompt;
    int asked = 0;
    // Records the request's message and prompt and answers it synchronously, as a panel would on
    // its choice.
    connect(f.workspaces.get(), &WorkspaceStore::folderChoiceRequested, &controller,
            [&](const WorkspaceStore::FolderChoiceRequest& request) {
                ++asked;
                shownMessage = request.message;
                shownPrompt = request.prompt;
                f.workspaces->takeChosenFolder(nextAnswer);
            });

    // Cancelled: nothing happens.
    controller.openWorkspace();
    QCOMPARE(asked, 1);
    QCOMPARE(shownMessage, QStringLiteral("Choose an existing workspace folder"));
    QCOMPARE(shownPrompt, QStringLiteral("Open"));
    QCOMPARE(f.workspaces->workspaces().size(), 0);
    QVERIFY(!controller.workspaceError());

    // A folder: added, selected, chat focused.
    nextAnswer = QUrl::fromLocalFile(folder);
    const int focus = f.navigation->chatFocusRequest();
    controller.openWorkspace();
    // Adding the workspace completes asynchronously, hence the polling.
    QTRY_COMPARE(f.workspaces->workspaces().size(), 1);
    QTRY_COMPARE(f.navigation->selection()->id(), folder);
    QCOMPARE(f.navigation->chatFocusRequest(), focus + 1);

    // The same folder again, with a file selected: back to its root, focus requested again.
    f.navigation->setSelection(
        WorkspaceNode{folder, QUrl::fromLocalFile(folder + QStringLiteral("/file.txt"))});
    controller.openWorkspace();
    QTRY_COMPARE(f.navigation->selection()->id(), folder);
    // Reopening the already added folder raises the focus counter again; the workspace count stays
    // at one, as checked further down.
    QCOMPARE(f.navigation->chatFocusRequest(), focus + 2);

    // A file is no folder: the error, and nothing else changes.
    QSignalSpy errorChanged(&controller, &AppController::workspaceErrorChanged);
    // A file instead of a folder makes the open fail with an error.
    nextAnswer = QUrl::fromLocalFile(folder + QStringLiteral("/file.txt"));
    controller.openWorkspace();
    QTRY_VERIFY(controller.workspaceError().has_value());
    QCOMPARE(controller.workspaceError()->title, QStringLiteral("Could Not Open Workspace"));
    QCOMPARE(controller.workspaceError()->message, QStringLiteral("file.txt is not a folder."));
    QCOMPARE(errorChanged.count(), 1);
    QCOMPARE(f.workspaces->workspaces().size(), 1);
    QCOMPARE(f.navigation->selection()->id(), folder);

    // Dismissing an older error leaves the shown one; dismissing the shown one clears it.
    controller.dismissWorkspaceError(QUuid::createUuid());
    QVERIFY(controller.workspaceError().has_value());
    controller.dismissWorkspaceError(controller.workspaceError()->id);
    QVERIFY(!controller.workspaceError().has_value());
    QCOMPARE(errorChanged.count(), 2);
}

QTEST_MAIN(TestAppController)
#include "tst_appcontroller.moc"
