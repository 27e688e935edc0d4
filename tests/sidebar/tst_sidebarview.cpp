/*
 * Checks SidebarView, the sidebar pane, built over AppStoresFixture's stores and folders made on
 * disk. init creates a fresh fixture and popover flag before each test, and cleanup destroys the
 * sidebar before both, since makeSidebar builds the view from them. Scans and loads finish
 * asynchronously, so the helpers poll with QTRY_VERIFY until the stored tree or the refresh
 * version shows the result, and rows are found by node id across every workspace row. The cases
 * cover expansion kept as a set of node ids, a folder of 30,000 files whose rows arrive over
 * several event-loop turns, selection, context menus, the empty state and the header controls.
 * Heights are checked as rows × 29 pixels.
 */
#include "app/AppStoresFixture.h"
#include "components/FocusChain.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "sidebar/SidebarTitlebar.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "theme/AppPalette.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

// The sidebar pane over real stores and real folders.
class TestSidebarView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void appear_expandsEveryRootOneLevel();
    void collapsedRoot_reopensOnListChangeOnly_data();
    void collapsedRoot_reopensOnListChangeOnly();
    void load_keepsExpansionScrollAndOtherWorkspacesRows();
    void loads_letGoOfTheOldTreesAndTheirRows();
    void chevronClick_togglesWithoutSelecting();
    void folderOfManyFiles_opensOverSeveralTurns();
    void folderOfManyFiles_keysStepIntoItAtOnce();
    void folderOfManyFiles_closedWhileOpening_reopensWhole();
    void rowClick_selectsAndActivatesSidebar();
    void selection_highlightsTheFolderInEveryWorkspace();
    void contextMenu_items_data();
    void contextMenu_items();
    void contextMenu_actsOnTheWorkspace();
    void emptyList_showsHeaderAndText();
    void headerMenuToggleAndSettingsButton();
    void popover_closesWhenAnotherPaneIsActive();

private:
    // Adds a folder and waits until its tree is stored (scans may finish later than the call).
    Workspace addWorkspace(const QString& path);
    // Reloads a tree and waits until the load has been applied.
    void reload(const Workspace& workspace);
    // Replaces any earlier sidebar and waits until its window is exposed, so later clicks and
    // grabs hit laid out widgets.
    SidebarView* makeSidebar();
    QModelIndex indexOf(const QString& path) const;
    QPoint rowPoint(const QModelIndex& index) const;
    // A workspace "a" whose folder "big" holds `files` empty files, file0.txt and on.
    QString makeFolderOfManyFiles(int files);

    // A fresh fixture for each test, so workspaces and navigation state do not carry over between
    // tests.
    std::unique_ptr<AppStoresFixture> m_f;
    // Handed to SidebarView by reference; its value is read as whether the settings popover is
    // open.
    std::unique_ptr<ViewFlag> m_popover;
    std::unique_ptr<SidebarView> m_sidebar;
    // Names of the sidebar signals received, in order; init clears it.
    QStringList m_calls;
};

void TestSidebarView::init()
{
    // QtTest calls this before each test function, including once per data row.
    m_f = std::make_unique<AppStoresFixture>();
    m_popover = std::make_unique<ViewFlag>();
    m_calls.clear();
}

void TestSidebarView::cleanup()
{
    // The sidebar goes first: it was built from the popover flag and the stores and must not
    // outlive them.
    m_sidebar.reset();
    m_popover.reset();
    m_f.reset();
}

Workspace TestSidebarView::addWorkspace(const QString& path)
{
    const Workspace workspace = m_f->addWorkspace(path);
    // QTRY_VERIFY returns from the enclosing function on failure, which only compiles in a void
    // function, so it sits in a lambda to let this helper return a value.
    [&] { QTRY_VERIFY(m_f->workspaces->tree(workspace.id).has_value()); }();
    return workspace;
}

void TestSidebarView::reload(const Workspace& workspace)
{
    // The version is read before the load so the wait below cannot be satisfied by an earlier
    // refresh.
    const qint64 version = m_f->workspaces->refreshVersion();
    m_f->workspaces->loadTree(workspace);
    [&] { QTRY_VERIFY(m_f->workspaces->refreshVersion() > version); }();
}

SidebarView* TestSidebarView::makeSidebar()
{
    m_sidebar = std::make_unique<SidebarView>(*m_popover, m_f->stores());
    // The 700-pixel height leaves empty space below short trees, which the clicks at y 650 and 400
    // rely on.
    m_sidebar->resize(280, 700);
    m_sidebar->show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get())); }();
    return m_sidebar.get();
}

QModelIndex TestSidebarView::indexOf(const QString& path) const
{
    SidebarTreeModel* model = m_sidebar->model();
    // Workspace rows are tried in order and the first match wins, so a folder that appears in two
    // workspaces is found in the earlier one; an invalid index means no workspace has it.
    for (int row = 0; row < model->workspaceRowCount(); ++row) {
        const QModelIndex index = model->indexForKey(row, path);
        if (index.isValid())
            return index;
    }
    return {};
}

QPoint TestSidebarView::rowPoint(const QModelIndex& index) const
{
    const QRect rect = m_sidebar->tree()->visualRect(index);
    // A point 10 pixels down and 20 in from the right edge, used where a click must land on the
    // row body rather than its chevron: rowClick checks such a click leaves the folder closed.
    return QPoint(rect.right() - 20, rect.top() + 10);
}

void TestSidebarView::appear_expandsEveryRootOneLevel()
{
    const QString a =
        m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("src/lib/x.cpp"), QStringLiteral("b.md")});
    const QString b = m_f->makeFolder(QStringLiteral("b"), {QStringLiteral("docs/y.md")});
    addWorkspace(a);
    addWorkspace(b);
    SidebarView* sidebar = makeSidebar();
    // On first show each root is opened one level, so the set holds exactly the two root ids.
    QCOMPARE(sidebar->expandedNodeIDs(), (QSet<QString>{a, b}));
    SidebarTreeView* tree = sidebar->tree();
    QVERIFY(tree->isExpanded(indexOf(a)));
    QVERIFY(tree->isExpanded(indexOf(b)));
    QVERIFY(!tree->isExpanded(indexOf(a + QStringLiteral("/src"))));
    // a, src, b.md, b, docs
    QCOMPARE(tree->visibleRowCount(), 5);
    // Five rows at 29 pixels: the tree's height tracks its visible rows.
    QCOMPARE(tree->height(), 5 * 29);
    // src/lib's parent is closed, so it has no visual rect.
    QVERIFY(tree->visualRect(indexOf(a + QStringLiteral("/src/lib"))).isEmpty());
}

void TestSidebarView::collapsedRoot_reopensOnListChangeOnly_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("workspace added") << "add" << true;
    QTest::newRow("workspace removed") << "remove" << true;
    QTest::newRow("tree refreshed") << "refresh" << false;
    QTest::newRow("other tree refreshed") << "refreshOther" << false;
}

void TestSidebarView::collapsedRoot_reopensOnListChangeOnly()
{
    QFETCH(QString, change);
    QFETCH(bool, reopened);
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("f.txt")});
    const QString b = m_f->makeFolder(QStringLiteral("b"), {QStringLiteral("g.txt")});
    const Workspace wa = addWorkspace(a);
    const Workspace wb = addWorkspace(b);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    // Clicking a's chevron closes it; the checks that follow confirm both the id set and the view
    // agree.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(indexOf(a)).center());
    QVERIFY(!sidebar->expandedNodeIDs().contains(a));
    QVERIFY(!tree->isExpanded(indexOf(a)));

    if (change == QLatin1String("add"))
        addWorkspace(m_f->makeFolder(QStringLiteral("c")));
    else if (change == QLatin1String("remove"))
        m_f->workspaces->removeWorkspace(wb);
    else if (change == QLatin1String("refresh"))
        reload(wa);
    else
        reload(wb);

    // Adding or removing a workspace opens every root again; reloading either tree leaves a
    // closed.
    QCOMPARE(tree->isExpanded(indexOf(a)), reopened);
    QCOMPARE(sidebar->expandedNodeIDs().contains(a), reopened);
    // Whatever the change, the height still matches the visible rows.
    QCOMPARE(tree->visibleRowCount() * 29, tree->height());
}

void TestSidebarView::load_keepsExpansionScrollAndOtherWorkspacesRows()
{
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("src/deep/file%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    const QString a = m_f->makeFolder(QStringLiteral("a"), many);
    const QString b = m_f->makeFolder(QStringLiteral("b"), {QStringLiteral("g.txt")});
    const Workspace wa = addWorkspace(a);
    addWorkspace(b);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    for (const QString& folder : {a + QStringLiteral("/src"), a + QStringLiteral("/src/deep")}) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(indexOf(folder)).center());
        QVERIFY(tree->isExpanded(indexOf(folder)));
    }
    const int rows = tree->visibleRowCount();
    // a, src, deep, the 60 files, b and g.txt: 65 rows, 1885 pixels, far more than the 700-pixel
    // pane, hence the scroll range checked next.
    QCOMPARE(rows, 1 + 1 + 1 + 60 + 2);
    QScrollBar* bar = sidebar->list()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 600);
    // The wheel over the trees scrolls the list that holds them.
    const QPointF over = tree->visualRect(indexOf(a + QStringLiteral("/src"))).center();
    // A delta of -120 is one wheel notch downward, sent to the tree's viewport rather than to the
    // list.
    QWheelEvent wheel(over, tree->viewport()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(tree->viewport(), &wheel);
    QVERIFY(bar->value() > 0);
    bar->setValue(600);
    const QPersistentModelIndex otherRow = indexOf(b + QStringLiteral("/g.txt"));
    QVERIFY(otherRow.isValid());

    // Reloading a must keep the open folders, the row count, the scroll position and the
    // persistent index into b.
    reload(wa);
    QApplication::processEvents();
    QVERIFY(tree->isExpanded(indexOf(a + QStringLiteral("/src/deep"))));
    QCOMPARE(tree->visibleRowCount(), rows);
    QCOMPARE(bar->value(), 600);
    QVERIFY(otherRow.isValid());
    QCOMPARE(otherRow.data().toString(), QStringLiteral("g.txt"));
}

void TestSidebarView::loads_letGoOfTheOldTreesAndTheirRows()
{
    QStringList files;
    for (int i = 0; i < 200; ++i)
        files << QStringLiteral("big/file%1.txt").arg(i);
    const QString a = m_f->makeFolder(QStringLiteral("a"), files);
    const Workspace wa = addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    const QString big = a + QStringLiteral("/big");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(indexOf(big)).center());
    // a, big and its 200 files; QTRY_COMPARE allows the files to arrive over several turns.
    QTRY_COMPARE(tree->visibleRowCount(), 1 + 1 + 200);
    QCOMPARE(tree->height(), tree->visibleRowCount() * 29);
    // A share of the first tree's nodes: once nothing else holds them, this list is the only owner.
    const QList<FileSystemNode> first = m_f->workspaces->tree(wa.id)->children();
    QVERIFY(!first.isDetached());

    for (int load = 0; load < 3; ++load) {
        reload(wa);
        QApplication::processEvents();
    }
    // The replaced trees are let go on a pool thread.
    QTRY_VERIFY(first.isDetached());
    QVERIFY(tree->isExpanded(indexOf(big)));
    QCOMPARE(tree->visibleRowCount(), 1 + 1 + 200);
    // The model holds rows for the current tree alone, and no more than are shown.
    QCOMPARE(sidebar->model()->laidOutCount(), tree->visibleRowCount());
}

void TestSidebarView::chevronClick_togglesWithoutSelecting()
{
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("src/x.cpp")});
    addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    // The chat pane is made active first, so the checks can show a chevron click leaves it active.
    m_f->navigation->setActivePane(ActivePane::chat);
    const QModelIndex src = indexOf(a + QStringLiteral("/src"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(src).center());
    QVERIFY(sidebar->expandedNodeIDs().contains(a + QStringLiteral("/src")));
    QVERIFY(tree->isExpanded(src));
    // Opening src makes x.cpp findable.
    QVERIFY(indexOf(a + QStringLiteral("/src/x.cpp")).isValid());
    QVERIFY(!m_f->navigation->selection());
    QCOMPARE(m_f->navigation->activePane(), ActivePane::chat);

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(src).center());
    QVERIFY(!sidebar->expandedNodeIDs().contains(a + QStringLiteral("/src")));
    QVERIFY(!tree->isExpanded(src));
    QCOMPARE(m_f->navigation->activePane(), ActivePane::chat);

    // Opening through the view itself (as an assistive tool would) joins the set too.
    tree->expand(src);
    QVERIFY(sidebar->expandedNodeIDs().contains(a + QStringLiteral("/src")));
    tree->collapse(src);
    QVERIFY(!sidebar->expandedNodeIDs().contains(a + QStringLiteral("/src")));

    // A file row has no chevron, but its icon lines up with its folder neighbours'.
    const QModelIndex file = indexOf(a + QStringLiteral("/src/x.cpp"));
    // The empty chevron rect is what the click tests rely on to tell file rows from folders.
    QVERIFY(tree->chevronRect(file).isEmpty());
}

QString TestSidebarView::makeFolderOfManyFiles(int files)
{
    const QString a = m_f->makeFolder(QStringLiteral("a"));
    // big is made explicitly so it exists even for zero files.
    QDir().mkpath(a + QStringLiteral("/big"));
    for (int i = 0; i < files; ++i) {
        QFile f(a + QStringLiteral("/big/file%1.txt").arg(i));
        // Each file is created empty by opening it for writing; QFile closes it when it goes out
        // of scope at the end of the iteration.
        f.open(QIODevice::WriteOnly);
    }
    return a;
}

void TestSidebarView::folderOfManyFiles_opensOverSeveralTurns()
{
    // Many more rows than one slice, so the rows must arrive over several turns.
    const int files = 30'000;
    const QString a = makeFolderOfManyFiles(files);
    addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    SidebarTreeModel* model = sidebar->model();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree);
    const QString big = a + QStringLiteral("/big");
    const int shownBefore = tree->visibleRowCount();
    // a and big.
    QCOMPARE(shownBefore, 2);

    // The click's turn and what it posts (its paint, its layout requests): the folder reads as open,
    // but neither the model nor the view has laid out its rows, and nothing counts them yet.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(indexOf(big)).center());
    QCoreApplication::sendPostedEvents();
    QVERIFY(sidebar->expandedNodeIDs().contains(big));
    QVERIFY(model->laidOutCount() < files);
    QCOMPARE(tree->shownRowCount(), shownBefore);
    QCOMPARE(accessible->childCount(), 1 + shownBefore);

    // Turn by turn: the view takes the rows in a slice at a time, as the model lays them out; every
    // row it counts is one it shows, and no turn lays out the whole folder in the view at once.
    int growingTurns = 0;
    int largestGrowth = 0;
    // The 1000-turn cap keeps a stalled layout from hanging the test; the QTRY_COMPARE after the
    // loop then reports the failure.
    for (int turn = 0; turn < 1000 && tree->shownRowCount() < shownBefore + files; ++turn) {
        const int before = tree->shownRowCount();
        QCoreApplication::processEvents();
        const int shown = tree->shownRowCount();
        if (shown == before)
            continue;
        ++growingTurns;
        largestGrowth = std::max(largestGrowth, shown - before);
        QVERIFY(model->laidOutCount() >= shown);
        QCOMPARE(accessible->childCount(), 1 + shown);
        const QModelIndex last = tree->shownRow(shown - 1);
        QVERIFY(last.isValid());
        // Shown rows arrive contiguously in name order: with 32 rows shown, the last is
        // file29.txt, since a and big come first and names start at file0.txt.
        QCOMPARE(last.data().toString(), QStringLiteral("file%1.txt").arg(shown - 1 - shownBefore));
    }
    QVERIFY(growingTurns >= 2);
    QVERIFY(largestGrowth < files);

    QTRY_COMPARE(tree->visibleRowCount(), shownBefore + files);
    QCOMPARE(tree->shownRowCount(), shownBefore + files);
    QCOMPARE(tree->height(), (shownBefore + files) * 29);
    QCOMPARE(model->laidOutCount(), shownBefore + files);
    // The first file sits right after a and big, at position 2.
    QCOMPARE(tree->shownPosition(indexOf(big + QStringLiteral("/file0.txt"))), shownBefore);
    QCOMPARE(accessible->childCount(), 1 + shownBefore + files);
    // Child 30,002 of the accessible tree is the last file, file29999.txt.
    QCOMPARE(accessible->child(shownBefore + files)->text(QAccessible::Name),
             QStringLiteral("file%1.txt").arg(files - 1));
}

void TestSidebarView::folderOfManyFiles_keysStepIntoItAtOnce()
{
    const QString a = makeFolderOfManyFiles(30'000);
    addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    // Tab focus makes the first root the current row.
    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    QCOMPARE(tree->currentIndex(), indexOf(a));
    // Down to the folder, Right opens it, and Down, pressed before the window had a turn, steps into
    // it as it does into a small folder.
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentIndex(), indexOf(a + QStringLiteral("/big/file0.txt")));
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(m_f->navigation->selection());
    QCOMPARE(m_f->navigation->selection()->url.fileName(), QStringLiteral("file0.txt"));
    // End reaches the last of the 30,000 files at once, whether or not they have all arrived in
    // the view.
    QTest::keyClick(tree, Qt::Key_End);
    QCOMPARE(tree->currentIndex(), indexOf(a + QStringLiteral("/big/file29999.txt")));
}

void TestSidebarView::folderOfManyFiles_closedWhileOpening_reopensWhole()
{
    const int files = 30'000;
    const QString a = makeFolderOfManyFiles(files);
    addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tree);
    const QString big = a + QStringLiteral("/big");
    const int shownBefore = tree->visibleRowCount();
    const auto clickChevron = [&] {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(indexOf(big)).center());
    };

    clickChevron();
    // Waits only until some rows have come in; the check after it confirms the folder is still
    // partly in.
    for (int turn = 0; turn < 1000 && tree->shownRowCount() == shownBefore; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(tree->shownRowCount() > shownBefore);
    QVERIFY(tree->shownRowCount() < shownBefore + files);
    // Closing mid-way drops big's shown rows at once, and the turn that follows adds none back.
    clickChevron();
    QVERIFY(!sidebar->expandedNodeIDs().contains(big));
    QVERIFY(!tree->isExpanded(indexOf(big)));
    QCOMPARE(tree->shownRowCount(), shownBefore);
    QCoreApplication::processEvents();
    QCOMPARE(tree->shownRowCount(), shownBefore);

    // Opened again, it goes on taking its rows in until it shows every one of them.
    clickChevron();
    QTRY_COMPARE(tree->visibleRowCount(), shownBefore + files);
    QCOMPARE(tree->shownRowCount(), shownBefore + files);
    QCOMPARE(tree->height(), (shownBefore + files) * 29);
    QCOMPARE(accessible->childCount(), 1 + shownBefore + files);
    QCOMPARE(accessible->child(shownBefore + files)->text(QAccessible::Name),
             QStringLiteral("file%1.txt").arg(files - 1));
    // The last shown row is the last file's index, so the reopened folder shows every row in
    // order.
    QCOMPARE(tree->shownRow(shownBefore + files - 1),
             indexOf(big + QStringLiteral("/file%1.txt").arg(files - 1)));
}

void TestSidebarView::rowClick_selectsAndActivatesSidebar()
{
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("src/x.cpp")});
    const Workspace w = addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    // The preview pane is made active first, so the click can be seen to activate the sidebar.
    m_f->navigation->setActivePane(ActivePane::preview);
    const QModelIndex src = indexOf(a + QStringLiteral("/src"));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rowPoint(src));
    QCOMPARE(m_f->navigation->activePane(), ActivePane::sidebar);
    QVERIFY(m_f->navigation->selection());
    QCOMPARE(m_f->navigation->selection()->workspaceID, w.id);
    QCOMPARE(m_f->navigation->selection()->url, QUrl::fromLocalFile(a + QStringLiteral("/src")));
    // Selecting a folder neither opens nor closes it.
    QVERIFY(!tree->isExpanded(src));
    QCOMPARE(tree->selectedKey(), a + QStringLiteral("/src"));

    // A click on an empty part of the pane makes it active without touching the selection.
    m_f->navigation->setActivePane(ActivePane::chat);
    // (100, 650) lies below the two rows, a and src, in the list's empty area.
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, QPoint(100, 650));
    QCOMPARE(m_f->navigation->activePane(), ActivePane::sidebar);
    // The earlier selection of src is still in place.
    QCOMPARE(m_f->navigation->selection()->id(), a + QStringLiteral("/src"));
}

void TestSidebarView::selection_highlightsTheFolderInEveryWorkspace()
{
    // The second workspace lies inside the first, so its folder shows in both trees.
    const QString outer = m_f->makeFolder(QStringLiteral("outer"), {QStringLiteral("inner/shared/x.txt")});
    const QString inner = outer + QStringLiteral("/inner");
    addWorkspace(outer);
    const Workspace w2 = addWorkspace(inner);
    SidebarView* sidebar = makeSidebar();
    SidebarTreeView* tree = sidebar->tree();
    const QString shared = inner + QStringLiteral("/shared");
    // Workspace rows 0 and 1 are outer and inner; both hold a row for the shared folder.
    const QModelIndex inOuter = m_sidebar->model()->indexForKey(0, shared);
    const QModelIndex inInner = m_sidebar->model()->indexForKey(1, shared);
    QVERIFY(inOuter.isValid() && inInner.isValid());
    // The folder of the inner workspace is open in the outer tree too: one set of keys serves both.
    QVERIFY(tree->isExpanded(inOuter.parent()));
    QVERIFY(!tree->visualRect(inOuter).isEmpty());

    // The selection names only the inner workspace, yet both rows must paint the fill, with the
    // chat pane active.
    m_f->navigation->setSelection(WorkspaceNode{w2.id, QUrl::fromLocalFile(shared)});
    m_f->navigation->setActivePane(ActivePane::chat);
    QApplication::processEvents();
    const QImage image = tree->viewport()->grab().toImage();
    const QColor fill = AppPalette::selection().resolve(tree->viewport());
    // The outer root row is sampled as a row without the fill.
    const QColor bare = image.pixelColor(rowPoint(indexOf(outer)));
    for (const QModelIndex& index : {inOuter, inInner}) {
        const QPoint p = rowPoint(index);
        QCOMPARE(image.pixelColor(p).rgb(), fill.rgb());
    }
    QVERIFY(bare.rgb() != fill.rgb());
}

void TestSidebarView::contextMenu_items_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("items");
    // An empty title stands for a separator; only the root row's menu has Refresh and Remove
    // Workspace.
    QTest::newRow("root") << "" << QStringList{"Refresh", "Show in File Manager", "", "Remove Workspace"};
    QTest::newRow("folder") << "/src" << QStringList{"Show in File Manager"};
    QTest::newRow("file") << "/src/x.cpp" << QStringList{"Show in File Manager"};
}

void TestSidebarView::contextMenu_items()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, items);
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("src/x.cpp")});
    addWorkspace(a);
    SidebarView* sidebar = makeSidebar();
    // Opens src so the x.cpp row is shown before its menu is asked for.
    QTest::mouseClick(sidebar->tree()->viewport(), Qt::LeftButton, {},
                      sidebar->tree()->chevronRect(indexOf(a + QStringLiteral("/src"))).center());
    // The caller owns the returned menu; unique_ptr deletes it when the test ends.
    std::unique_ptr<QMenu> menu(sidebar->contextMenu(indexOf(a + relative)));
    QVERIFY(menu);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? QString() : action->text());
    QCOMPARE(titles, items);
}

void TestSidebarView::contextMenu_actsOnTheWorkspace()
{
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("f.txt")});
    const QString b = m_f->makeFolder(QStringLiteral("b"), {QStringLiteral("g.txt")});
    const Workspace wa = addWorkspace(a);
    addWorkspace(b);
    SidebarView* sidebar = makeSidebar();
    QList<QUrl> revealed;
    // The revealer is replaced by a lambda that records the urls instead of opening a file
    // manager.
    sidebar->setRevealer([&](const QUrl& url) { revealed << url; });
    // Fires every action whose text matches; an unknown title triggers nothing.
    const auto trigger = [&](const QString& path, const QString& title) {
        std::unique_ptr<QMenu> menu(sidebar->contextMenu(indexOf(path)));
        for (QAction* action : menu->actions()) {
            if (action->text() == title)
                action->trigger();
        }
    };

    trigger(a + QStringLiteral("/f.txt"), QStringLiteral("Show in File Manager"));
    QCOMPARE(revealed, QList<QUrl>{QUrl::fromLocalFile(a + QStringLiteral("/f.txt"))});

    // The file is created on disk before Refresh, so its row shows only if the refresh rescans the
    // folder.
    QFile(a + QStringLiteral("/new.txt")).open(QIODevice::WriteOnly);
    const qint64 version = m_f->workspaces->refreshVersion();
    trigger(a, QStringLiteral("Refresh"));
    QTRY_VERIFY(m_f->workspaces->refreshVersion() > version);
    QTRY_VERIFY(indexOf(a + QStringLiteral("/new.txt")).isValid());

    // The selection points into a, the workspace about to be removed.
    m_f->navigation->setSelection(WorkspaceNode{wa.id, QUrl::fromLocalFile(a + QStringLiteral("/f.txt"))});
    trigger(a, QStringLiteral("Remove Workspace"));
    QCOMPARE(m_f->workspaces->workspaces().size(), 1);
    QCOMPARE(m_f->workspaces->workspaces().first().id, b);
    QVERIFY(!indexOf(a).isValid());
    QCOMPARE(sidebar->model()->workspaceRowCount(), 1);
    // Removing leaves the selection to others.
    QVERIFY(m_f->navigation->selection());
}

void TestSidebarView::emptyList_showsHeaderAndText()
{
    SidebarView* sidebar = makeSidebar();
    // The label shows whenever there are no workspaces, and its text is not read as markup.
    QVERIFY(sidebar->emptyLabel()->isVisible());
    QCOMPARE(sidebar->emptyLabel()->text(), QStringLiteral("No workspaces yet"));
    QCOMPARE(sidebar->emptyLabel()->textFormat(), Qt::PlainText);
    QVERIFY(sidebar->actionsButton()->isVisible());
    QVERIFY(sidebar->settingsButton()->isVisible());
    // Height 0 because there are no rows.
    QCOMPARE(sidebar->tree()->height(), 0);
    // Nothing to show, so no Tab stop: Tab goes from the header's menu to "Settings".
    const auto tabStops = [sidebar] { return FocusChain::order(sidebar); };
    QVERIFY(!tabStops().contains(sidebar->tree()));

    // Adding a workspace hides the label and makes the tree a Tab stop again; removing it undoes
    // both.
    const Workspace w = addWorkspace(m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("f.txt")}));
    QVERIFY(!sidebar->emptyLabel()->isVisible());
    QCOMPARE(sidebar->tree()->visibleRowCount(), 2);
    QVERIFY(tabStops().contains(sidebar->tree()));
    m_f->workspaces->removeWorkspace(w);
    QVERIFY(sidebar->emptyLabel()->isVisible());
    QCOMPARE(sidebar->tree()->height(), 0);
    QVERIFY(!tabStops().contains(sidebar->tree()));
}

void TestSidebarView::headerMenuToggleAndSettingsButton()
{
    // Each signal gets a slot that appends its name, so the order of m_calls proves each action
    // emitted its signal once, in that order.
    const auto record = [this](const QString& name) { return [this, name] { m_calls << name; }; };
    SidebarView* sidebar = makeSidebar();
    connect(sidebar, &SidebarView::toggleSidebarRequested, this, record("toggle"));
    connect(sidebar, &SidebarView::newWorkspaceRequested, this, record("new"));
    connect(sidebar, &SidebarView::openWorkspaceRequested, this, record("open"));
    QCOMPARE(sidebar->actionsButton()->toolTip(), QStringLiteral("Workspace Actions"));
    const QList<QAction*> actions = sidebar->actionsButton()->menu()->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions[0]->text(), QStringLiteral("New Workspace..."));
    QCOMPARE(actions[1]->text(), QStringLiteral("Open Workspace..."));
    actions[0]->trigger();
    actions[1]->trigger();
    SidebarToggleButton* toggle = sidebar->titlebar()->toggleButton();
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hide Sidebar"));
    toggle->click();
    QCOMPARE(m_calls, (QStringList{"new", "open", "toggle"}));

    // The settings button toggles the popover while the sidebar is the active pane: one click
    // opens it and the next closes it.
    m_f->navigation->setActivePane(ActivePane::sidebar);
    QTest::mouseClick(sidebar->settingsButton(), Qt::LeftButton);
    QVERIFY(m_popover->value());
    QTest::mouseClick(sidebar->settingsButton(), Qt::LeftButton);
    QVERIFY(!m_popover->value());
}

void TestSidebarView::popover_closesWhenAnotherPaneIsActive()
{
    SidebarView* sidebar = makeSidebar();
    m_f->navigation->setActivePane(ActivePane::sidebar);
    sidebar->settingsButton()->click();
    QVERIFY(m_popover->value());
    // Clicks inside the sidebar leave it open.
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, QPoint(100, 400));
    QVERIFY(m_popover->value());
    // Making another pane active closes the popover, for chat as well as preview.
    m_f->navigation->setActivePane(ActivePane::chat);
    QVERIFY(!m_popover->value());

    sidebar->settingsButton()->click();
    m_f->navigation->setActivePane(ActivePane::preview);
    QVERIFY(!m_popover->value());
}

// QTEST_MAIN builds a QApplication, which these widget tests need.
QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
