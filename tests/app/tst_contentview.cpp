#include "AppStoresFixture.h"
#include "../chat/ChatFixture.h"
#include "app/ContentView.h"
#include "components/KeyboardShortcutsPanel.h"
#include "app/NativeThreePaneSplitView.h"
#include "app/NewWorkspaceSheet.h"
#include "app/PaneAdapter.h"
#include "components/ViewFlag.h"
#include "chat/ChatTurnActions.h"
#include "chat/ChatView.h"
#include "chat/ComposerEdit.h"
#include "chat/WorkspaceChatView.h"
#include "engine/ChatSession.h"
#include "components/OverlayMenuRow.h"
#include "platform/SettingsKeys.h"
#include "platform/StandardPath.h"
#include "preview/EditableTextFilePreview.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarView.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// A pane that offers preview commands, standing in for an editor with or without unsaved edits.
class EditingPane final : public QWidget
{
public:
    KavriPreviewCommandContext commandContext() const { return context; }
    KavriPreviewCommandContext context;
};

} // namespace

class TestContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void precedence_decidesWhatTheWindowShows_data();
    void precedence_decidesWhatTheWindowShows();
    void loading_keepsTheGateDown();
    void signInGate_disablesWorkspaceAndChatCommands();
    void commandFlags_followSelectionAndTabs();
    void closeChatTab_withoutCurrentSession_onlyFocusesChat();
    void chatCommands_actOnSelectedWorkspace();

    void ensureSelection_keepsSelectionValid();
    void ensureSelection_followsRemovedWorkspaces();
    void panes_reportCommandsAndUnsavedEdits_data();
    void panes_reportCommandsAndUnsavedEdits();

    void createWorkspace_selectsAndRemembersParent();
    void createWorkspace_failureStaysInSheet();
    void newWorkspaceParent_fallsBackToDefault();
    void openWorkspace_selectsOrAlerts();


    void showSettings_closesOverlaysAndReturnsToFreshPanes();
    void showSettings_asksPreviewAboutUnsavedEditsFirst();
    void deletedFileWithUnsavedEdits_staysSelectedAndSavesAgain();
    void accountPopover_closesOnEscapeOutsideClickAndCollapse();
    void keyboardShortcuts_openOverSettingsAndCloseOnScrim();
    void escapeInAccountPopover_leavesTheTurnRunning();
    void chatDraft_survivesPanesMadeAfresh_data();
    void chatDraft_survivesPanesMadeAfresh();

private:
    AppStoresFixture& fixture(bool hostedAuth);
    ContentView* makeView(AppStoresFixture& f, bool waitForAccount = true);
    // The view goes before the stores it observes.
    std::unique_ptr<AppStoresFixture> m_fixture;
    std::unique_ptr<ContentView> m_view;
};

void TestContentView::cleanup()
{
    m_view.reset();
    m_fixture.reset();
}

AppStoresFixture& TestContentView::fixture(bool hostedAuth)
{
    m_fixture = std::make_unique<AppStoresFixture>(hostedAuth);
    return *m_fixture;
}

ContentView* TestContentView::makeView(AppStoresFixture& f, bool waitForAccount)
{
    m_view = std::make_unique<ContentView>(f.stores());
    m_view->resize(1776, 940);
    if (waitForAccount) {
        if (!QTest::qWaitFor([&] { return f.account->authState() != KavriAccountStore::AuthState::loading; }))
            qWarning("the account is still loading");
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get()))
            qWarning("the view was not exposed");
    }
    return m_view.get();
}

void TestContentView::precedence_decidesWhatTheWindowShows_data()
{
    QTest::addColumn<bool>("hostedAuth");
    QTest::addColumn<bool>("settingsOpen");
    QTest::addColumn<int>("mode");

    QTest::newRow("no hosted auth: panes") << false << false << int(ContentView::Mode::panes);
    QTest::newRow("no hosted auth, settings") << false << true << int(ContentView::Mode::settings);
    QTest::newRow("signed out: sign-in screen") << true << false << int(ContentView::Mode::signIn);
    QTest::newRow("signed out, settings win") << true << true << int(ContentView::Mode::settings);
}

void TestContentView::precedence_decidesWhatTheWindowShows()
{
    QFETCH(bool, hostedAuth);
    QFETCH(bool, settingsOpen);
    QFETCH(int, mode);

    AppStoresFixture& f = fixture(hostedAuth);
    ContentView* view = makeView(f);
    if (settingsOpen)
        view->showSettings();
    QCOMPARE(int(view->mode()), mode);
    QCOMPARE(view->splitView() != nullptr, mode == int(ContentView::Mode::panes));
    QCOMPARE(view->signInView() != nullptr, mode == int(ContentView::Mode::signIn));
    QCOMPARE(view->settingsView() != nullptr, mode == int(ContentView::Mode::settings));
    QCOMPARE(view->previewCommandContext().has_value(), mode == int(ContentView::Mode::panes));
    if (view->settingsView())
        QVERIFY(view->settingsView()->backButton() != nullptr);
}

void TestContentView::loading_keepsTheGateDown()
{
    AppStoresFixture& f = fixture(true);
    ContentView* view = makeView(f, false);
    QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::loading);
    QCOMPARE(view->mode(), ContentView::Mode::loading);
    QVERIFY(!view->isSignInGated());
    const KavriAppCommandContext c = view->appCommandContext();
    QVERIFY(c.canNewWorkspace);
    QVERIFY(c.canToggleSidebar);
    view->presentNewWorkspaceSheet();
    QVERIFY(view->isNewWorkspacePresented());
    QVERIFY(!view->previewCommandContext());
    QTRY_COMPARE(view->mode(), ContentView::Mode::signIn);
}

void TestContentView::signInGate_disablesWorkspaceAndChatCommands()
{
    AppStoresFixture& f = fixture(true);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    f.sessions->newSession(w);
    f.sessions->newSession(w);
    QVERIFY(view->isSignInGated());
    const KavriAppCommandContext c = view->appCommandContext();
    QVERIFY(!c.canNewWorkspace);
    QVERIFY(!c.canOpenWorkspace);
    QVERIFY(!c.canToggleSidebar);
    QVERIFY(!c.canRefreshWorkspace);
    QVERIFY(!c.canNewChat);
    QVERIFY(!c.canCloseCurrentChat);
    QVERIFY(!c.canSelectPreviousChat);
    QVERIFY(!c.canSelectNextChat);

    // No path opens the sheet or the open panel behind the gate.
    int chooserCalls = 0;
    f.workspaces->setFolderChooser([&](const auto&, auto answer) {
        ++chooserCalls;
        answer(std::nullopt);
    });
    view->presentNewWorkspaceSheet();
    view->openWorkspace();
    QVERIFY(!view->isNewWorkspacePresented());
    QCOMPARE(chooserCalls, 0);

    // Settings and the keyboard shortcuts still work, the settings over the sign-in screen.
    c.showKeyboardShortcuts();
    QVERIFY(view->isKeyboardShortcutsPresented());
    c.showSettings();
    QCOMPARE(view->mode(), ContentView::Mode::settings);
}

void TestContentView::commandFlags_followSelectionAndTabs()
{
    AppStoresFixture& f = fixture(false);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    f.navigation->setSelection(std::nullopt);
    KavriAppCommandContext c = view->appCommandContext();
    QVERIFY(c.canNewWorkspace && c.canOpenWorkspace && c.canToggleSidebar);
    QVERIFY(!c.canRefreshWorkspace && !c.canNewChat && !c.canCloseCurrentChat);

    QSignalSpy changed(view, &ContentView::commandContextChanged);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QVERIFY(changed.count() >= 1);
    // Showing the workspace opened its first tab: one tab, so no cycling.
    QCOMPARE(view->openSessionCount(w), 1);
    c = view->appCommandContext();
    QVERIFY(c.canRefreshWorkspace && c.canNewChat && c.canCloseCurrentChat);
    QVERIFY(!c.canSelectPreviousChat && !c.canSelectNextChat);

    changed.clear();
    view->newChat();
    QVERIFY(changed.count() >= 1);
    c = view->appCommandContext();
    QVERIFY(c.canSelectPreviousChat && c.canSelectNextChat);

    // A selection whose workspace is unknown counts as no workspace.
    f.navigation->setSelection(
        WorkspaceNode{QStringLiteral("/elsewhere"), QUrl::fromLocalFile("/elsewhere")});
    QVERIFY(!view->appCommandContext().canNewChat);
}

void TestContentView::closeChatTab_withoutCurrentSession_onlyFocusesChat()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    view->showSettings(); // no chat pane to open a first tab
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    QCOMPARE(f.navigation->selection()->workspaceID, w.id);
    f.navigation->setActivePane(ActivePane::sidebar);
    QVERIFY(view->appCommandContext().canCloseCurrentChat);
    QCOMPARE(view->openSessionCount(w), 0);
    view->closeCurrentChat();
    QCOMPARE(view->openSessionCount(w), 0);
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
}

void TestContentView::chatCommands_actOnSelectedWorkspace()
{
    AppStoresFixture& f = fixture(false);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    const QString first = *f.sessions->currentSessionID(w);
    f.navigation->setActivePane(ActivePane::preview);
    view->newChat();
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
    const QString second = *f.sessions->currentSessionID(w);
    QVERIFY(second != first);
    view->selectAdjacentChat(-1);
    QCOMPARE(*f.sessions->currentSessionID(w), first);
    view->selectAdjacentChat(-1);
    QCOMPARE(*f.sessions->currentSessionID(w), second);
    view->closeCurrentChat();
    QCOMPARE(view->openSessionCount(w), 1);
    QCOMPARE(*f.sessions->currentSessionID(w), first);

    const qint64 version = f.workspaces->refreshVersion();
    view->refreshWorkspace();
    QTRY_COMPARE_WITH_TIMEOUT(f.workspaces->refreshVersion(), version + 1, 30000);
}

void TestContentView::ensureSelection_keepsSelectionValid()
{
    AppStoresFixture& f = fixture(false);
    const QString root =
        f.makeFolder(QStringLiteral("w"), {QStringLiteral("a/b/c.txt"), QStringLiteral("d.txt")});
    const Workspace w = f.addWorkspace(root);
    makeView(f);
    // First appearance: the first workspace's root, as stored.
    QCOMPARE(f.navigation->selection()->url, w.url);

    const QUrl file = QUrl::fromLocalFile(root + QStringLiteral("/a/b/c.txt"));
    f.navigation->setSelection(WorkspaceNode{w.id, file});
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

    // The whole workspace folder gone: nothing selected after the rescan...
    QVERIFY(QDir(root).removeRecursively());
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection(), std::nullopt);
    // ...and the first workspace's root at the next change.
    f.loadTreeAndWait(w);
    QCOMPARE(f.navigation->selection()->url, w.url);
}

void TestContentView::ensureSelection_followsRemovedWorkspaces()
{
    AppStoresFixture& f = fixture(false);
    const Workspace a = f.addWorkspace(f.makeFolder(QStringLiteral("a")));
    const Workspace b = f.addWorkspace(f.makeFolder(QStringLiteral("b")));
    makeView(f);
    f.navigation->setSelection(WorkspaceNode{b.id, b.url});
    f.workspaces->removeWorkspace(b);
    QCOMPARE(f.navigation->selection()->workspaceID, a.id);
    f.workspaces->removeWorkspace(a);
    QCOMPARE(f.navigation->selection(), std::nullopt);
}

void TestContentView::createWorkspace_selectsAndRemembersParent()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    const QString parent = f.dir.filePath(QStringLiteral("chosen/parent"));
    view->presentNewWorkspaceSheet();
    QVERIFY(view->isNewWorkspacePresented());
    const int focusBefore = f.navigation->chatFocusRequest();
    f.navigation->setActivePane(ActivePane::sidebar);

    const std::optional<QString> error =
        view->createWorkspace(QStringLiteral("Notes"), QUrl::fromLocalFile(parent));
    QCOMPARE(error, std::nullopt);
    QVERIFY(!view->isNewWorkspacePresented());
    QVERIFY(QFileInfo(parent + QStringLiteral("/Notes")).isDir());
    QCOMPARE(f.settings->string(SettingsKeys::workspaceNewParentPath), parent);
    QCOMPARE(f.navigation->selection()->id(), parent + QStringLiteral("/Notes"));
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
    QCOMPARE(f.navigation->chatFocusRequest(), focusBefore + 1);
    // The next sheet proposes the remembered parent.
    QCOMPARE(view->newWorkspaceParent(), QUrl::fromLocalFile(parent));
}

void TestContentView::createWorkspace_failureStaysInSheet()
{
    AppStoresFixture& f = fixture(false);
    f.makeFolder(QStringLiteral("parent/Taken"));
    ContentView* view = makeView(f);
    f.navigation->setSelection(std::nullopt);
    view->presentNewWorkspaceSheet();
    NewWorkspaceSheet* sheet = view->newWorkspaceSheet();
    QVERIFY(sheet);
    sheet->setParentDirectory(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("parent"))));
    sheet->nameField()->setText(QStringLiteral("Taken"));
    sheet->create();
    QVERIFY(view->isNewWorkspacePresented());
    QCOMPARE(sheet->errorMessage(),
             QStringLiteral(
                 "A folder named Taken already exists. Open it as a workspace or choose a different name."));
    QVERIFY(!f.settings->contains(SettingsKeys::workspaceNewParentPath));
    QCOMPARE(f.navigation->selection(), std::nullopt);
    QVERIFY(!view->workspaceError());
}

void TestContentView::newWorkspaceParent_fallsBackToDefault()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    QCOMPARE(view->newWorkspaceParent(), WorkspaceStore::defaultNewWorkspaceParent());
    const QString existing = f.makeFolder(QStringLiteral("p"));
    f.settings->setValue(SettingsKeys::workspaceNewParentPath, existing);
    QCOMPARE(view->newWorkspaceParent(), QUrl::fromLocalFile(existing));
    QVERIFY(QDir(existing).removeRecursively());
    QCOMPARE(view->newWorkspaceParent(), WorkspaceStore::defaultNewWorkspaceParent());
    QCOMPARE(f.settings->string(SettingsKeys::workspaceNewParentPath), existing);
}

void TestContentView::openWorkspace_selectsOrAlerts()
{
    AppStoresFixture& f = fixture(false);
    const QString folder = f.makeFolder(QStringLiteral("opened"), {QStringLiteral("file.txt")});
    ContentView* view = makeView(f);
    std::optional<QUrl> nextAnswer;
    QString shownMessage;
    QString shownPrompt;
    f.workspaces->setFolderChooser([&](const WorkspaceStore::FolderChoiceRequest& request, auto answer) {
        shownMessage = request.message;
        shownPrompt = request.prompt;
        answer(nextAnswer);
    });

    // Cancelled: nothing happens.
    view->openWorkspace();
    QTest::qWait(10);
    QCOMPARE(shownMessage, QStringLiteral("Choose an existing workspace folder"));
    QCOMPARE(shownPrompt, QStringLiteral("Open"));
    QCOMPARE(f.workspaces->workspaces().size(), 0);
    QVERIFY(!view->workspaceError());

    // A folder: added, selected, chat focused.
    nextAnswer = QUrl::fromLocalFile(folder);
    const int focus = f.navigation->chatFocusRequest();
    view->openWorkspace();
    QTRY_COMPARE(f.workspaces->workspaces().size(), 1);
    QTRY_COMPARE(f.navigation->selection()->id(), folder);
    QCOMPARE(f.navigation->chatFocusRequest(), focus + 1);

    // The same folder again, with a file selected: back to its root, focus requested again.
    f.navigation->setSelection(
        WorkspaceNode{folder, QUrl::fromLocalFile(folder + QStringLiteral("/file.txt"))});
    view->openWorkspace();
    QTRY_COMPARE(f.navigation->selection()->id(), folder);
    QCOMPARE(f.navigation->chatFocusRequest(), focus + 2);

    // A file is no folder: the alert, and nothing else changes.
    nextAnswer = QUrl::fromLocalFile(folder + QStringLiteral("/file.txt"));
    view->openWorkspace();
    QTRY_VERIFY(view->workspaceError().has_value());
    QCOMPARE(view->workspaceError()->title, QStringLiteral("Could Not Open Workspace"));
    QCOMPARE(view->workspaceError()->message, QStringLiteral("file.txt is not a folder."));
    QVERIFY(view->workspaceAlert());
    QCOMPARE(view->workspaceAlert()->text(), QStringLiteral("Could Not Open Workspace"));
    QCOMPARE(view->workspaceAlert()->informativeText(), QStringLiteral("file.txt is not a folder."));
    QCOMPARE(f.workspaces->workspaces().size(), 1);
    QCOMPARE(f.navigation->selection()->id(), folder);
    view->workspaceAlert()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!view->workspaceError().has_value());
}

void TestContentView::showSettings_closesOverlaysAndReturnsToFreshPanes()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    SidebarView* sidebarBefore = view->sidebarPane();
    QPointer<FilePreview> previewBefore = view->previewPane();
    view->setKeyboardShortcutsPresented(true);
    view->isSettingsPopoverOpen().setValue(true);
    QVERIFY(view->accountPopover());

    view->showSettings();
    QVERIFY(!view->isKeyboardShortcutsPresented());
    QVERIFY(!view->isSettingsPopoverOpen().value());
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    QVERIFY(!view->previewCommandContext());

    view->settingsView()->backButton()->click();
    QCOMPARE(view->mode(), ContentView::Mode::panes);
    QTRY_VERIFY(previewBefore.isNull());
    QVERIFY(view->sidebarPane() && view->sidebarPane() != sidebarBefore);
    QVERIFY(view->previewCommandContext());
}

void TestContentView::deletedFileWithUnsavedEdits_staysSelectedAndSavesAgain()
{
    AppStoresFixture& f = fixture(false);
    const QString root = f.makeFolder(QStringLiteral("w"), {QStringLiteral("sub/a.txt")});
    const Workspace w = f.addWorkspace(root);
    ContentView* view = makeView(f);
    const QString file = root + QStringLiteral("/sub/a.txt");
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(file)});
    QPointer<FilePreview> preview = view->previewPane();
    QTRY_VERIFY(preview->commandContext().canToggleEditMode);
    preview->commandContext().toggleEditMode();
    auto* editable = qobject_cast<EditableTextFilePreview*>(preview->preview()->content());
    QVERIFY(editable);
    QList<TextFileDocument::SaveResult> asked;
    editable->setConflictPrompt([&asked](TextFileDocument::SaveResult conflict) {
        asked << conflict;
        return true;
    });
    editable->editor()->insertPlainText(QStringLiteral("typed"));
    QVERIFY(QDir(root + QStringLiteral("/sub")).removeRecursively());

    // Tree loads (the agent's tool calls) keep the selection on the file, raise no alert, and show
    // the file as changed on disk.
    for (int load = 0; load < 2; ++load) {
        QSignalSpy checked(editable, &EditableTextFilePreview::refreshed);
        f.workspaces->loadTree(w);
        QVERIFY(checked.wait(20000));
        QVERIFY(f.navigation->selection());
        QCOMPARE(f.navigation->selection()->id(), StandardPath::standardized(file));
        QVERIFY(!preview->showsUnsavedSelectionAlert());
        QCOMPARE(preview->preview()->content(), editable);
        QCOMPARE(preview->editController().errorMessage(), std::optional<QString>(QStringLiteral("Changed on disk")));
    }

    // Save asks, then writes the file again, its folder too.
    preview->commandContext().save();
    QTRY_VERIFY_WITH_TIMEOUT(!preview->editController().isDirty(), 20000);
    QCOMPARE(asked, QList{TextFileDocument::SaveResult::deletedOnDisk});
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray("typedx"));
}

void TestContentView::showSettings_asksPreviewAboutUnsavedEditsFirst()
{
    AppStoresFixture& f = fixture(false);
    const QString root = f.makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt")});
    const Workspace w = f.addWorkspace(root);
    ContentView* view = makeView(f);
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/a.txt"))});
    QPointer<FilePreview> preview = view->previewPane();
    QTRY_VERIFY(preview->commandContext().canToggleEditMode);
    preview->commandContext().toggleEditMode();
    auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
    QVERIFY(editor);
    editor->insertPlainText(QStringLiteral("typed"));

    QList<bool> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    preview->setLeavePrompt([&](bool mayCancel) {
        asked << mayCancel;
        return answer;
    });
    view->showSettings();
    QCOMPARE(asked, QList<bool>{true});
    QCOMPARE(view->mode(), ContentView::Mode::panes);
    QCOMPARE(view->previewPane(), preview.data());
    QVERIFY(!view->isSettingsPresented());

    answer = QMessageBox::Save;
    view->showSettings();
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    QFile file(root + QStringLiteral("/a.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("typedx"));
}

void TestContentView::accountPopover_closesOnEscapeOutsideClickAndCollapse()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    ViewFlag& open = view->isSettingsPopoverOpen();

    view->sidebarPane()->settingsButton()->click();
    QVERIFY(open.value());
    SidebarSettingsPopover* popover = view->accountPopover();
    QVERIFY(popover);
    QTRY_VERIFY(popover->hasFocus());
    QCOMPARE(popover->x(), 10);
    QCOMPARE(popover->geometry().bottom() + 1, view->height() - 56);
    QTest::keyClick(popover, Qt::Key_Escape);
    QVERIFY(!open.value());

    open.setValue(true);
    QTest::mouseClick(view->accountPopover(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(open.value());
    QTest::mouseClick(view->accountPopover()->parentWidget(), Qt::LeftButton, {}, QPoint(900, 300));
    QVERIFY(!open.value());

    open.setValue(true);
    view->toggleSidebar();
    QVERIFY(!open.value());
    view->toggleSidebar();
    QVERIFY(!open.value());

    // The popover's "Settings" row closes it, then shows the settings.
    open.setValue(true);
    emit view->accountPopover()->settingsRow()->clicked();
    QVERIFY(!open.value());
    QCOMPARE(view->mode(), ContentView::Mode::settings);
}

void TestContentView::keyboardShortcuts_openOverSettingsAndCloseOnScrim()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    view->showSettings();
    view->setKeyboardShortcutsPresented(true);
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    KeyboardShortcutsPanel* panel = view->keyboardShortcutsPanel();
    QVERIFY(panel);
    QCOMPARE(panel->geometry().center(), view->rect().center());
    QTest::mouseClick(panel->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!view->isKeyboardShortcutsPresented());

    view->setKeyboardShortcutsPresented(true);
    QTRY_VERIFY(view->keyboardShortcutsPanel()->isSearchFocused());
    QTest::keyClick(view->keyboardShortcutsPanel()->searchField(), Qt::Key_Escape);
    QVERIFY(!view->isKeyboardShortcutsPresented());
}

void TestContentView::panes_reportCommandsAndUnsavedEdits_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<bool>("unsaved");
    QTest::newRow("viewing") << false << false << false;
    QTest::newRow("editing, all saved") << true << false << false;
    QTest::newRow("editing, unsaved changes") << true << true << true;
}

void TestContentView::panes_reportCommandsAndUnsavedEdits()
{
    QFETCH(bool, editing);
    QFETCH(bool, canSave);
    QFETCH(bool, unsaved);
    auto editor = std::make_unique<EditingPane>();
    editor->context.isEditing = editing;
    editor->context.canSave = canSave;
    const PaneAdapter<EditingPane> pane(editor.get());
    QCOMPARE(pane.widget(), editor.get());
    QVERIFY(pane.commandContext());
    QCOMPARE(pane.commandContext()->isEditing, editing);
    QCOMPARE(pane.hasUnsavedEdits(), unsaved);

    // A pane without commands of its own offers none and never holds edits; a pane that is gone
    // offers nothing.
    QLabel label;
    const PaneAdapter<QLabel> plain(&label);
    QCOMPARE(plain.commandContext(), std::nullopt);
    QVERIFY(!plain.hasUnsavedEdits());
    editor.reset();
    QCOMPARE(pane.commandContext(), std::nullopt);
    QCOMPARE(pane.widget(), nullptr);

    // The window's own panes: nothing is being edited in a fresh window.
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    QVERIFY(!view->hasUnsavedEdits());
    QVERIFY(view->previewCommandContext());
}

void TestContentView::escapeInAccountPopover_leavesTheTurnRunning()
{
    AppStoresFixture& f = fixture(false);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QTRY_VERIFY(view->window()->isActiveWindow());
    ChatSession* session = f.sessions->ensureCurrentSession(w);
    session->beginTurn(QStringLiteral("question"), QStringLiteral("turn-1"));
    session->beginStreaming();

    view->sidebarPane()->settingsButton()->click();
    SidebarSettingsPopover* popover = view->accountPopover();
    QVERIFY(popover);
    QTRY_VERIFY(popover->hasFocus());
    QTest::keyClick(popover, Qt::Key_Escape);
    QVERIFY(!view->isSettingsPopoverOpen().value());
    QCOMPARE(session->turnStatus(), ChatTurnStatus::streaming);

    // With the popover gone the same key stops the reply (cancelling, or over at once with no engine
    // to tell).
    QTest::keyClick(view->chatPane()->composer(), Qt::Key_Escape);
    QVERIFY(session->turnStatus() == ChatTurnStatus::cancelling || session->turnStatus() == ChatTurnStatus::ready);
}

void TestContentView::chatDraft_survivesPanesMadeAfresh_data()
{
    QTest::addColumn<QString>("away");
    QTest::newRow("sign-in started from the composer") << "sign-in";
    QTest::newRow("settings and back") << "settings";
}

// The window makes its panes afresh when it comes back from another screen; the message being
// written comes back with them.
void TestContentView::chatDraft_survivesPanesMadeAfresh()
{
    QFETCH(QString, away);
    AppStoresFixture& f = fixture(false);
    HostedServices services;
    services.install(f, true);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::signedIn);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QPointer<ComposerEdit> composer = view->chatPane()->composer();
    QVERIFY(composer);
    composer->setFocus();
    QTest::keyClicks(composer, QStringLiteral("half a thought"));

    if (away == QLatin1String("sign-in")) {
        view->chatPane()->workspaceChat()->turnActions().signIn();
        QCOMPARE(view->mode(), ContentView::Mode::signIn);
        f.account->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=abc")));
        QTRY_COMPARE(view->mode(), ContentView::Mode::panes);
    } else {
        view->showSettings();
        QCOMPARE(view->mode(), ContentView::Mode::settings);
        view->settingsView()->backButton()->click();
        QCOMPARE(view->mode(), ContentView::Mode::panes);
    }
    QTRY_VERIFY(composer.isNull());
    ComposerEdit* fresh = view->chatPane()->composer();
    QVERIFY(fresh);
    QCOMPARE(fresh->toPlainText(), QStringLiteral("half a thought"));
    QCOMPARE(view->chatPane()->workspaceChat()->state().draft(), QStringLiteral("half a thought"));

    // The welcome screen in between drops the chat with its draft, as before.
    f.navigation->setSelection(std::nullopt);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QVERIFY(view->chatPane()->composer()->toPlainText().isEmpty());
}

QTEST_MAIN(TestContentView)
#include "tst_contentview.moc"
