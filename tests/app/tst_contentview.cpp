/*
 * Tests ContentView, which picks the window's screen (loading, sign-in, settings or the three
 * panes) from the stores, and hosts the overlays: the new-workspace sheet, the keyboard shortcuts
 * panel, the account popover and the workspace alert. Each test makes an AppStoresFixture through
 * fixture and then a ContentView through makeView, which waits for the account to finish loading
 * and shows the view at a fixed size so geometry checks have known numbers. Tests drive the view
 * by real clicks and keys on its window, by the controller's actions and by store changes, then
 * check mode(), which child widgets exist and what the stores hold. Panes are made afresh on each
 * return to them, so tests keep QPointers to see old panes deleted.
 */
#include "../chat/ChatFixture.h"
#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "app/FolderChooserDialog.h"
#include "app/KeyboardShortcutsPanel.h"
#include "app/NewWorkspaceSheet.h"
#include "app/ThreePaneSplitView.h"
#include "chat/ChatTurnActions.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "components/OverlayMenuRow.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "platform/SettingsKeys.h"
#include "platform/StandardPath.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "support/EventTurns.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

class TestContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test; fixture replaces m_fixture while an old view would still exist, so the
    // view must be reset first here.
    void cleanup();

    void precedence_decidesWhatTheWindowShows_data();
    void precedence_decidesWhatTheWindowShows();
    void loading_keepsTheGateDown();
    void openingAfterFirstFrame_makesPanesOnlyOnceShownAndGivesWayToSettings();
    void signInGate_keepsSheetClosedButShowsSettingsAndShortcuts();
    void firstAppearance_selectsAndFirstTabFollows();
    void unsavedEdits_countWhileASaveRuns();

    void newWorkspaceSheet_createsSelectsAndCloses();
    void createWorkspace_failureStaysInSheet();
    void openWorkspace_failureShowsAlertUntilDismissed();

    void showSettings_closesOverlaysAndReturnsToFreshPanes();
    void showSettings_asksPreviewAboutUnsavedEditsFirst();
    void deletedFileWithUnsavedEdits_staysSelectedAndSavesAgain();
    void accountPopover_closesOnEscapeOutsideClickAndCollapse();
    void keyboardShortcuts_openOverSettingsAndCloseOnScrim();
    void escape_leavesSettingsAfterTheShortcutsPanelClosed_data();
    void escape_leavesSettingsAfterTheShortcutsPanelClosed();
    void doubleClickOnAFile_opensItAndSelectsNoText_data();
    void doubleClickOnAFile_opensItAndSelectsNoText();
    void escapeInAccountPopover_leavesTheTurnRunning();
    void chatDraft_survivesPanesMadeAfresh_data();
    void chatDraft_survivesPanesMadeAfresh();

private:
    // Replaces any earlier fixture and returns a reference owned by m_fixture.
    AppStoresFixture& fixture(bool hostedAuth);
    // With waitForAccount false the view is neither shown nor waited for, so the account may still
    // be loading and the caller decides when to show it.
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
    // A fixed size, so the popover and panel positions checked below come out the same on every
    // machine.
    m_view->resize(1776, 940);
    if (waitForAccount) {
        // A timeout only warns, and the test's own checks then report what went wrong.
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
    // The mode is carried as an int, so the row data can use a plain int column.
    QTest::addColumn<int>("mode");

    QTest::newRow("no hosted auth: panes") << false << false << int(ContentView::Mode::panes);
    QTest::newRow("no hosted auth, settings") << false << true << int(ContentView::Mode::settings);
    QTest::newRow("signed out: sign-in screen") << true << false << int(ContentView::Mode::signIn);
    // Settings take precedence over the sign-in screen.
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
    // Only the widget of the current mode exists; the others are null, and the preview edit
    // controller exists only with the panes.
    QCOMPARE(view->splitView() != nullptr, mode == int(ContentView::Mode::panes));
    QCOMPARE(view->signInView() != nullptr, mode == int(ContentView::Mode::signIn));
    QCOMPARE(view->settingsView() != nullptr, mode == int(ContentView::Mode::settings));
    QCOMPARE(view->previewEditController() != nullptr, mode == int(ContentView::Mode::panes));
    if (view->settingsView())
        QVERIFY(view->settingsView()->backButton() != nullptr);
}

void TestContentView::loading_keepsTheGateDown()
{
    AppStoresFixture& f = fixture(true);
    // Not shown and not waited for, so the account is still loading for the first checks.
    ContentView* view = makeView(f, false);
    QCOMPARE(f.account->authState(), KavriAccountStore::AuthState::loading);
    QCOMPARE(view->mode(), ContentView::Mode::loading);
    // While loading, the gate is down and the sheet can be presented, even though no panes, and so
    // no preview edit controller, exist.
    view->presentNewWorkspaceSheet();
    QVERIFY(view->isNewWorkspacePresented());
    QVERIFY(!view->previewEditController());
    // Once loading ends with hosted auth and no sign-in, the sign-in screen replaces loading.
    QTRY_COMPARE(view->mode(), ContentView::Mode::signIn);
}

namespace {

// Panes that exist, shown or still being made: sidebars, chats and previews together.
int paneCount()
{
    // Counts across every widget of the application, hidden or unparented too, so a half-made pane
    // is counted as well.
    int count = 0;
    for (QWidget* w : QApplication::allWidgets())
        count += qobject_cast<SidebarView*>(w) || qobject_cast<ChatView*>(w) || qobject_cast<FilePreview*>(w);
    return count;
}

} // namespace

// Opening after the first frame: nothing is made while the view waits for it, however long; once it
// is painted, the panes come one per turn, and a screen asked for meanwhile takes their place
// without leaving a half-made pane behind.
void TestContentView::openingAfterFirstFrame_makesPanesOnlyOnceShownAndGivesWayToSettings()
{
    AppStoresFixture& f = fixture(false);
    QTRY_VERIFY(f.account->authState() != KavriAccountStore::AuthState::loading);
    // afterFirstFrame defers making panes until the view has been painted once.
    m_view = std::make_unique<ContentView>(f.stores(), ContentView::Opening::afterFirstFrame);
    m_view->resize(1776, 940);
    QSignalSpy firstFrame(m_view.get(), &ContentView::firstFrameShown);
    // Spins the event loop while the view is hidden; no frame, so nothing may be made.
    TestSupport::runTurns();
    QCOMPARE(firstFrame.count(), 0);
    QCOMPARE(m_view->mode(), ContentView::Mode::loading);
    QCOMPARE(paneCount(), 0);

    m_view->show();
    // A pass of the event loop between looks: the panes come one per turn.
    QVERIFY(QTest::qWaitFor([] { return paneCount() > 0; }));
    QCOMPARE(firstFrame.count(), 1);
    QCOMPARE(m_view->mode(), ContentView::Mode::loading);
    // Sidebar, chat and preview make three, so fewer means the panes are still being made.
    QVERIFY(paneCount() < 3);
    m_view->showSettings();
    QCOMPARE(m_view->mode(), ContentView::Mode::settings);
    // Settings take over at once and drop the panes made so far.
    QCOMPARE(paneCount(), 0);
    TestSupport::runTurns();
    // More turns do not bring the remaining panes back while the settings show.
    QCOMPARE(paneCount(), 0);

    // Back from the settings, the panes are made at once, as on every later return.
    m_view->settingsView()->backButton()->click();
    QCOMPARE(m_view->mode(), ContentView::Mode::panes);
    // All three exist straight after the click, with no turns in between.
    QCOMPARE(paneCount(), 3);
}

void TestContentView::signInGate_keepsSheetClosedButShowsSettingsAndShortcuts()
{
    AppStoresFixture& f = fixture(true);
    ContentView* view = makeView(f);
    QCOMPARE(view->mode(), ContentView::Mode::signIn);
    const AppController& c = view->controller();
    view->presentNewWorkspaceSheet();
    // Three paths to the sheet are tried, the view's own, the action and the controller's slot;
    // none opens it behind the gate.
    c.action(AppController::Command::newWorkspace)->trigger();
    view->controller().newWorkspace();
    QVERIFY(!view->isNewWorkspacePresented());

    // Settings and the keyboard shortcuts still work, the settings over the sign-in screen.
    c.action(AppController::Command::showKeyboardShortcuts)->trigger();
    QVERIFY(view->isKeyboardShortcutsPresented());
    c.action(AppController::Command::showSettings)->trigger();
    QCOMPARE(view->mode(), ContentView::Mode::settings);
}

void TestContentView::firstAppearance_selectsAndFirstTabFollows()
{
    AppStoresFixture& f = fixture(false);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    QCOMPARE(f.navigation->selection(), std::nullopt);
    // Showing the view counts as the first appearance, which selects the first workspace's root.
    ContentView* view = makeView(f);
    // First appearance: the first workspace's root.
    QCOMPARE(f.navigation->selection()->url, w.url);

    // Clearing the selection turns newChat off; selecting the workspace again turns it back on.
    f.navigation->setSelection(std::nullopt);
    const AppController& c = view->controller();
    using Command = AppController::Command;
    QVERIFY(!c.action(Command::newChat)->isEnabled());
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    // Showing the workspace opened its first tab: one tab, so no cycling.
    QCOMPARE(view->controller().openSessionCount(w), 1);
    QVERIFY(c.action(Command::refreshWorkspace)->isEnabled() && c.action(Command::newChat)->isEnabled() &&
            c.action(Command::closeCurrentChat)->isEnabled());
    QVERIFY(!c.action(Command::selectPreviousChat)->isEnabled() &&
            !c.action(Command::selectNextChat)->isEnabled());
}

void TestContentView::newWorkspaceSheet_createsSelectsAndCloses()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    // The parent exists here, so only the Notes folder is created by the sheet.
    const QString parent = f.makeFolder(QStringLiteral("chosen/parent"));
    view->presentNewWorkspaceSheet();
    NewWorkspaceSheet* sheet = view->newWorkspaceSheet();
    QVERIFY(sheet);
    // The sheet starts at the parent the controller proposes.
    QCOMPARE(sheet->parentDirectory(), view->controller().newWorkspaceParent());
    sheet->setParentDirectory(QUrl::fromLocalFile(parent));
    sheet->nameField()->setText(QStringLiteral("Notes"));
    // A successful create closes the sheet, selects the new folder and activates the chat.
    sheet->create();
    QVERIFY(!view->isNewWorkspacePresented());
    QVERIFY(QFileInfo(parent + QStringLiteral("/Notes")).isDir());
    QCOMPARE(f.navigation->selection()->id(), parent + QStringLiteral("/Notes"));
    QCOMPARE(f.navigation->activePane(), ActivePane::chat);
}

void TestContentView::createWorkspace_failureStaysInSheet()
{
    AppStoresFixture& f = fixture(false);
    // Made before the view, so the name Taken collides under parent.
    f.makeFolder(QStringLiteral("parent/Taken"));
    ContentView* view = makeView(f);
    f.navigation->setSelection(std::nullopt);
    view->presentNewWorkspaceSheet();
    NewWorkspaceSheet* sheet = view->newWorkspaceSheet();
    QVERIFY(sheet);
    sheet->setParentDirectory(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("parent"))));
    sheet->nameField()->setText(QStringLiteral("Taken"));
    sheet->create();
    // On failure the sheet stays open with the controller's message; no parent is remembered,
    // nothing is selected and no alert is raised.
    QVERIFY(view->isNewWorkspacePresented());
    QCOMPARE(sheet->errorMessage(),
             QStringLiteral(
                 "A folder named Taken already exists. Open it as a workspace or choose a different name."));
    QVERIFY(!f.settings->contains(SettingsKeys::workspaceNewParentPath));
    QCOMPARE(f.navigation->selection(), std::nullopt);
    QVERIFY(!view->controller().workspaceError());
}

void TestContentView::openWorkspace_failureShowsAlertUntilDismissed()
{
    AppStoresFixture& f = fixture(false);
    const QString folder = f.makeFolder(QStringLiteral("opened"), {QStringLiteral("file.txt")});
    ContentView* view = makeView(f);
    // The open panel comes over the window; a file is no folder: the alert.
    view->controller().openWorkspace();
    FolderChooserDialog* chooser = nullptr;
    QTRY_VERIFY((chooser = view->window()->findChild<FolderChooserDialog*>()));
    chooser->choose(QUrl::fromLocalFile(folder + QStringLiteral("/file.txt")));
    QTRY_VERIFY(view->workspaceAlert());
    QCOMPARE(view->workspaceAlert()->text(), QStringLiteral("Could Not Open Workspace"));
    QCOMPARE(view->workspaceAlert()->informativeText(), QStringLiteral("file.txt is not a folder."));
    QCOMPARE(f.workspaces->workspaces().size(), 0);
    // Clicking Ok clears the controller's error, and the alert then goes away.
    view->workspaceAlert()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!view->controller().workspaceError().has_value());
    QTRY_VERIFY(!view->workspaceAlert());
}

void TestContentView::showSettings_closesOverlaysAndReturnsToFreshPanes()
{
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    // The raw sidebar pointer is only compared later, never used; the preview is held by a
    // QPointer so its deletion can be seen.
    SidebarView* sidebarBefore = view->sidebarPane();
    QPointer<FilePreview> previewBefore = view->previewPane();
    view->setKeyboardShortcutsPresented(true);
    view->isSettingsPopoverOpen().setValue(true);
    QVERIFY(view->accountPopover());

    view->showSettings();
    QVERIFY(!view->isKeyboardShortcutsPresented());
    QVERIFY(!view->isSettingsPopoverOpen().value());
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    // The preview edit controller exists only with the panes, so settings remove it.
    QVERIFY(!view->previewEditController());

    view->settingsView()->backButton()->click();
    QCOMPARE(view->mode(), ContentView::Mode::panes);
    // The old preview is deleted some turns after the return, hence the polling.
    QTRY_VERIFY(previewBefore.isNull());
    QVERIFY(view->sidebarPane() && view->sidebarPane() != sidebarBefore);
    QVERIFY(view->previewEditController());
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
    QTRY_VERIFY(preview->editController().canToggleEditMode());
    preview->editController().beginEditing();
    auto* editable = qobject_cast<EditableTextFilePreview*>(preview->preview()->content());
    QVERIFY(editable);
    QList<TextFileDocument::SaveResult> asked;
    // The prompt stub records each conflict and answers true, so the save goes ahead.
    editable->setConflictPrompt([&asked](TextFileDocument::SaveResult conflict) {
        asked << conflict;
        return true;
    });
    editable->editor()->insertPlainText(QStringLiteral("typed"));
    // Removes the folder together with the file being edited.
    QVERIFY(QDir(root + QStringLiteral("/sub")).removeRecursively());

    // Tree loads (the agent's tool calls) keep the selection on the file, raise no alert, and show
    // the file as changed on disk.
    for (int load = 0; load < 2; ++load) {
        // refreshed marks that the editor has rechecked the file after the load, so the checks
        // below see the state after it.
        QSignalSpy checked(editable, &EditableTextFilePreview::refreshed);
        f.workspaces->loadTree(w);
        QVERIFY(checked.wait(20000));
        QVERIFY(f.navigation->selection());
        // Compared with the standardized form of the path, which is how the selection holds it.
        QCOMPARE(f.navigation->selection()->id(), StandardPath::standardized(file));
        QVERIFY(!preview->showsUnsavedSelectionAlert());
        QCOMPARE(preview->preview()->content(), editable);
        QCOMPARE(preview->editController().errorMessage(),
                 std::optional<QString>(QStringLiteral("Changed on disk")));
    }

    // Save asks, then writes the file again, its folder too.
    preview->editController().save();
    // The save finishes asynchronously; isDirty turns false once it has written.
    QTRY_VERIFY_WITH_TIMEOUT(!preview->editController().isDirty(), 20000);
    // The prompt was asked exactly once, and with deletedOnDisk as the conflict.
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
    QTRY_VERIFY(preview->editController().canToggleEditMode());
    preview->editController().beginEditing();
    // Found by its object name; the editor is made only after beginEditing.
    auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
    QVERIFY(editor);
    editor->insertPlainText(QStringLiteral("typed"));

    QList<bool> asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    // The stub records whether cancel was offered and returns the chosen answer, Cancel first.
    preview->setLeavePrompt([&](bool mayCancel) {
        asked << mayCancel;
        return answer;
    });
    view->showSettings();
    // Leaving for settings asks once, with cancelling allowed.
    QCOMPARE(asked, QList<bool>{true});
    // Cancel keeps the panes and the same preview widget, and settings stay unpresented.
    QCOMPARE(view->mode(), ContentView::Mode::panes);
    QCOMPARE(view->previewPane(), preview.data());
    QVERIFY(!view->isSettingsPresented());

    // Save writes the edits and then lets the settings show.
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

    // The sidebar's settings button opens the popover through the view flag.
    view->sidebarPane()->settingsButton()->click();
    QVERIFY(open.value());
    SidebarSettingsPopover* popover = view->accountPopover();
    QVERIFY(popover);
    // Focus moves into the popover some turns after it opens.
    QTRY_VERIFY(popover->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(popover->x(), 10);
    // geometry().bottom() is the last pixel row, so adding one gives the edge 56 px above the
    // view's bottom.
    QCOMPARE(popover->geometry().bottom() + 1, view->height() - 56);
    QTest::keyClick(popover, Qt::Key_Escape);
    QVERIFY(!open.value());

    open.setValue(true);
    // A click inside the popover at (2, 2) keeps it open.
    QTest::mouseClick(view->accountPopover(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(open.value());
    // A click at (900, 300) on the popover's parent, outside the popover, closes it.
    QTest::mouseClick(view->accountPopover()->parentWidget(), Qt::LeftButton, {}, QPoint(900, 300));
    QVERIFY(!open.value());

    open.setValue(true);
    // Collapsing the sidebar closes the popover, and expanding it again does not reopen it.
    view->controller().toggleSidebar();
    QVERIFY(!open.value());
    view->controller().toggleSidebar();
    QVERIFY(!open.value());

    // The popover's "Settings" row closes it, then shows the settings.
    open.setValue(true);
    // The row's clicked signal is emitted directly, with no mouse involved.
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
    // The panel is centred in the view, over the settings screen.
    QCOMPARE(panel->geometry().center(), view->rect().center());
    // (5, 5) on the panel's parent lies outside the panel, on the scrim.
    QTest::mouseClick(panel->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!view->isKeyboardShortcutsPresented());

    view->setKeyboardShortcutsPresented(true);
    // The search field takes focus some turns after the panel opens.
    QTRY_VERIFY(view->keyboardShortcutsPanel()->isSearchFocused());
    QTest::keyClick(view->keyboardShortcutsPanel()->searchField(), Qt::Key_Escape);
    QVERIFY(!view->isKeyboardShortcutsPresented());
}

void TestContentView::escape_leavesSettingsAfterTheShortcutsPanelClosed_data()
{
    QTest::addColumn<QString>("closedBy");
    // An empty closedBy means the panel is never opened in that row.
    QTest::newRow("never opened") << "";
    QTest::newRow("Escape in the panel") << "escape";
    QTest::newRow("a click on the scrim") << "scrim";
    QTest::newRow("the command again") << "command";
}

// Escape leaves the settings wherever the keyboard focus was left by what lay over them.
void TestContentView::escape_leavesSettingsAfterTheShortcutsPanelClosed()
{
    QFETCH(QString, closedBy);
    AppStoresFixture& f = fixture(false);
    ContentView* view = makeView(f);
    // Keyboard focus, and so Escape, needs the window to be active.
    QTRY_VERIFY(view->window()->isActiveWindow());
    view->showSettings();
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    if (!closedBy.isEmpty()) {
        view->setKeyboardShortcutsPresented(true);
        QTRY_VERIFY(view->keyboardShortcutsPanel()->isSearchFocused());
        if (closedBy == QLatin1String("escape"))
            QTest::keyClick(view->keyboardShortcutsPanel()->searchField(), Qt::Key_Escape);
        else if (closedBy == QLatin1String("scrim"))
            QTest::mouseClick(view->keyboardShortcutsPanel()->parentWidget(), Qt::LeftButton, {},
                              QPoint(5, 5));
        else
            view->setKeyboardShortcutsPresented(false);
        QVERIFY(!view->isKeyboardShortcutsPresented());
        // Deferred deletes are run so the closed panel is really gone before focus is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCOMPARE(view->mode(), ContentView::Mode::settings);
    QWidget* focused = QApplication::focusWidget();
    // The failure message names the class of the focused widget, or says there is none.
    QVERIFY2(focused && view->settingsView()->isAncestorOf(focused),
             focused ? focused->metaObject()->className() : "no focus");
    // Escape goes to whatever widget holds focus, and leaving the settings returns to the panes.
    QTest::keyClick(focused, Qt::Key_Escape);
    QCOMPARE(view->mode(), ContentView::Mode::panes);
}

// The second click of a double click that opens a file belongs to what was clicked (the sidebar's
// row, the folder's tile), however fast the file's text came up: it selects no word of that text,
// even where the text now lies under the pointer.
void TestContentView::doubleClickOnAFile_opensItAndSelectsNoText_data()
{
    QTest::addColumn<bool>("fromFolder");
    QTest::newRow("a sidebar row") << false;
    QTest::newRow("a tile of the shown folder") << true;
}

void TestContentView::doubleClickOnAFile_opensItAndSelectsNoText()
{
    QFETCH(bool, fromFolder);
    AppStoresFixture& f = fixture(false);
    const QString root = f.makeFolder(QStringLiteral("w"));
    QFile file(root + QStringLiteral("/a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Forty lines fill the preview, so the text can lie under the pointer where the second click
    // lands.
    for (int line = 0; line < 40; ++line)
        file.write("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda\n");
    file.close();
    const Workspace w = f.addWorkspace(root);
    // Selecting the root first makes the preview show the folder's tiles.
    if (fromFolder)
        f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    ContentView* view = makeView(f);
    view->activateWindow();
    QTRY_VERIFY(view->window()->isActiveWindow());
    QPoint at;
    if (fromFolder) {
        QListView* grid = nullptr;
        // One tile, for a.txt, the folder's only entry.
        QTRY_VERIFY((grid = view->previewPane()->findChild<QListView*>()) && grid->isVisible() &&
                    grid->model()->rowCount() == 1);
        const QModelIndex tile = grid->model()->index(0, grid->modelColumn());
        QTRY_VERIFY(grid->visualRect(tile).isValid());
        at = grid->viewport()->mapTo(view, grid->visualRect(tile).center());
    } else {
        SidebarTreeView* tree = view->sidebarPane()->tree();
        const QModelIndex row = tree->sidebarModel()->indexForKey(0, QDir::cleanPath(file.fileName()));
        QVERIFY(row.isValid());
        QTRY_VERIFY(tree->visualRect(row).isValid());
        at = tree->viewport()->mapTo(view, tree->visualRect(row).center());
    }
    QWindow* window = view->windowHandle();

    // Clicks go to the QWindow at the mapped point, so they pass through the window's own event
    // routing.
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    QTRY_VERIFY(f.navigation->selection() &&
                f.navigation->selection()->url.fileName() == QLatin1String("a.txt"));
    QPlainTextEdit* text = nullptr;
    QTRY_VERIFY(
        (text = view->previewPane()->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"))) &&
        text->isVisible() && text->toPlainText().startsWith(QLatin1String("alpha")));
    // The second press follows the first within the double-click time, as a user's does.
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // Lets the second press and release be handled before the selection is checked.
    QCoreApplication::processEvents();
    // On failure the message shows the selected text.
    QVERIFY2(!text->textCursor().hasSelection(), qPrintable(text->textCursor().selectedText()));
    QCOMPARE(f.navigation->selection()->url.fileName(), QStringLiteral("a.txt"));

    // A double click of its own in the text still selects a word.
    QTextCursor word(text->document()->findBlockByNumber(2));
    word.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 8);
    const QPoint inText = text->viewport()->mapTo(view, text->cursorRect(word).center());
    QTest::mouseDClick(window, Qt::LeftButton, {}, inText);
    QVERIFY(text->textCursor().hasSelection());
}

// One definition of unsaved edits for the window: a save under way has not saved them yet, so a
// vanished file keeps its selection and closing still asks until the save is done.
void TestContentView::unsavedEdits_countWhileASaveRuns()
{
    AppStoresFixture& f = fixture(false);
    const QString root = f.makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt")});
    const Workspace w = f.addWorkspace(root);
    ContentView* view = makeView(f);
    // Nothing is being edited in a fresh window.
    QVERIFY(!view->hasUnsavedEdits());
    f.navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(root + QStringLiteral("/a.txt"))});
    QPointer<FilePreview> preview = view->previewPane();
    QTRY_VERIFY(preview->editController().canToggleEditMode());
    preview->editController().beginEditing();
    auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
    QVERIFY(editor);
    editor->insertPlainText(QStringLiteral("typed"));
    QVERIFY(view->hasUnsavedEdits());

    preview->editController().save();
    // While the save runs, another save is refused, yet the edits still count as unsaved and the
    // controller stays dirty.
    QVERIFY(preview->editController().isSaving());
    QVERIFY(!preview->editController().canSave());
    QVERIFY(view->hasUnsavedEdits());
    QVERIFY(view->previewEditController()->isDirty());
    // Only once the save completes do the unsaved edits go away.
    QTRY_VERIFY_WITH_TIMEOUT(!view->hasUnsavedEdits(), 20000);
}

void TestContentView::escapeInAccountPopover_leavesTheTurnRunning()
{
    AppStoresFixture& f = fixture(false);
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w")));
    ContentView* view = makeView(f);
    f.navigation->setSelection(WorkspaceNode{w.id, w.url});
    QTRY_VERIFY(view->window()->isActiveWindow());
    ChatSession* session = f.sessions->ensureCurrentSession(w);
    // beginTurn and then beginStreaming leave the session streaming, as a running reply would.
    session->beginTurn(QStringLiteral("question"), QStringLiteral("turn-1"));
    session->beginStreaming();

    view->sidebarPane()->settingsButton()->click();
    SidebarSettingsPopover* popover = view->accountPopover();
    QVERIFY(popover);
    QTRY_VERIFY(popover->isAncestorOf(QApplication::focusWidget()));
    // Escape in the popover only closes it; the reply keeps streaming.
    QTest::keyClick(popover, Qt::Key_Escape);
    QVERIFY(!view->isSettingsPopoverOpen().value());
    QCOMPARE(session->turnStatus(), ChatTurnStatus::streaming);

    // With the popover gone the same key stops the reply (cancelling, or over at once with no engine
    // to tell).
    QTest::keyClick(view->chatPane()->composer(), Qt::Key_Escape);
    QVERIFY(session->turnStatus() == ChatTurnStatus::cancelling ||
            session->turnStatus() == ChatTurnStatus::ready);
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
    // Installs the hosted services so the account is signed in once loading ends.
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
        // Starting sign-in from the composer's turn actions switches to the sign-in screen.
        view->chatPane()->workspaceChat()->turnActions().signIn();
        QCOMPARE(view->mode(), ContentView::Mode::signIn);
        // A callback URL with a code completes sign-in asynchronously, and the panes come back.
        f.account->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=abc")));
        QTRY_COMPARE(view->mode(), ContentView::Mode::panes);
    } else {
        view->showSettings();
        QCOMPARE(view->mode(), ContentView::Mode::settings);
        view->settingsView()->backButton()->click();
        QCOMPARE(view->mode(), ContentView::Mode::panes);
    }
    // The old composer is deleted with its panes; the draft must come from the chat's state.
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
