#include "../app/AppStoresFixture.h"
#include "components/BusyIndicator.h"
#include "platform/SettingsKeys.h"
#include "preview/BreadcrumbBar.h"
#include "preview/PreviewEditController.h"
#include "preview/PreviewEditControls.h"
#include "preview/folder/FolderViewMode.h"
#include "support/ColourContrast.h"
#include "support/RecordingEditTarget.h"
#include "theme/AppPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

Q_DECLARE_METATYPE(FolderViewMode)

// The edit controller and its controls, the breadcrumb segments and the folder mode setting.
class TestPreviewControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prepare_keepsStateForSameFileAndClearsOtherwise();
    void setters_notifyOnlyRealChanges();
    void commandFlags_followState_data();
    void commandFlags_followState();
    void controls_showTheTableOfStates_data();
    void controls_showTheTableOfStates();
    void controls_elideLongErrorInTheMiddle();
    void controls_errorReadsOnTheHeader_data();
    void controls_errorReadsOnTheHeader();
    void controls_errorKeepsItsWidthBesideALongPath();
    void controls_callTheTargetPresentAtClick();
    void segments_followWorkspaceAndPrefixRule_data();
    void segments_followWorkspaceAndPrefixRule();
    void breadcrumb_dotOnlyOnLastSegmentAndSegmentsSelect();
    void breadcrumb_longName_isCutInTheMiddleKeepingItsExtension();
    void folderViewMode_readsAnythingElseAsGrid_data();
    void folderViewMode_readsAnythingElseAsGrid();
};

void TestPreviewControls::prepare_keepsStateForSameFileAndClearsOtherwise()
{
    PreviewEditController c;
    RecordingEditTarget view;
    c.prepare(QStringLiteral("/w/a.md"), true);
    c.setEditing(true);
    c.setDirty(true);
    c.setErrorMessage(QStringLiteral("Changed on disk"));
    c.setTarget(&view, &view);

    c.prepare(QStringLiteral("/w/a.md"), true);
    QVERIFY(c.isEditing());
    QVERIFY(c.isDirty());
    QCOMPARE(c.errorMessage(), std::optional<QString>(QStringLiteral("Changed on disk")));
    QVERIFY(c.hasTarget());

    // Not editable, same id: no edit state, no target, the id stays.
    c.setSaving(true);
    c.prepare(QStringLiteral("/w/a.md"), false);
    QCOMPARE(c.fileID(), std::optional<QString>(QStringLiteral("/w/a.md")));
    QVERIFY(!c.isEditing());
    QVERIFY(!c.isDirty());
    QVERIFY(!c.errorMessage());
    QVERIFY(!c.hasTarget());
    QVERIFY(c.isSaving()); // left as it was
    QVERIFY(!c.save().result());

    c.prepare(QStringLiteral("/w/a.md"), true);
    c.setEditing(true);
    c.setTarget(&view, &view);
    c.prepare(QStringLiteral("/w/b.md"), true);
    QCOMPARE(c.fileID(), std::optional<QString>(QStringLiteral("/w/b.md")));
    QVERIFY(!c.isEditing());
    QVERIFY(!c.isSaving());
    QVERIFY(!c.hasTarget());
    c.revert();
    QVERIFY(view.calls.isEmpty());
}

void TestPreviewControls::setters_notifyOnlyRealChanges()
{
    PreviewEditController c;
    QSignalSpy any(&c, &PreviewEditController::stateChanged);
    QSignalSpy dirty(&c, &PreviewEditController::isDirtyChanged);
    c.setDirty(false);
    c.setErrorMessage(std::nullopt);
    c.reset();
    QCOMPARE(any.count(), 0);
    c.setDirty(true);
    c.setDirty(true);
    QCOMPARE(dirty.count(), 1);
    c.setErrorMessage(QStringLiteral("x"));
    c.setErrorMessage(QStringLiteral("x"));
    QCOMPARE(any.count(), 2);
    // Replacing the target notifies nobody.
    RecordingEditTarget view;
    c.setTarget(&view, &view);
    QCOMPARE(any.count(), 2);
}

void TestPreviewControls::commandFlags_followState_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("canBegin");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("canToggle");
    QTest::addColumn<bool>("canSave");

    QTest::newRow("fresh") << false << false << false << false << false << false << false;
    QTest::newRow("viewing") << true << true << false << false << false << true << false;
    QTest::newRow("viewing before first load") << true << false << false << false << false << false << false;
    QTest::newRow("editing clean") << true << true << true << false << false << true << false;
    QTest::newRow("editing dirty") << true << true << true << true << false << false << true;
    QTest::newRow("saving") << true << true << true << true << true << false << false;
}

void TestPreviewControls::commandFlags_followState()
{
    QFETCH(bool, editable);
    QFETCH(bool, canBegin);
    QFETCH(bool, editing);
    QFETCH(bool, dirty);
    QFETCH(bool, saving);
    QFETCH(bool, canToggle);
    QFETCH(bool, canSave);
    PreviewEditController c;
    c.setEditable(editable);
    c.setCanBeginEditing(canBegin);
    c.setEditing(editing);
    c.setDirty(dirty);
    c.setSaving(saving);
    QCOMPARE(c.canToggleEditMode(), canToggle);
    QCOMPARE(c.canSave(), canSave);
}

void TestPreviewControls::controls_showTheTableOfStates_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<bool>("saving");
    // Each button: "-" hidden, "on" enabled, "off" disabled.
    QTest::addColumn<QStringList>("edit_save_revert_done");
    QTest::addColumn<QString>("doneHelp");
    QTest::addColumn<bool>("busy");

    QTest::newRow("not editable") << false << false << false << false << QStringList{"-", "-", "-", "-"}
                                  << "Leave edit mode" << false;
    QTest::newRow("viewing") << true << false << false << false << QStringList{"on", "-", "-", "-"}
                             << "Leave edit mode" << false;
    QTest::newRow("viewing while a save runs")
        << true << false << false << true << QStringList{"on", "-", "-", "-"} << "Leave edit mode" << true;
    QTest::newRow("editing clean") << true << true << false << false << QStringList{"-", "off", "off", "on"}
                                   << "Leave edit mode" << false;
    QTest::newRow("editing dirty") << true << true << true << false << QStringList{"-", "on", "on", "off"}
                                   << "Save or revert changes before leaving edit mode." << false;
    QTest::newRow("saving") << true << true << true << true << QStringList{"-", "off", "off", "off"}
                            << "Save or revert changes before leaving edit mode." << true;
}

void TestPreviewControls::controls_showTheTableOfStates()
{
    QFETCH(bool, editable);
    QFETCH(bool, editing);
    QFETCH(bool, dirty);
    QFETCH(bool, saving);
    QFETCH(QStringList, edit_save_revert_done);
    QFETCH(QString, doneHelp);
    QFETCH(bool, busy);

    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    c.setEditable(editable);
    c.setCanBeginEditing(editable);
    c.setEditing(editing);
    c.setDirty(dirty);
    c.setSaving(saving);
    const QList<QToolButton*> buttons{controls.editButton(), controls.saveButton(), controls.revertButton(),
                                      controls.doneButton()};
    for (int i = 0; i < buttons.size(); ++i) {
        const QString state = !buttons[i]->isVisible()  ? QStringLiteral("-")
                              : buttons[i]->isEnabled() ? QStringLiteral("on")
                                                        : QStringLiteral("off");
        QCOMPARE(state, edit_save_revert_done.at(i));
    }
    QCOMPARE(controls.doneButton()->toolTip(), doneHelp);
    QCOMPARE(controls.busyIndicator()->isVisible(), busy);
    QVERIFY(!controls.errorLabel()->isVisible());
}

void TestPreviewControls::controls_elideLongErrorInTheMiddle()
{
    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    const QString message =
        QStringLiteral("Permission denied: ") + QString(200, QLatin1Char('x')) + QStringLiteral("END");
    c.setErrorMessage(message);
    QLabel* label = controls.errorLabel();
    QVERIFY(label->isVisible());
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->text().contains(QChar(0x2026)));
    QVERIFY(label->text().startsWith(QStringLiteral("Permission")));
    QVERIFY(label->text().endsWith(QStringLiteral("END")));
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
    header.setPalette(AppPalette::applicationPalette(dark));
    PreviewEditController c;
    auto* controls = new PreviewEditControls(c, &header);
    c.setErrorMessage(QStringLiteral("Changed on disk"));
    const QColor text = controls->errorLabel()->palette().color(QPalette::WindowText);
    const QColor background = AppPalette::background().variant(dark);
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
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(path, 1);
    auto* controls = new PreviewEditControls(c, &header);
    row->addWidget(controls);
    header.resize(620, 42);
    header.show();
    c.setEditable(true);
    c.setCanBeginEditing(true);
    c.setEditing(true);
    c.setErrorMessage(QStringLiteral("quarterly-report-draft-with-a-very-long-name.md is not writable"));
    QLabel* label = controls->errorLabel();
    QTRY_VERIFY(label->isVisible());
    QTRY_COMPARE(label->width(), label->sizeHint().width());
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(label->text().startsWith(QStringLiteral("quarterly")));
    QVERIFY(label->text().endsWith(QStringLiteral(" is not writable")));
    QCOMPARE(label->text().count(QChar(0x2026)), 1);
}

void TestPreviewControls::controls_callTheTargetPresentAtClick()
{
    PreviewEditController c;
    PreviewEditControls controls(c);
    controls.show();
    c.setEditable(true);
    c.setCanBeginEditing(true);
    controls.editButton()->click(); // no target yet: nothing happens
    RecordingEditTarget first;
    auto second = std::make_unique<RecordingEditTarget>();
    c.setTarget(&first, &first);
    c.setTarget(second.get(), second.get());
    controls.editButton()->click();
    QVERIFY(first.calls.isEmpty());
    QCOMPARE(second->calls, QStringList{"begin"});

    // A target that is gone is never called.
    second.reset();
    controls.editButton()->click();
    QVERIFY(!c.hasTarget());
    QVERIFY(!c.saveAndWait());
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
    QTest::newRow("unknown workspace")
        << ""
        << "w/src/main.cpp" << QStringList{"main.cpp"} << QStringList{"w/src/main.cpp"};
    QTest::newRow("outside the workspace") << "w"
                                           << "other/x.md" << QStringList{"w"} << QStringList{"w"};
    QTest::newRow("sibling with the root as prefix") << "w"
                                                     << "wbar/x.md" << QStringList{"w"} << QStringList{"w"};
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
    QString workspaceID = QStringLiteral("/nowhere");
    if (!workspaceFolder.isEmpty())
        workspaceID = f.addWorkspace(f.makeFolder(workspaceFolder)).id;
    const QString base = f.dir.path() + QLatin1Char('/');
    const WorkspaceNode node{workspaceID, QUrl::fromLocalFile(base + selected)};
    const QList<BreadcrumbBar::Segment> segments = BreadcrumbBar::segments(*f.workspaces, node);
    QStringList gotNames;
    QStringList gotUrls;
    for (const BreadcrumbBar::Segment& s : segments) {
        gotNames << s.name;
        gotUrls << s.url.toLocalFile().mid(base.size());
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
    BreadcrumbBar bar(
        *f.workspaces, [&] { calls << "activate"; },
        [&](const WorkspaceNode& n) {
            calls << "select";
            chosen = n;
        });
    bar.show();
    bar.setSelection(
        WorkspaceNode{w.id, QUrl::fromLocalFile(w.url.toLocalFile() + QStringLiteral("/src/a.md"))});
    QCOMPARE(bar.segmentWidgets().size(), 3);
    QVERIFY(!bar.dirtyDot()->isVisible());
    bar.setShowsDirtyIndicator(true);
    QVERIFY(bar.dirtyDot()->isVisible());
    QCOMPARE(bar.dirtyDot()->toolTip(), QStringLiteral("Unsaved changes"));
    // The dot follows the last segment only.
    const QList<QWidget*> children = bar.findChildren<QWidget*>();
    QCOMPARE(int(std::count_if(children.begin(), children.end(),
                               [](QWidget* c) { return c->toolTip() == QStringLiteral("Unsaved changes"); })),
             1);
    QCOMPARE(children.indexOf(bar.dirtyDot()), children.indexOf(bar.segmentWidgets().last()) + 1);
    auto* folder = qobject_cast<QAbstractButton*>(bar.segmentWidgets().at(1));
    QVERIFY(folder);
    QCOMPARE(folder->toolTip(), w.url.toLocalFile() + QStringLiteral("/src"));
    QVERIFY(!qobject_cast<QAbstractButton*>(bar.segmentWidgets().last()));
    folder->click();
    QCOMPARE(calls, (QStringList{"activate", "select"}));
    QCOMPARE(chosen->id(), w.id + QStringLiteral("/src"));
    QCOMPARE(chosen->workspaceID, w.id);
}

void TestPreviewControls::folderViewMode_readsAnythingElseAsGrid_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<FolderViewMode>("mode");
    QTest::newRow("list") << "list" << FolderViewMode::list;
    QTest::newRow("grid") << "grid" << FolderViewMode::grid;
    QTest::newRow("foo") << "foo" << FolderViewMode::grid;
    QTest::newRow("unset") << "" << FolderViewMode::grid;
}

void TestPreviewControls::folderViewMode_readsAnythingElseAsGrid()
{
    QFETCH(QString, stored);
    QFETCH(FolderViewMode, mode);
    AppStoresFixture f;
    if (!stored.isEmpty())
        f.settings->setValue(SettingsKeys::folderViewMode, stored);
    QCOMPARE(FolderViewModes::stored(*f.settings), mode);
    FolderViewModes::store(*f.settings, FolderViewMode::list);
    QCOMPARE(f.settings->string(SettingsKeys::folderViewMode),
             std::optional<QString>(QStringLiteral("list")));
}

QTEST_MAIN(TestPreviewControls)
// A file name longer than the bar is cut in the middle with an ellipsis and keeps its extension,
// from the moment it is shown (not only after the bar is resized).
void TestPreviewControls::breadcrumb_longName_isCutInTheMiddleKeepingItsExtension()
{
    const QString name = QStringLiteral("release-notes-for-the-second-quarter-with-every-change-listed.md");
    AppStoresFixture f;
    const Workspace w = f.addWorkspace(f.makeFolder(QStringLiteral("w"), {QStringLiteral("docs/") + name}));
    QWidget window;
    auto* bar = new BreadcrumbBar(*f.workspaces, {}, {}, &window);
    bar->setGeometry(0, 0, 320, 30);
    window.resize(320, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bar->setSelection(
        WorkspaceNode{w.id, QUrl::fromLocalFile(w.url.toLocalFile() + QStringLiteral("/docs/") + name)});
    auto* label = qobject_cast<QLabel*>(bar->segmentWidgets().last());
    QVERIFY(label);
    QVERIFY2(label->text().contains(QChar(0x2026)), qPrintable(label->text()));
    QVERIFY(label->text().startsWith(QStringLiteral("release")));
    QVERIFY(label->text().endsWith(QStringLiteral(".md")));
    QCoreApplication::processEvents();
    QVERIFY(label->geometry().right() < bar->width());
}

#include "tst_previewcontrols.moc"
