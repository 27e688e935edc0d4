/*
 * Drives a FilePreview pane shown over a temporary workspace folder and checks what it displays
 * and how its edit controller behaves as the shared navigation selection changes. init builds a
 * fresh AppStoresFixture, a ViewFlag and the pane for every test function, and cleanup destroys
 * them in reverse order, so no state crosses tests. Tests act on the pane only by setting the
 * navigation selection, clicking its widgets or alert buttons, or calling PreviewEditController
 * and PreviewCommands. They then wait with the QTRY_ macros for background loads and saves to
 * land. Each data-driven test pairs a _data function that fills QTest columns with a body that
 * fetches them.
 */
#include "../app/AppStoresFixture.h"
#include "components/EngineStatusBadge.h"
#include "components/ViewFlag.h"
#include "files/TextFileIO.h"
#include "platform/BackgroundTask.h"
#include "platform/DiskLanes.h"
#include "platform/DiskLook.h"
#include "platform/RegularFile.h"
#include "platform/SettingsKeys.h"
#include "preview/BreadcrumbBar.h"
#include "preview/ContentUnavailableView.h"
#include "preview/EngineStatusBar.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewEditControls.h"
#include "preview/PreviewPlaceholder.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/TextPreview.h"
#include "preview/folder/FolderModePicker.h"
#include "support/WorkerGate.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The preview pane over a temporary workspace: the unsaved-edits guard, the commands it publishes,
// the header and the views it picks for each kind.
class TestFilePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void nothingSelected_showsPlaceholderAndStatusBar();
    void sameFileSpelledOtherwise_keepsEditsAndView();
    void guard_asksBeforeLeavingUnsavedEdits_data();
    void guard_asksBeforeLeavingUnsavedEdits();
    void guard_outsideChangeWhileAskingReplacesPending();
    void guard_saveWhileSavingKeepsPendingSelection();
    void guard_withoutEditsResetsAndMovesOn();
    void commands_followTheController();
    void header_picksFolderPickerByLiveDirectoryTest();
    void click_anywhereActivatesThePane();
    void mayLeave_asksAndSavesBeforeThePanesGo_data();
    void mayLeave_asksAndSavesBeforeThePanesGo();
    void dispatch_picksViewAndEditabilityByKind_data();
    void dispatch_picksViewAndEditabilityByKind();
    void textPreview_capsLargeFileWithNotice();
    void dispatch_showsWhyAFileCannotBeOpened_data();
    void dispatch_showsWhyAFileCannotBeOpened();
    void dispatch_textOverTheEditableLimitOpensCapped();
    void dispatch_aFileWhoseStatStalls_isShownAsNotAnswering();
    void textPreview_breaksHugeLinesBetweenCharacters();
    void leavingALongFile_letsItsTextGoSliceBySlice();

private:
    // Builds a file URL under the workspace root. The name may hold a subpath such as "sub/d.txt",
    // or name a file that does not exist, as "gone.txt" does.
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(m_root + QLatin1Char('/') + name); }
    // Every selection made through this helper carries the workspace's own id as its first field,
    // so the pane sees it as a node of m_w.
    void select(const QString& name) { m_f->navigation->setSelection(WorkspaceNode{m_w.id, url(name)}); }
    QString selectedName() const
    {
        const OptionalWorkspaceNode& s = m_f->navigation->selection();
        return s ? s->id().mid(m_root.size() + 1) : QStringLiteral("<none>");
    }
    // Reads the file straight from disk, bypassing the pane, so tests can tell what a save or
    // discard actually wrote. A file that cannot be opened yields an empty array.
    QByteArray read(const QString& name) const
    {
        QFile f(m_root + QLatin1Char('/') + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    EditableTextFilePreview* editable() const
    {
        // Null both when no preview is shown and when its content is some other view, so callers
        // can poll it with QTRY_VERIFY until the editable text view appears.
        return m_pane->preview() ? qobject_cast<EditableTextFilePreview*>(m_pane->preview()->content())
                                 : nullptr;
    }
    // Shows the file, enters edit mode and types in front of its text.
    void makeDirty(const QString& name)
    {
        select(name);
        // Loading is asynchronous. Typing before isLoaded would land in an empty editor, and the
        // source strings the tests expect would not hold.
        QTRY_VERIFY(editable() && editable()->isLoaded());
        m_pane->editController().beginEditing();
        // The cursor sits at the start, so "text of a.txt" becomes "edit text of a.txt", the text
        // later checks expect on disk after Save.
        editable()->editor()->insertPlainText(QStringLiteral("edit "));
        QVERIFY(m_pane->editController().isDirty());
    }
    void clickAlert(const QString& text)
    {
        QMessageBox* box = m_pane->unsavedSelectionAlert();
        QVERIFY(box && box->isVisible());
        // Matches by exact button text, so the labels "Save", "Discard" and "Cancel" are what this
        // helper relies on. If two buttons shared a label, the last one would win.
        QAbstractButton* found = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text)
                found = b;
        }
        QVERIFY(found);
        // Clicking goes through the button's own signal, so the pane reacts as it would to a user.
        found->click();
    }

    // Owns the navigation, workspace, settings and sidecar stores the pane reads and writes. The
    // pane is built from them, so cleanup resets this last.
    std::unique_ptr<AppStoresFixture> m_f;
    // Passed to the pane by reference, so it must outlive m_pane.
    std::unique_ptr<ViewFlag> m_resizing;
    std::unique_ptr<FilePreview> m_pane;
    // The workspace added over m_root. Its id goes into every WorkspaceNode that select builds,
    // and it is what loadTree reloads.
    Workspace m_w;
    QString m_root;
};

void TestFilePreview::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_resizing = std::make_unique<ViewFlag>();
    m_root = m_f->makeFolder(QStringLiteral("w"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                   QStringLiteral("c.md"), QStringLiteral("sub/d.txt")});
    // Gives each top-level file the known content "text of <name>", such as "text of a.txt". "sub"
    // is left as a directory for the folder tests.
    for (const char* name : {"a.txt", "b.txt", "c.md"}) {
        QFile f(m_root + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("text of ") + name);
    }
    // The workspace is registered before the pane is built from the stores.
    m_w = m_f->addWorkspace(m_root);
    m_pane = std::make_unique<FilePreview>(m_f->stores(), *m_resizing);
    // The pane is shown and sized because tests check isVisible on its children and click at fixed
    // points inside them.
    m_pane->resize(700, 500);
    m_pane->show();
}

void TestFilePreview::cleanup()
{
    // Destroys in reverse order of creation: the pane holds a reference to the ViewFlag and was
    // built over the fixture's stores.
    m_pane.reset();
    m_resizing.reset();
    m_f.reset();
}

void TestFilePreview::nothingSelected_showsPlaceholderAndStatusBar()
{
    QVERIFY(m_pane->header()->isHidden());
    QVERIFY(m_pane->placeholder()->isVisible());
    QCOMPARE(m_pane->placeholder()->title(), QStringLiteral("No file selected"));
    QVERIFY(m_pane->statusBar()->isVisible());
    QCOMPARE(m_pane->statusBar()->height(), EngineStatusBar::barHeight);
    QVERIFY(!m_pane->editController().isEditing());
    PreviewCommands commands(m_pane->editController());
    QVERIFY(!commands.editMode()->isEnabled());
    QVERIFY(!commands.save()->isEnabled());
    m_f->sidecar->start(); // no engine here: it fails
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    // The badge mirrors the sidecar's failed state even while no file is shown.
    QCOMPARE(m_pane->statusBadge()->state(), m_f->sidecar->state());

    // The first selection is taken without a check; clearing it brings the placeholder back.
    select(QStringLiteral("a.txt"));
    // The accepted node's id equals the file's local path; selectedName relies on the same
    // relation.
    QCOMPARE(m_pane->lastSelection()->id(), url(QStringLiteral("a.txt")).toLocalFile());
    QVERIFY(m_pane->header()->isVisible());
    // Clearing with nullopt is distinct from selecting a missing file. It brings back the
    // placeholder, and the status bar stays as at the start.
    m_f->navigation->setSelection(std::nullopt);
    QVERIFY(m_pane->placeholder()->isVisible());
    QVERIFY(m_pane->statusBar()->isVisible());
}

void TestFilePreview::sameFileSpelledOtherwise_keepsEditsAndView()
{
    makeDirty(QStringLiteral("a.txt"));
    Preview* view = m_pane->preview();
    QSignalSpy fileID(&m_pane->editController(), &PreviewEditController::fileIDChanged);
    // The path is spelled with a doubled slash, a "." and a "sub/.." detour, and the node carries
    // a different first field, yet it names the same a.txt.
    m_f->navigation->setSelection(WorkspaceNode{
        QStringLiteral("another-id"), QUrl::fromLocalFile(m_root + QStringLiteral("//./sub/../a.txt"))});
    // No alert, the same Preview object and no fileIDChanged show that the pane compared the
    // resolved file, not the spelling.
    QVERIFY(!m_pane->showsUnsavedSelectionAlert());
    QCOMPARE(m_pane->preview(), view);
    QVERIFY(m_pane->editController().isDirty());
    QCOMPARE(fileID.count(), 0);
    QCOMPARE(editable()->source(), QStringLiteral("edit text of a.txt"));
    // A tree load afterwards does not reload over the edits either.
    QSignalSpy checked(editable(), &EditableTextFilePreview::refreshed);
    m_f->workspaces->loadTree(m_w);
    // Waiting on refreshed makes sure the file was checked again before the source is compared.
    // With dirty edits, the buffer must survive and no error may show.
    QVERIFY(checked.wait());
    QCOMPARE(editable()->source(), QStringLiteral("edit text of a.txt"));
    QVERIFY(!editable()->errorMessage());
}

void TestFilePreview::guard_asksBeforeLeavingUnsavedEdits_data()
{
    QTest::addColumn<QString>("target"); // empty: clear the selection
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("dirtyAfter");

    QTest::newRow("cancel") << "b.txt"
                            << "Cancel"
                            << "a.txt" << QByteArray("text of a.txt") << true;
    QTest::newRow("discard") << "b.txt"
                             << "Discard"
                             << "b.txt" << QByteArray("text of a.txt") << false;
    QTest::newRow("save") << "b.txt"
                          << "Save"
                          << "b.txt" << QByteArray("edit text of a.txt") << false;
    // Clearing while dirty is refused like any other change. After either Save or Discard the pane
    // stays on a.txt; only the disk content differs between the two rows.
    QTest::newRow("clear, save: stays") << ""
                                        << "Save"
                                        << "a.txt" << QByteArray("edit text of a.txt") << false;
    QTest::newRow("clear, discard: stays") << ""
                                           << "Discard"
                                           << "a.txt" << QByteArray("text of a.txt") << false;
    // The "." target clicks the first breadcrumb segment, which the row name calls the folder.
    // Cancel leaves a.txt dirty and unwritten.
    QTest::newRow("breadcrumb folder, cancel") << "."
                                               << "Cancel"
                                               << "a.txt" << QByteArray("text of a.txt") << true;
}

void TestFilePreview::guard_asksBeforeLeavingUnsavedEdits()
{
    QFETCH(QString, target);
    QFETCH(QString, answer);
    QFETCH(QString, shownAfter);
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, dirtyAfter);

    makeDirty(QStringLiteral("a.txt"));
    if (target.isEmpty())
        m_f->navigation->setSelection(std::nullopt);
    else if (target == QLatin1String("."))
        qobject_cast<QAbstractButton*>(m_pane->breadcrumbBar()->segmentWidgets().first())->click();
    else
        select(target);
    // Undone at once, and asked.
    QCOMPARE(selectedName(), QStringLiteral("a.txt"));
    QVERIFY(m_pane->showsUnsavedSelectionAlert());
    // The heading is the alert's visible text (a dialog title is often not drawn); words only on
    // its buttons.
    QMessageBox* alert = m_pane->unsavedSelectionAlert();
    QCOMPARE(alert->text(), QStringLiteral("Unsaved changes"));
    QCOMPARE(alert->informativeText(),
             QStringLiteral("Save or discard changes before opening another file."));
    QCOMPARE(alert->windowTitle(), QStringLiteral("Unsaved changes"));
    QStringList labels;
    for (QAbstractButton* button : alert->buttons()) {
        labels << button->text();
        QVERIFY(button->icon().isNull());
    }
    labels.sort();
    QCOMPARE(labels, (QStringList{"Cancel", "Discard", "Save"}));
    QVERIFY(m_pane->editController().isDirty());

    clickAlert(answer);
    // Save writes in the background, so the selection change, the file content and the dirty flag
    // may land several event-loop turns after the click.
    QTRY_COMPARE(selectedName(), shownAfter);
    QTRY_COMPARE(read(QStringLiteral("a.txt")), onDisk);
    QTRY_COMPARE(m_pane->editController().isDirty(), dirtyAfter);
    // Whatever the answer, the pending selection is dropped and the alert is gone, so a later
    // change is asked about afresh.
    QVERIFY(!m_pane->pendingSelection());
    QVERIFY(!m_pane->showsUnsavedSelectionAlert());
    // The preview's own URL must match, not only the navigation selection. With Cancel, and with
    // the two clear rows, it stays on a.txt; with Save or Discard on b.txt it moves there.
    QCOMPARE(m_pane->preview()->url().toLocalFile().mid(m_root.size() + 1), shownAfter);
    if (shownAfter == QLatin1String("b.txt"))
        QTRY_COMPARE(editable()->source(), QStringLiteral("text of b.txt"));
}

void TestFilePreview::guard_outsideChangeWhileAskingReplacesPending()
{
    makeDirty(QStringLiteral("a.txt"));
    select(QStringLiteral("b.txt"));
    QVERIFY(m_pane->showsUnsavedSelectionAlert());
    // A second outside change while the alert is open is also undone at once, and it replaces
    // b.txt as the pending selection.
    select(QStringLiteral("c.md"));
    QCOMPARE(selectedName(), QStringLiteral("a.txt"));
    QCOMPARE(m_pane->pendingSelection()->id(), url(QStringLiteral("c.md")).toLocalFile());
    // Discard then lands on the latest pending target, c.md, not the first one asked about.
    clickAlert(QStringLiteral("Discard"));
    QCOMPARE(selectedName(), QStringLiteral("c.md"));
    // Each write of the pane was answered once: the next outside change is guarded again.
    QTRY_VERIFY(editable() && editable()->isLoaded());
    m_pane->editController().beginEditing();
    editable()->editor()->insertPlainText(QStringLiteral("x"));
    select(QStringLiteral("a.txt"));
    // Typing "x" made the pane dirty again, so this change is refused and asked about just like
    // the first.
    QCOMPARE(selectedName(), QStringLiteral("c.md"));
    QVERIFY(m_pane->showsUnsavedSelectionAlert());
}

void TestFilePreview::guard_saveWhileSavingKeepsPendingSelection()
{
    makeDirty(QStringLiteral("a.txt"));
    // A save started directly on the controller is still running when the selection changes below.
    QFuture<bool> running = m_pane->editController().save();
    QVERIFY(m_pane->editController().isSaving());
    select(QStringLiteral("b.txt"));
    QVERIFY(m_pane->showsUnsavedSelectionAlert()); // judged by the edits alone
    // The Save answer arrives while another save is in flight. The checks below expect the pane to
    // stay on a.txt with b.txt still pending.
    clickAlert(QStringLiteral("Save"));
    QTRY_VERIFY(running.isFinished());
    QTRY_VERIFY(!m_pane->editController().isSaving());
    // Whatever the save still had to hand back has been handed back.
    BackgroundTask::diskPool()->waitForDone();
    // Draining the disk pool, every disk lane and the posted events leaves no late callback that
    // could still move the selection before the checks.
    DiskLanes::waitForEveryLane();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(selectedName(), QStringLiteral("a.txt"));
    QCOMPARE(m_pane->pendingSelection()->id(), url(QStringLiteral("b.txt")).toLocalFile());
    // The first save's text reached disk even though the pane did not switch files.
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("edit text of a.txt"));
}

void TestFilePreview::guard_withoutEditsResetsAndMovesOn()
{
    select(QStringLiteral("a.txt"));
    QTRY_VERIFY(editable() && editable()->isLoaded());
    m_pane->editController().beginEditing();
    QVERIFY(m_pane->editController().isEditing());
    // Edit mode without any typing is not dirty, so the change passes unasked. The controller then
    // follows b.txt and leaves edit mode.
    select(QStringLiteral("b.txt"));
    QVERIFY(!m_pane->showsUnsavedSelectionAlert());
    QCOMPARE(m_pane->editController().fileID(),
             std::optional<QString>(url(QStringLiteral("b.txt")).toLocalFile()));
    QVERIFY(!m_pane->editController().isEditing());
}

void TestFilePreview::commands_followTheController()
{
    select(QStringLiteral("a.txt"));
    PreviewCommands commands(m_pane->editController());
    QAction* edit = commands.editMode();
    QAction* save = commands.save();
    // The edit action becomes enabled after the file loads, hence the wait. Save stays disabled
    // while there is nothing to save.
    QTRY_VERIFY(edit->isEnabled());
    QVERIFY(!m_pane->editController().isEditing());
    QVERIFY(!save->isEnabled());
    edit->trigger();
    QVERIFY(m_pane->editController().isEditing());
    QVERIFY(edit->isEnabled());
    // One action toggles both ways, and its text shows which way it goes next.
    QCOMPARE(edit->text(), QStringLiteral("Done Editing"));
    editable()->editor()->insertPlainText(QStringLiteral("more "));
    QVERIFY(!edit->isEnabled()); // "Done Editing" waits for a save or revert
    QVERIFY(save->isEnabled());
    QVERIFY(m_pane->hasUnsavedEdits());
    // Calling toggleEditMode directly, rather than through the disabled action, shows that the
    // commands object itself refuses while dirty.
    commands.toggleEditMode(); // refused while dirty
    QVERIFY(m_pane->editController().isEditing());
    save->trigger();
    // During the background save both actions are disabled, so neither a second save nor leaving
    // edit mode can be triggered mid-write.
    QVERIFY(!save->isEnabled()); // saving
    QVERIFY(!edit->isEnabled());
    QTRY_VERIFY(!m_pane->hasUnsavedEdits());
    // The typed text sits at the start: "more " followed by the original "text of a.txt".
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("more text of a.txt"));
    // Once saved, the edit action is enabled again, and triggering it leaves edit mode.
    edit->trigger();
    QVERIFY(!m_pane->editController().isEditing());
}

void TestFilePreview::header_picksFolderPickerByLiveDirectoryTest()
{
    // "sub" exists as a directory, so the header shows the folder mode picker in place of the edit
    // controls.
    select(QStringLiteral("sub"));
    QVERIFY(m_pane->folderModePicker()->isVisible());
    QVERIFY(!m_pane->editControls()->isVisible());
    m_pane->folderModePicker()->listButton()->click();
    QCOMPARE(m_pane->folderMode(), FolderViewMode::list);
    // The chosen mode is stored under its settings key as the string "list".
    QCOMPARE(m_f->settings->string(SettingsKeys::folderViewMode),
             std::optional<QString>(QStringLiteral("list")));

    select(QStringLiteral("a.txt"));
    QVERIFY(!m_pane->folderModePicker()->isVisible());
    QVERIFY(m_pane->editControls()->isVisible());
    // A path missing from disk does not test as a directory, so the edit controls stay as they
    // would for a file.
    select(QStringLiteral("gone.txt"));
    QVERIFY(m_pane->editControls()->isVisible());
}

void TestFilePreview::click_anywhereActivatesThePane()
{
    select(QStringLiteral("a.txt"));
    // Three different regions: the status bar, the header and the text editor's viewport, which
    // receives its own mouse events.
    for (QWidget* target : {static_cast<QWidget*>(m_pane->statusBar()), m_pane->header(),
                            static_cast<QWidget*>(editable()->editor()->viewport())}) {
        // Resetting to the chat pane before each click makes every click's effect show on its own.
        m_f->navigation->setActivePane(ActivePane::chat);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(m_f->navigation->activePane(), ActivePane::preview);
    }
}

void TestFilePreview::mayLeave_asksAndSavesBeforeThePanesGo_data()
{
    QTest::addColumn<bool>("mayCancel");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("conflict"); // the file changed on disk and the user keeps it: the save fails
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<QByteArray>("onDisk");

    QTest::newRow("settings: cancel")
        << true << QStringList{"Cancel"} << false << false << QByteArray("text of a.txt");
    QTest::newRow("settings: discard")
        << true << QStringList{"Discard"} << false << true << QByteArray("text of a.txt");
    QTest::newRow("settings: save") << true << QStringList{"Save"} << false << true
                                    << QByteArray("edit text of a.txt");
    // With Cancel offered, a failed save keeps the panes, and the other program's "changed" text
    // stays on disk.
    QTest::newRow("settings: failed save stays")
        << true << QStringList{"Save"} << true << false << QByteArray("changed");
    // With no Cancel offered, a failed save asks again. The second answer, Discard, lets the panes
    // go, and "changed" remains on disk.
    QTest::newRow("sign-in: failed save asks again")
        << false << QStringList{"Save", "Discard"} << true << true << QByteArray("changed");
}

void TestFilePreview::mayLeave_asksAndSavesBeforeThePanesGo()
{
    QFETCH(bool, mayCancel);
    QFETCH(QStringList, answers);
    QFETCH(bool, conflict);
    QFETCH(bool, leaves);
    QFETCH(QByteArray, onDisk);

    QVERIFY(m_pane->mayLeave(mayCancel)); // nothing unsaved: nothing asked
    makeDirty(QStringLiteral("a.txt"));
    QList<TextFileDocument::SaveResult> overwriteAsked;
    // The conflict prompt always declines to overwrite, so a Save over an outside change fails.
    // Each such prompt is recorded here.
    editable()->setConflictPrompt([&overwriteAsked](TextFileDocument::SaveResult conflict) {
        overwriteAsked << conflict;
        return false;
    });
    // Rewriting a.txt after editing began makes the file on disk differ from the text that was
    // loaded.
    if (conflict) {
        QFile f(m_root + QStringLiteral("/a.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("changed");
    }
    QList<bool> offeredCancel;
    m_pane->setLeavePrompt([&](bool cancel) {
        offeredCancel << cancel;
        // value(i, default) returns Discard for any call past the end of the answers list; the
        // first call reads answers[0].
        const QString answer = answers.value(offeredCancel.size() - 1, QStringLiteral("Discard"));
        return answer == QLatin1String("Save")      ? QMessageBox::Save
               : answer == QLatin1String("Discard") ? QMessageBox::Discard
                                                    : QMessageBox::Cancel;
    });
    QCOMPARE(m_pane->mayLeave(mayCancel), leaves);
    // The prompt count shows how often the pane asked: once per row, except the sign-in row, where
    // the failed save makes it ask twice.
    QCOMPARE(offeredCancel.size(), answers.size());
    for (bool offered : offeredCancel)
        QCOMPARE(offered, mayCancel);
    QCOMPARE(read(QStringLiteral("a.txt")), onDisk);
    // Each save over the other program's change asked first.
    QCOMPARE(overwriteAsked.size(), conflict ? int(answers.count(QStringLiteral("Save"))) : 0);
}

void TestFilePreview::dispatch_picksViewAndEditabilityByKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("text");

    QTest::newRow("yaml") << "x.yaml" << QByteArray("a: 1") << "EditableTextFilePreview" << true << "a: 1";
    QTest::newRow("csv") << "x.csv" << QByteArray("a,b") << "EditableTextFilePreview" << true << "a,b";
    QTest::newRow("md") << "x.md" << QByteArray("# T") << "EditableTextFilePreview" << true << "# T";
    // A Makefile opens as read-only plain text though its content is readable, so editability
    // follows the kind and not only the content.
    QTest::newRow("makefile") << "Makefile" << QByteArray("all:\n\tcc x.c") << "TextPreview" << false
                              << "all:\n\tcc x.c";
    // An .svg goes to the image view even though its bytes are text.
    QTest::newRow("svg is an image") << "x.svg" << QByteArray("<svg/>") << "ImagePreview" << false << "";
    // The rows named latin-1, executable and missing all land in the read-only text view with an
    // empty source, not an error view.
    QTest::newRow("latin-1 shows empty") << "x.dat" << QByteArray("caf\xE9") << "TextPreview" << false << "";
    QTest::newRow("executable shows empty") << "x.bin"
                                            << QByteArray("\x7F"
                                                          "ELF\x00\xFF",
                                                          6)
                                            << "TextPreview" << false << "";
    QTest::newRow("missing shows empty") << "none.dat" << QByteArray() << "TextPreview" << false << "";
    // The image, pdf, video and audio rows are told apart by extension. For them the body checks
    // only the view's class name, editability and fileID.
    QTest::newRow("image") << "x.png" << QByteArray("png") << "ImagePreview" << false << "";
    QTest::newRow("pdf") << "x.pdf" << QByteArray("pdf") << "PDFPreview" << false << "";
    QTest::newRow("video") << "x.mp4" << QByteArray("mp4") << "VideoPreview" << false << "";
    QTest::newRow("audio") << "x.mp3" << QByteArray("mp3") << "AudioPreview" << false << "";
}

void TestFilePreview::dispatch_picksViewAndEditabilityByKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, view);
    QFETCH(bool, editable);
    QFETCH(QString, text);
    // An empty bytes column writes no file, which is how the "missing" row selects a name that
    // does not exist.
    if (!bytes.isEmpty()) {
        QFile f(m_root + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    select(name);
    QWidget* content = m_pane->preview()->content();
    // The view is identified by its meta-object class name, so the view column must spell the C++
    // class names exactly.
    QCOMPARE(QString::fromLatin1(content->metaObject()->className()), view);
    QCOMPARE(m_pane->editController().isEditable(), editable);
    // fileID follows the selection for every kind, editable or not.
    QCOMPARE(m_pane->editController().fileID(), std::optional<QString>(url(name).toLocalFile()));
    if (auto* plain = qobject_cast<TextPreview*>(content)) {
        QTRY_VERIFY(plain->isLoaded());
        QCOMPARE(plain->source(), text);
        // The plain text view itself must refuse input, matching the false editable column.
        QVERIFY(plain->textView()->isReadOnly());
    } else if (auto* edit = qobject_cast<EditableTextFilePreview*>(content)) {
        QTRY_VERIFY(edit->isLoaded());
        QCOMPARE(edit->source(), text);
    }
}

void TestFilePreview::textPreview_capsLargeFileWithNotice()
{
    QByteArray big;
    while (big.size() < TextPreview::readCap - 200)
        big.append(QByteArray(99, 'a') + '\n');
    // Padding with 'b' brings the size to exactly readCap - 1. The two-byte character appended
    // next then has its first byte inside the first readCap bytes and its second outside.
    big.append(QByteArray(TextPreview::readCap - 1 - big.size(), 'b'));
    big.append("\xC3\xA9 and more after the cap");
    QFile f(m_root + QStringLiteral("/big.data"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    select(QStringLiteral("big.data"));
    auto* plain = qobject_cast<TextPreview*>(m_pane->preview()->content());
    QVERIFY(plain);
    // The long timeout allows for reading a large file on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(plain->isLoaded(), 60000);
    // Cut before the two-byte character that straddles the cap.
    QCOMPARE(plain->textView()->document()->characterCount() - 1, int(TextPreview::readCap - 1));
    QVERIFY(plain->truncationNotice()->isVisible());
    // Plain text format keeps the notice from interpreting markup in its text.
    QCOMPARE(plain->truncationNotice()->textFormat(), Qt::PlainText);
    QVERIFY(plain->truncationNotice()->text().contains(QStringLiteral("the rest is not shown")));
}

// Each of these used to block a thread for good, grow without bound, or show an empty pane with no
// word. Every kind gets the same answer: the reason, and an edit controller that cannot write.
void TestFilePreview::dispatch_showsWhyAFileCannotBeOpened_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");

    const QString pipe = QStringLiteral("pipe");
    // A FIFO is made under every extension, so each kind's dispatch meets the same pipe and must
    // give the same reason.
    for (const char* name : {"x.txt", "x.md", "x.json", "x.pdf", "x.mp4", "x.mp3", "x.png", "x.dat"})
        QTest::addRow("pipe %s", name) << QByteArray(name) << pipe << QStringLiteral("Not a regular file");
    // A symlink to /dev/zero resolves to a device, not a regular file.
    QTest::newRow("link to /dev/zero")
        << QByteArray("zero.txt") << QStringLiteral("zero") << QStringLiteral("Not a regular file");
    QTest::newRow("broken link") << QByteArray("broken.md") << QStringLiteral("broken")
                                 << QStringLiteral("Broken link");
    // The link's target is its own name, so resolving it loops.
    QTest::newRow("link loop") << QByteArray("loop.json") << QStringLiteral("loop")
                               << QStringLiteral("Link loop");
    // This row's name bytes are not valid UTF-8; the file itself is a regular one holding "valid
    // text".
    QTest::newRow("name not UTF-8") << QByteArray("caf\xE9.txt") << QStringLiteral("file")
                                    << QStringLiteral("The file name is not valid UTF-8");
}

void TestFilePreview::dispatch_showsWhyAFileCannotBeOpened()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // The path is built from raw bytes so that the row's name reaches the file system exactly as
    // given.
    const QByteArray path = QFile::encodeName(m_root) + '/' + name;
    if (how == QLatin1String("pipe")) {
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else if (how == QLatin1String("zero")) {
        QVERIFY(::symlink("/dev/zero", path.constData()) == 0);
    } else if (how == QLatin1String("broken")) {
        QVERIFY(::symlink("gone.md", path.constData()) == 0);
    } else if (how == QLatin1String("loop")) {
        // The relative target is the link's own name, which creates the loop.
        QVERIFY(::symlink(name.constData(), path.constData()) == 0);
    } else {
        // POSIX open and write take the byte path unchanged, so the file exists under exactly the
        // name bytes the row gives.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "valid text", 10), ssize_t(10));
        ::close(fd);
    }
    // The name as the tree spells it.
    const QString shownName = QFile::decodeName(name);
    select(shownName);

    auto* unavailable = qobject_cast<ContentUnavailableView*>(m_pane->preview()->content());
    QVERIFY(unavailable);
    QCOMPARE(unavailable->title(), reason);
    // The description carries the decoded name, so the user can still tell which entry is meant.
    QCOMPARE(unavailable->description(), shownName);
    // For every reason the controller can neither write nor enter edit mode.
    QCOMPARE(m_pane->editController().isEditable(), false);
    QVERIFY(!m_pane->editController().canToggleEditMode());
    // A tree load asks again and keeps the answer.
    QSignalSpy refreshed(m_f->workspaces.get(), &WorkspaceStore::refreshVersionChanged);
    m_f->workspaces->loadTree(m_w);
    QVERIFY(refreshed.wait());
    QVERIFY(qobject_cast<ContentUnavailableView*>(m_pane->preview()->content()));
    // Nothing ever made a second file under the name Qt decoded.
    if (how == QLatin1String("file"))
        QVERIFY(!QFileInfo::exists(m_root + QLatin1Char('/') + shownName));
}

namespace {

// Read by the inspect hook, whose lambda captures nothing. They point into the running test and
// are only meaningful while it runs.
WorkerGate* stalledStat = nullptr;
QString stalledPath;

} // namespace

// A file on a mount that stopped answering: its stat does not return. Selecting it leaves the window
// answering and shows it as not answering; another file is shown meanwhile as usual; once the stat
// returns, the file is shown as its kind.
void TestFilePreview::dispatch_aFileWhoseStatStalls_isShownAsNotAnswering()
{
    WorkerGate gate;
    stalledStat = &gate;
    stalledPath = m_root + QStringLiteral("/a.txt");
    // The hook runs on RegularFile's inspection. Only the a.txt path blocks on the gate, so other
    // files inspect normally.
    RegularFile::setInspectHook([](const QString& path) {
        if (path == stalledPath)
            stalledStat->wait();
    });
    // The scope guard removes the hook on every exit, including a failed QVERIFY, so later tests
    // inspect files without the hook.
    const auto unhook = qScopeGuard([] { RegularFile::setInspectHook(nullptr); });
    // The gate opens by itself after 5000 should the test stop early, so a worker left waiting is
    // released.
    gate.openOnItsOwnAfter(5000);

    select(QStringLiteral("a.txt"));
    // select returned while the gate is still closed, so the pane did not wait on the stat before
    // showing something.
    QVERIFY2(!gate.isOpen(), "the window waited for the stat");
    auto* unavailable = qobject_cast<ContentUnavailableView*>(m_pane->preview()->content());
    QVERIFY(unavailable);
    QCOMPARE(unavailable->title(), DiskLook::notAnsweringText());
    QVERIFY(!m_pane->editController().isEditable());
    // A tree load asks again; without an answer the view stays.
    m_f->workspaces->loadTree(m_w);
    // The tree load finishes even though a.txt's stat is still held.
    QTRY_VERIFY(!m_f->workspaces->isLoadingTree(m_w.id));
    QVERIFY(qobject_cast<ContentUnavailableView*>(m_pane->preview()->content()));

    // b.txt does not pass through the gate, so it loads normally while a.txt's inspection is still
    // held.
    select(QStringLiteral("b.txt"));
    QTRY_VERIFY(editable() && editable()->isLoaded());
    QCOMPARE(editable()->source(), QStringLiteral("text of b.txt"));
    QVERIFY(!gate.isOpen());

    // Back on a.txt, the not-answering view shows again at once. Opening the gate lets the held
    // stat return, and the pane replaces the view with the editable text view.
    select(QStringLiteral("a.txt"));
    QVERIFY(qobject_cast<ContentUnavailableView*>(m_pane->preview()->content()));
    gate.open();
    QTRY_VERIFY(editable() && editable()->isLoaded());
    QCOMPARE(editable()->source(), QStringLiteral("text of a.txt"));
    // Edit controls appear because the file is now known to be text.
    QVERIFY(m_pane->editControls()->isVisible());
}

// Text past the editable limit opens read-only in the capped view, whose notice names the real size.
void TestFilePreview::dispatch_textOverTheEditableLimitOpensCapped()
{
    const QByteArray path = QFile::encodeName(m_root) + "/huge.md";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    // A short readable head is written. ftruncate then extends the file to one byte past
    // editableLimit without writing the rest.
    const QByteArray head = QByteArray("# Heading\n") + QByteArray(200, 'a') + '\n';
    QCOMPARE(::write(fd, head.constData(), size_t(head.size())), ssize_t(head.size()));
    QVERIFY(::ftruncate(fd, TextFileIO::editableLimit + 1) == 0);
    ::close(fd);

    select(QStringLiteral("huge.md"));
    auto* plain = qobject_cast<TextPreview*>(m_pane->preview()->content());
    QVERIFY(plain);
    // Over the limit, the controller reports the file as not editable, though .md files below it
    // open as editable.
    QCOMPARE(m_pane->editController().isEditable(), false);
    QTRY_VERIFY_WITH_TIMEOUT(plain->isLoaded(), 60000);
    QVERIFY(plain->source().startsWith(QStringLiteral("# Heading\n")));
    QVERIFY(plain->truncationNotice()->isVisible());
    // The notice is built from both sizes: what was read, readCap, and the real size,
    // editableLimit + 1.
    QCOMPARE(plain->truncationNotice()->text(),
             TextPreview::truncationText(TextPreview::readCap, TextFileIO::editableLimit + 1));
}

// One line many times the longest shown, with an accented letter (e + combining acute) across the first
// place a cut could fall: shown as lines short enough to lay out, no character lost or split from its accent.
void TestFilePreview::textPreview_breaksHugeLinesBetweenCharacters()
{
    const qsizetype longest = TextPreview::longestShownLine;
    // The 'e' sits at index longest - 1 and its combining accent at index longest. A cut after
    // exactly longest characters would therefore start the next piece with the bare accent.
    QString line = QString(longest - 1, QLatin1Char('a')) + QStringLiteral("e\u0301") +
                   QString(40 * longest, QLatin1Char('b'));
    QFile f(m_root + QStringLiteral("/one-line.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write((QStringLiteral("short\n") + line + QStringLiteral("\nend")).toUtf8());
    f.close();
    select(QStringLiteral("one-line.dat"));
    auto* plain = qobject_cast<TextPreview*>(m_pane->preview()->content());
    QVERIFY(plain);
    QTRY_VERIFY(plain->isLoaded());
    // The shown text is split both at the breaks the view inserted and at the file's own newlines.
    const QStringList shown = plain->source().split(QLatin1Char('\n'));
    // More than the file's three lines means the long line was broken up.
    QVERIFY(shown.size() > 3);
    QCOMPARE(shown.first(), QStringLiteral("short"));
    QCOMPARE(shown.last(), QStringLiteral("end"));
    for (const QString& piece : shown) {
        // No piece exceeds the limit, and none begins with the accent separated from its 'e'.
        QVERIFY(piece.size() <= longest);
        QVERIFY(!piece.startsWith(QChar(0x0301)));
    }
    // Joining the middle pieces without separators gives back the line exactly, so breaks were
    // only inserted and nothing was dropped.
    QCOMPARE(shown.mid(1, shown.size() - 2).join(QString()), line);
}

// QTEST_MAIN creates the QApplication the widgets need and runs each private slot as a test
// function.
QTEST_MAIN(TestFilePreview)
#include "tst_filepreview.moc"

// Deleting a document of many lines in one piece holds the window: the view left behind lets its text
// go a slice per turn, after the next file's text is in, and is deleted once it is empty.
void TestFilePreview::leavingALongFile_letsItsTextGoSliceBySlice()
{
    {
        QFile f(m_root + QStringLiteral("/long.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 100000 lines, each ending in a newline, give 100001 blocks, since the empty block after
        // the last newline counts too.
        f.write(QByteArray("a line of the long file\n").repeated(100000));
    }
    select(QStringLiteral("long.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(editable() && editable()->isLoaded(), 60000);
    // The QPointer becomes null once the old view is deleted, which is how the test sees the
    // teardown end.
    const QPointer<EditableTextFilePreview> left = editable();
    QTextDocument* text = left->editor()->document();
    QCOMPARE(text->blockCount(), 100001);
    // The lengths the text had, polled every millisecond while the view lives: letting it go is
    // reported to no one.
    QList<int> lengths;
    QTimer poll;
    // Records the old document's length as it shrinks. It stops once the view is gone, because
    // text belongs to that view and is no longer valid.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!left) {
            poll.stop();
            return;
        }
        // Only changes are appended, so the list holds distinct successive lengths.
        if (lengths.isEmpty() || lengths.last() != text->characterCount())
            lengths << text->characterCount();
    });
    poll.start(1);

    select(QStringLiteral("a.txt"));
    // After one event turn the new selection is applied, but the old view must still exist, hidden
    // and no longer the current editable view.
    QApplication::processEvents();
    QVERIFY(left);
    QVERIFY(!left->isVisible());
    QVERIFY(editable() != left.data());
    // Waits up to 60000 ms for the old view to finish letting its text go and be deleted.
    QTRY_VERIFY_WITH_TIMEOUT(!left, 60000);
    // Whole, then in slices.
    QVERIFY2(lengths.size() > 3, qPrintable(QString::number(lengths.size())));
    // The next file's view has loaded and shows its own text.
    QTRY_VERIFY(editable() && editable()->isLoaded());
    QCOMPARE(editable()->source(), QStringLiteral("text of a.txt"));
}
