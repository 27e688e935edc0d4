/*
 * Tests PreviewEditController with its PreviewEditControls widget, the BreadcrumbBar segments and
 * the stored folder view mode. Most tests build a ShownDocument, prepare the controller for its
 * path, bind the document, then drive it with edits, saves and reverts. The controller acts on
 * whichever document is bound when a call arrives. The enter helper brings a document into each
 * State and holds it there: a reader waiting on a WorkerGate, a write held by ShownDocument, or a
 * captured fill callback. The table test releases all three afterwards so no worker is left
 * waiting. Breadcrumb tests use AppStoresFixture workspaces on real folders.
 */
#include "../app/AppStoresFixture.h"
#include "components/BusyIndicator.h"
#include "platform/SettingsKeys.h"
#include "preview/BreadcrumbBar.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewEditControls.h"
#include "preview/folder/FolderViewMode.h"
#include "support/ColourContrast.h"
#include "support/ShownDocument.h"
#include "support/WorkerGate.h"
#include "theme/AppPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <memory>

// QTest data columns need a registered metatype, so FolderViewMode here and State below are
// declared before use.
Q_DECLARE_METATYPE(FolderViewMode)

namespace {

// The states a user brings a shown file to, each on a real document.
enum class State
{
    nothingShown,
    loading,
    viewing,
    editingClean,
    editingDirty,
    // A write has started and is held by ShownDocument until openWrites.
    saving,
    reverting,
    // The revert's text has been read and waits to go into the document.
    revertFilling
};

// Brings `shown` (bound to `c`) into `state`: a held read or write keeps it there until `gate` opens,
// a held fill until `releaseFill` runs.
bool enter(ShownDocument& shown, PreviewEditController& c, State state,
           const std::shared_ptr<WorkerGate>& gate, std::function<void()>& releaseFill)
{
    // Returns before prepare, so the controller has no file at all.
    if (state == State::nothingShown)
        return true;
    // Every other state starts from an editable file with its document bound.
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    switch (state) {
    case State::nothingShown:
        return true;
    case State::loading:
        // The reader blocks on the gate, so the load stays in progress until the test opens it.
        shown.doc().setReader([gate](const QString& p) {
            gate->wait();
            return TextFileIO::readEditable(p);
        });
        // Returns whether the reader reached the gate, so the state is checked while the load is
        // held.
        return gate->arrived();
    case State::viewing:
        return shown.loaded();
    case State::editingClean:
        return shown.edit();
    case State::editingDirty:
        // The text makes the document dirty; editingClean enters edit mode with no change.
        return shown.edit(QStringLiteral("mine "));
    case State::saving:
        return shown.edit(QStringLiteral("mine ")) && shown.startHeldSave();
    case State::reverting:
        return shown.edit(QStringLiteral("mine ")) && shown.startHeldRevert(gate);
    case State::revertFilling:
        if (!shown.edit(QStringLiteral("mine ")))
            return false;
        // The filler does not fill: it stores a closure that sets the text and calls done, leaving
        // the revert paused in its fill half.
        shown.doc().setFiller(
            [&shown, &releaseFill](const QString& text, qsizetype, qsizetype, std::function<void()> done) {
                // text and done are copied into the closure; shown and releaseFill are the
                // caller's, held by reference.
                releaseFill = [&shown, text, done] {
                    shown.doc().text()->setPlainText(text);
                    done();
                };
            });
        // The revert must start, then the filler must be called, which releaseFill turning
        // non-empty proves.
        return shown.doc().revert() && QTest::qWaitFor([&] { return bool(releaseFill); }, 20000);
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(State)

// The edit controller and its controls, the breadcrumb segments and the folder mode setting.
class TestPreviewControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prepare_keepsTheDocumentForSameFileAndDropsItOtherwise();
    void stateChanged_firesOncePerChange();
    void controls_showTheTableOfStates_data();
    void controls_showTheTableOfStates();
    void controls_elideLongErrorInTheMiddle();
    void controls_errorReadsOnTheHeader_data();
    void controls_errorReadsOnTheHeader();
    void controls_errorKeepsItsWidthBesideALongPath();
    void controls_actOnTheDocumentBoundAtClick();
    void segments_followWorkspaceAndPrefixRule_data();
    void segments_followWorkspaceAndPrefixRule();
    void breadcrumb_dotOnlyOnLastSegmentAndSegmentsSelect();
    void breadcrumb_longName_isCutInTheMiddleKeepingItsExtension();
    void folderViewMode_readsAnythingElseAsGrid_data();
    void folderViewMode_readsAnythingElseAsGrid();
};

void TestPreviewControls::prepare_keepsTheDocumentForSameFileAndDropsItOtherwise()
{
    ShownDocument shown;
    PreviewEditController c;
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    QVERIFY(shown.edit(QStringLiteral("mine ")));
    // Adopting edits made on other bytes marks the document as changed on disk, which sets an
    // error.
    shown.doc().adoptEditsMadeOn(QByteArray("another run's file"));
    QVERIFY(c.errorMessage());

    // Preparing the same path again keeps the bound document and its dirty edits.
    c.prepare(shown.path, true);
    QVERIFY(c.isEditing());
    QVERIFY(c.isDirty());
    QCOMPARE(c.document(), &shown.doc());

    // Not editable, same id: no edit state, no document, the id stays.
    c.prepare(shown.path, false);
    QCOMPARE(c.fileID(), std::optional<QString>(shown.path));
    QVERIFY(!c.isEditable());
    QVERIFY(!c.isEditing());
    QVERIFY(!c.isDirty());
    QVERIFY(!c.errorMessage());
    // With no document, save resolves to false.
    QVERIFY(!c.save().result());

    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    // A different path drops the bound document.
    c.prepare(QStringLiteral("/w/b.md"), true);
    QCOMPARE(c.fileID(), std::optional<QString>(QStringLiteral("/w/b.md")));
    QVERIFY(!c.isEditing());
    QVERIFY(!c.document());
    // revert now reaches no document: the old one stays dirty and never starts reverting.
    c.revert();
    QVERIFY(shown.doc().isDirty());
    QVERIFY(!shown.doc().isReverting());
}

// Each change of what the views show goes out once: a key that makes the text dirty, a save (which
// enters the views as it starts and as it ends); a key that changes nothing shown, and binding the same
// document again, not at all.
void TestPreviewControls::stateChanged_firesOncePerChange()
{
    ShownDocument shown;
    PreviewEditController c;
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    QVERIFY(shown.edit());
    QSignalSpy changes(&c, &PreviewEditController::stateChanged);
    // Binding the document that is already bound emits nothing.
    c.bindDocument(&shown.doc());
    QCOMPARE(changes.count(), 0);
    // The first key turns clean into dirty: one emission.
    QTextCursor(shown.doc().text()).insertText(QStringLiteral("a"));
    QCOMPARE(changes.count(), 1);
    // Still dirty after the second key, so nothing new goes out.
    QTextCursor(shown.doc().text()).insertText(QStringLiteral("b"));
    QCOMPARE(changes.count(), 1);
    QFuture<bool> saved = c.save();
    QTRY_VERIFY(saved.isFinished());
    QVERIFY(saved.result());
    // One from the first key plus two from the save.
    QCOMPARE(changes.count(), 3);
    // A save with nothing to write changes nothing.
    QVERIFY(c.save().result());
    QCOMPARE(changes.count(), 3);
}

void TestPreviewControls::controls_showTheTableOfStates_data()
{
    QTest::addColumn<State>("state");
    // Each button: "-" hidden, "on" enabled, "off" disabled.
    QTest::addColumn<QStringList>("edit_save_revert_done");
    QTest::addColumn<QString>("doneHelp");
    QTest::addColumn<QString>("busy");
    // The menu's Edit File / Done Editing and Save File.
    QTest::addColumn<bool>("canToggle");
    QTest::addColumn<bool>("canSave");

    const QString leave = QStringLiteral("Leave edit mode");
    const QString unsaved = QStringLiteral("Save or revert changes before leaving edit mode.");
    // Nothing shown: every button is hidden and there is no busy reason.
    QTest::newRow("nothing shown") << State::nothingShown << QStringList{"-", "-", "-", "-"} << leave << ""
                                   << false << false;
    // Edit is shown but disabled while loading, and the load is the busy reason.
    QTest::newRow("loading") << State::loading << QStringList{"off", "-", "-", "-"} << "Loading…"
                             << "Loading…" << false << false;
    QTest::newRow("viewing") << State::viewing << QStringList{"on", "-", "-", "-"} << leave << "" << true
                             << false;
    QTest::newRow("editing clean") << State::editingClean << QStringList{"-", "off", "off", "on"} << leave
                                   << "" << true << false;
    // Dirty edits block leaving edit mode: Done is off with a tooltip saying why, and the menu
    // toggle is off while Save is on.
    QTest::newRow("editing dirty") << State::editingDirty << QStringList{"-", "on", "on", "off"} << unsaved
                                   << "" << false << true;
    QTest::newRow("saving") << State::saving << QStringList{"-", "off", "off", "off"} << "Saving…"
                            << "Saving…" << false << false;
    // Thrown away from the moment Revert is pressed: nothing to save, through both halves.
    QTest::newRow("reverting") << State::reverting << QStringList{"-", "off", "off", "off"} << "Reverting…"
                               << "Reverting…" << false << false;
    QTest::newRow("revert's text going in")
        << State::revertFilling << QStringList{"-", "off", "off", "off"} << "Reverting…"
        << "Reverting…" << false << false;
}

void TestPreviewControls::controls_showTheTableOfStates()
{
    QFETCH(State, state);
    QFETCH(QStringList, edit_save_revert_done);
    QFETCH(QString, doneHelp);
    QFETCH(QString, busy);
    QFETCH(bool, canToggle);
    QFETCH(bool, canSave);

    ShownDocument shown;
    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    auto gate = std::make_shared<WorkerGate>();
    std::function<void()> releaseFill;
    // Fails the row if the document could not be brought into the state, for example if the load
    // never reached the gate.
    QVERIFY(enter(shown, c, state, gate, releaseFill));
    const QList<QToolButton*> buttons{controls.editButton(), controls.saveButton(), controls.revertButton(),
                                      controls.doneButton()};
    for (int i = 0; i < buttons.size(); ++i) {
        // Maps each button to the table's notation: hidden, enabled or disabled.
        const QString shownAs = !buttons[i]->isVisible()  ? QStringLiteral("-")
                                : buttons[i]->isEnabled() ? QStringLiteral("on")
                                                          : QStringLiteral("off");
        QCOMPARE(shownAs, edit_save_revert_done.at(i));
    }
    QCOMPARE(controls.doneButton()->toolTip(), doneHelp);
    QCOMPARE(controls.busyIndicator()->isVisible(), !busy.isEmpty());
    // The controller's busy reason is the same text the row expects on the busy indicator and the
    // save button's tooltip.
    QCOMPARE(c.busyReason().value_or(QString()), busy);
    if (!busy.isEmpty())
        QCOMPARE(controls.saveButton()->toolTip(), busy);
    QCOMPARE(c.canToggleEditMode(), canToggle);
    QCOMPARE(c.canSave(), canSave);
    // None of these states is an error.
    QVERIFY(!controls.errorLabel()->isVisible());

    // Releases whatever enter held (the reader, the write, the fill), then waits until the
    // document is idle so nothing keeps running after the row.
    gate->open();
    shown.openWrites();
    if (releaseFill)
        releaseFill();
    QTRY_VERIFY_WITH_TIMEOUT(!shown.doc().busyReason(), 20000);
}

void TestPreviewControls::controls_elideLongErrorInTheMiddle()
{
    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    ShownDocument shown;
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    QVERIFY(shown.edit(QStringLiteral("mine ")));
    // Makes the next write fail with a detail of 200 x's ending in END.
    shown.failWrites = true;
    shown.writeError.fileName = QStringLiteral("a.txt");
    shown.writeError.detail = QString(200, QLatin1Char('x')) + QStringLiteral("END");
    QVERIFY(!c.saveAndWait());
    QLabel* label = controls.errorLabel();
    QVERIFY(label->isVisible());
    // Plain text, so the message is never read as markup.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The U+2026 ellipsis, with both the start and END kept, shows the cut is in the middle.
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().startsWith(QStringLiteral("Cannot save")));
    QVERIFY(label->text().endsWith(QStringLiteral("END")));
    // Both the drawn text and the label fit within errorMaxWidth.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= PreviewEditControls::errorMaxWidth);
    QVERIFY(label->width() <= PreviewEditControls::errorMaxWidth);
}

void TestPreviewControls::controls_errorReadsOnTheHeader_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// "Changed on disk" reads at 4.5:1 on the header in light as in dark.
void TestPreviewControls::controls_errorReadsOnTheHeader()
{
    QFETCH(bool, dark);
    QWidget header;
    // The header carries the palette for this row's mode, and the controls take it as the header's
    // child.
    header.setPalette(AppPalette::applicationPalette(dark));
    PreviewEditController c;
    auto* controls = new PreviewEditControls(c, &header);
    ShownDocument shown;
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    QVERIFY(shown.edit());
    // Adopting edits made on other bytes is what produces "Changed on disk".
    shown.doc().adoptEditsMadeOn(QByteArray("another run's file"));
    QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("Changed on disk")));
    const QColor text = controls->errorLabel()->palette().color(QPalette::WindowText);
    // Measured against the app background for the same mode, not the label's own palette.
    const QColor background = AppPalette::background().variant(dark);
    // On failure the message is the text colour's name.
    QVERIFY2(TestSupport::contrastRatio(text, background) >= 4.5, qPrintable(text.name()));
}

// Beside a long path in a narrow header, the message keeps its room and the path gives way: a cut
// message read "is not writable" with no name.
void TestPreviewControls::controls_errorKeepsItsWidthBesideALongPath()
{
    PreviewEditController c;
    QWidget header;
    auto* row = new QHBoxLayout(&header);
    auto* path = new QLabel(QString(120, QLatin1Char('p')), &header);
    // An Ignored horizontal policy with stretch 1 lets the path shrink to any width, so only the
    // controls keep theirs.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(path, 1);
    auto* controls = new PreviewEditControls(c, &header);
    row->addWidget(controls);
    // 620 is too narrow for 120 characters of path plus the message.
    header.resize(620, 42);
    header.show();
    ShownDocument shown;
    c.prepare(shown.path, true);
    c.bindDocument(&shown.doc());
    QVERIFY(shown.edit(QStringLiteral("mine ")));
    shown.failWrites = true;
    // notWritable gives a message made of the file name followed by " is not writable".
    shown.writeError.kind = TextFileWriter::WriteError::Kind::notWritable;
    shown.writeError.fileName = QStringLiteral("quarterly-report-draft-with-a-very-long-name.md");
    QVERIFY(!c.saveAndWait());
    QLabel* label = controls->errorLabel();
    QTRY_VERIFY(label->isVisible());
    // The label ends up at its full size hint despite the narrow header.
    QTRY_COMPARE(label->width(), label->sizeHint().width());
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(label->text().startsWith(QStringLiteral("quarterly")));
    QVERIFY(label->text().endsWith(QStringLiteral(" is not writable")));
    // One ellipsis and both ends kept means the name was cut in the middle, not the suffix.
    QCOMPARE(label->text().count(QChar(0x2026)), 1);
}

void TestPreviewControls::controls_actOnTheDocumentBoundAtClick()
{
    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    controls.editButton()->click(); // no document yet: nothing happens
    ShownDocument first;
    auto second = std::make_unique<ShownDocument>();
    QVERIFY(first.loaded());
    QVERIFY(second->loaded());
    c.prepare(first.path, true);
    c.bindDocument(&first.doc());
    // Binding second replaces first, so the next click acts on second only.
    c.bindDocument(&second->doc());
    controls.editButton()->click();
    QVERIFY(!first.doc().isEditing());
    QVERIFY(second->doc().isEditing());

    // A document that is gone is never reached.
    second.reset();
    // Destroying the bound document leaves the controller with none: not editable, no edit button,
    // and a failed save.
    QVERIFY(!c.isEditable());
    QVERIFY(!controls.editButton()->isVisible());
    QVERIFY(!c.saveAndWait());
    QVERIFY(!c.document());
}

void TestPreviewControls::segments_followWorkspaceAndPrefixRule_data()
{
    QTest::addColumn<QString>("workspaceFolder"); // relative to the fixture; empty: no workspace
    QTest::addColumn<QString>("selected");        // relative to the fixture
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("urls"); // relative to the fixture

    QTest::newRow("workspace root") << "w"
                                    << "w" << QStringList{"w"} << QStringList{"w"};
    QTest::newRow("two folders deep") << "w"
                                      << "w/src/app/main.cpp" << QStringList{"w", "src", "app", "main.cpp"}
                                      << QStringList{"w", "w/src", "w/src/app", "w/src/app/main.cpp"};
    // With no known workspace, only the selected item itself is a segment.
    QTest::newRow("unknown workspace")
        << ""
        << "w/src/main.cpp" << QStringList{"main.cpp"} << QStringList{"w/src/main.cpp"};
    // Outside the workspace the trail stops at the root.
    QTest::newRow("outside the workspace") << "w"
                                           << "other/x.md" << QStringList{"w"} << QStringList{"w"};
    // "wbar" begins with the characters of "w" but is not inside it, so it too gets only the root.
    QTest::newRow("sibling with the root as prefix") << "w"
                                                     << "wbar/x.md" << QStringList{"w"} << QStringList{"w"};
    // Empty path parts are dropped, and so is the trailing slash.
    QTest::newRow("doubled and trailing slashes")
        << "w"
        << "w//src///main.cpp/" << QStringList{"w", "src", "main.cpp"}
        << QStringList{"w", "w/src", "w/src/main.cpp"};
}

void TestPreviewControls::segments_followWorkspaceAndPrefixRule()
{
    QFETCH(QString, workspaceFolder);
    QFETCH(QString, selected);
    QFETCH(QStringList, names);
    QFETCH(QStringList, urls);
    AppStoresFixture f;
    // A workspace ID that matches no workspace, for the row with no folder.
    QString workspaceID = QStringLiteral("/nowhere");
    if (!workspaceFolder.isEmpty())
        workspaceID = f.addWorkspace(f.makeFolder(workspaceFolder)).id;
    // The trailing slash makes mid(base.size()) give paths relative to the fixture.
    const QString base = f.dir.path() + QLatin1Char('/');
    const WorkspaceNode node{workspaceID, QUrl::fromLocalFile(base + selected)};
    const QList<BreadcrumbBar::Segment> segments = BreadcrumbBar::segments(*f.workspaces, node);
    QStringList gotNames;
    QStringList gotUrls;
    for (const BreadcrumbBar::Segment& s : segments) {
        gotNames << s.name;
        gotUrls << s.url.toLocalFile().mid(base.size());
        // Each segment's ID is its local path.
        QCOMPARE(s.id, s.url.toLocalFile());
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotUrls, urls);
}

void TestPreviewControls::breadcrumb_dotOnlyOnLastSegmentAndSegmentsSelect()
{
    AppStoresFixture f;
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w"), {QStringLiteral("src/a.md")}));
    QStringList calls;
    std::optional<WorkspaceNode> chosen;
    // The first callback runs on activation, the second with the chosen node; their order is
    // checked below.
    BreadcrumbBar bar(
        *f.workspaces, [&] { calls << "activate"; },
        [&](const WorkspaceNode& n) {
            calls << "select";
            chosen = n;
        });
    bar.show();
    bar.setSelection(
        WorkspaceNode{w.id, QUrl::fromLocalFile(w.url.toLocalFile() + QStringLiteral("/src/a.md"))});
    // One segment each for w, src and a.md.
    QCOMPARE(bar.segmentWidgets().size(), 3);
    QVERIFY(!bar.dirtyDot()->isVisible());
    // The dot shows only once the bar is told to show it.
    bar.setShowsDirtyIndicator(true);
    QVERIFY(bar.dirtyDot()->isVisible());
    QCOMPARE(bar.dirtyDot()->toolTip(), QStringLiteral("Unsaved changes"));
    // The dot follows the last segment only.
    const QList<QWidget*> children = bar.findChildren<QWidget*>();
    QCOMPARE(int(std::count_if(children.begin(), children.end(),
                               [](QWidget* c) { return c->toolTip() == QStringLiteral("Unsaved changes"); })),
             1);
    // In child order the dot comes straight after the last segment.
    QCOMPARE(children.indexOf(bar.dirtyDot()), children.indexOf(bar.segmentWidgets().last()) + 1);
    auto* folder = qobject_cast<QAbstractButton*>(bar.segmentWidgets().at(1));
    QVERIFY(folder);
    QCOMPARE(folder->toolTip(), w.url.toLocalFile() + QStringLiteral("/src"));
    // Folder segments are buttons; the file segment is not, so it cannot be clicked.
    QVERIFY(!qobject_cast<QAbstractButton*>(bar.segmentWidgets().last()));
    folder->click();
    // A folder click activates first, then selects.
    QCOMPARE(calls, (QStringList{"activate", "select"}));
    // The chosen node's ID is the folder's path under the workspace ID.
    QCOMPARE(chosen->id(), w.id + QStringLiteral("/src"));
    QCOMPARE(chosen->workspaceID, w.id);
}

void TestPreviewControls::folderViewMode_readsAnythingElseAsGrid_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<FolderViewMode>("mode");
    QTest::newRow("list") << "list" << FolderViewMode::list;
    QTest::newRow("grid") << "grid" << FolderViewMode::grid;
    // Any stored value other than the two names reads as grid.
    QTest::newRow("foo") << "foo" << FolderViewMode::grid;
    QTest::newRow("unset") << "" << FolderViewMode::grid;
}

void TestPreviewControls::folderViewMode_readsAnythingElseAsGrid()
{
    QFETCH(QString, stored);
    QFETCH(FolderViewMode, mode);
    AppStoresFixture f;
    // An empty row writes nothing, which tests the unset default.
    if (!stored.isEmpty())
        f.settings->setValue(SettingsKeys::folderViewMode, stored);
    QCOMPARE(FolderViewModes::stored(*f.settings), mode);
    // Storing writes the mode's name as a string.
    FolderViewModes::store(*f.settings, FolderViewMode::list);
    QCOMPARE(f.settings->string(SettingsKeys::folderViewMode),
             std::optional<QString>(QStringLiteral("list")));
}

// QTEST_MAIN builds the application and runs every private slot of the class, including the one
// defined below it.
QTEST_MAIN(TestPreviewControls)
// A file name longer than the bar is cut in the middle with an ellipsis and keeps its extension,
// from the moment it is shown (not only after the bar is resized).
void TestPreviewControls::breadcrumb_longName_isCutInTheMiddleKeepingItsExtension()
{
    const QString name = QStringLiteral("release-notes-for-the-second-quarter-with-every-change-listed.md");
    AppStoresFixture f;
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w"), {QStringLiteral("docs/") + name}));
    QWidget window;
    // Empty callbacks: this test only looks at the label.
    auto* bar = new BreadcrumbBar(*f.workspaces, {}, {}, &window);
    bar->setGeometry(0, 0, 320, 30);
    window.resize(320, 30);
    window.show();
    // The selection is set only after the window is shown, so the cut must happen on setSelection,
    // not on a later resize.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bar->setSelection(
        WorkspaceNode{w.id, QUrl::fromLocalFile(w.url.toLocalFile() + QStringLiteral("/docs/") + name)});
    auto* label = qobject_cast<QLabel*>(bar->segmentWidgets().last());
    QVERIFY(label);
    // The text holds U+2026, and both the start and the .md extension survive.
    QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->text().startsWith(QStringLiteral("release")));
    QVERIFY(label->text().endsWith(QStringLiteral(".md")));
    // Once pending layout has run, the label's right edge must still be inside the 320-wide bar.
    QCoreApplication::processEvents();
    QVERIFY(label->geometry().right() < bar->width());
}

#include "tst_previewcontrols.moc"
