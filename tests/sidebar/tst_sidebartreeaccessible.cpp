/*
 * Checks the accessibility interface of the sidebar's tree, read as an assistive tool reads it.
 * Each test builds a fresh fixture of real stores and real folders, adds workspaces, shows a
 * `SidebarView`, and reads the tree's children through `QAccessible`. Child 0 is the hidden
 * header, and child `n + 1` is the row at shown position `n`. The tests pin down several
 * behaviours: row objects are created once and reused across reads, each row's role, name, state
 * and rectangle match the view, and the objects of replaced or removed rows are invalidated and
 * then freed. `cleanup` destroys the sidebar before the flag and the stores it was built over.
 */
#include "app/AppStoresFixture.h"
#include "components/ViewFlag.h"
#include "sidebar/SidebarTreeAccessible.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QTest>

#include <algorithm>

// The sidebar's trees read as an assistive tool reads them, over real stores and real folders.
class TestSidebarTreeAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void reads_handOutTheSameRowObjects();
    void rows_sayWhatTheyShow_data();
    void rows_sayWhatTheyShow();
    void treeLoad_freesTheReplacedRowsObjects();
    void workspaceRemoved_freesItsRowsObjectsOnly();

private:
    // Adds the workspace and waits until its tree has loaded, so the sidebar shows its rows once
    // it is made.
    Workspace addWorkspace(const QString& path);
    SidebarView* makeSidebar();
    QModelIndex indexOf(const QString& path) const;
    QAccessibleInterface* treeInterface() const;
    // Every child of the tree, read as a tool reads it: the names of the shown rows, top to bottom.
    QList<QAccessibleInterface*> readRows() const;

    // A fresh fixture, popover flag and sidebar for each test, set up by `init` and torn down by
    // `cleanup`.
    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ViewFlag> m_popover;
    std::unique_ptr<SidebarView> m_sidebar;
};

void TestSidebarTreeAccessible::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    m_popover = std::make_unique<ViewFlag>();
}

void TestSidebarTreeAccessible::cleanup()
{
    // The sidebar goes first: it was built over the popover flag and the fixture's stores.
    m_sidebar.reset();
    m_popover.reset();
    m_f.reset();
}

Workspace TestSidebarTreeAccessible::addWorkspace(const QString& path)
{
    const Workspace workspace = m_f->addWorkspace(path);
    // `QTRY_VERIFY` fails with a bare `return`, which a function returning `Workspace` cannot
    // hold; the void lambda gives it one.
    [&] { QTRY_VERIFY(m_f->workspaces->tree(workspace.id).has_value()); }();
    return workspace;
}

SidebarView* TestSidebarTreeAccessible::makeSidebar()
{
    m_sidebar = std::make_unique<SidebarView>(*m_popover, m_f->stores());
    m_sidebar->resize(280, 700);
    m_sidebar->show();
    // Same lambda wrapping as in `addWorkspace`, so a failed wait fits a function returning a
    // pointer.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(m_sidebar.get())); }();
    return m_sidebar.get();
}

// Tries each workspace section in turn and returns an invalid index when no section holds the
// path.
QModelIndex TestSidebarTreeAccessible::indexOf(const QString& path) const
{
    SidebarTreeModel* model = m_sidebar->model();
    for (int row = 0; row < model->workspaceRowCount(); ++row) {
        const QModelIndex index = model->indexForKey(row, path);
        if (index.isValid())
            return index;
    }
    return {};
}

QAccessibleInterface* TestSidebarTreeAccessible::treeInterface() const
{
    return QAccessible::queryAccessibleInterface(m_sidebar->tree());
}

QList<QAccessibleInterface*> TestSidebarTreeAccessible::readRows() const
{
    QAccessibleInterface* tree = treeInterface();
    QList<QAccessibleInterface*> rows;
    // Starts at 1 to skip child 0, the hidden header.
    for (int i = 1; i < tree->childCount(); ++i)
        rows << tree->child(i);
    return rows;
}

void TestSidebarTreeAccessible::reads_handOutTheSameRowObjects()
{
    QStringList files;
    for (int i = 0; i < 50; ++i)
        files << QStringLiteral("big/file%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    const QString a = m_f->makeFolder(QStringLiteral("a"), files);
    addWorkspace(a);
    SidebarTreeView* tree = makeSidebar()->tree();
    // Clicks the chevron of `big` to expand it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->chevronRect(indexOf(a + QStringLiteral("/big"))).center());
    // One root, plus `big`, plus its 50 files, gives 52 shown rows.
    QTRY_COMPARE(tree->visibleRowCount(), 1 + 1 + 50);

    QAccessibleInterface* iface = treeInterface();
    QCOMPARE(iface->role(), QAccessible::Tree);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Workspaces"));
    const QList<QAccessibleInterface*> first = readRows();
    QCOMPARE(first.size(), 52);
    QCOMPARE(first.at(2)->text(QAccessible::Name), QStringLiteral("file00.txt"));
    QCOMPARE(first.last()->text(QAccessible::Name), QStringLiteral("file49.txt"));
    // Read again, and through the table and the position of the pointer: the same objects, no more.
    QCOMPARE(readRows(), first);
    // Table cell (2, 0) is shown row 2, `file00.txt`; it must be the same object already handed
    // out.
    QCOMPARE(iface->tableInterface()->cellAt(2, 0), first.at(2));
    // `childAt` takes global coordinates, which is what `rect()` returns.
    QCOMPARE(iface->childAt(first.at(3)->rect().center().x(), first.at(3)->rect().center().y()), first.at(3));
    auto* accessible = dynamic_cast<SidebarTreeAccessible*>(iface);
    QVERIFY(accessible);
    // Exactly one object per shown row, however many times and ways the rows were read.
    QCOMPARE(accessible->rowObjectCount(), 52);

    // Closing the folder hides its rows; reading them again after reopening makes none anew.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->chevronRect(indexOf(a + QStringLiteral("/big"))).center());
    // With `big` closed, only the header, the root and `big` remain as children.
    QCOMPARE(iface->childCount(), 1 + 2);
    // A hidden row's object is kept and marked invisible rather than freed.
    QVERIFY(first.at(5)->state().invisible);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->chevronRect(indexOf(a + QStringLiteral("/big"))).center());
    QCOMPARE(readRows(), first);
    QCOMPARE(accessible->rowObjectCount(), 52);
}

void TestSidebarTreeAccessible::rows_sayWhatTheyShow_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expandable");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("focused");
    // An empty relative path selects the workspace root itself, which is open.
    QTest::newRow("open workspace root") << ""
                                         << "project" << true << true << false << false;
    QTest::newRow("closed folder") << "/src"
                                   << "src" << true << false << false << false;
    QTest::newRow("chosen file") << "/notes.txt"
                                 << "notes.txt" << false << false << true << false;
    QTest::newRow("current file") << "/z.md"
                                  << "z.md" << false << false << false << true;
}

void TestSidebarTreeAccessible::rows_sayWhatTheyShow()
{
    QFETCH(QString, relative);
    QFETCH(QString, name);
    QFETCH(bool, expandable);
    QFETCH(bool, expanded);
    QFETCH(bool, selected);
    QFETCH(bool, focused);
    const QString root =
        m_f->makeFolder(QStringLiteral("project"), {QStringLiteral("src/main.cpp"),
                                                    QStringLiteral("notes.txt"), QStringLiteral("z.md")});
    const Workspace workspace = addWorkspace(root);
    // The selection is set before the sidebar exists, so the view must pick it up on construction.
    m_f->navigation->setSelection(
        WorkspaceNode{workspace.id, QUrl::fromLocalFile(root + QStringLiteral("/notes.txt"))});
    SidebarTreeView* tree = makeSidebar()->tree();
    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    // `NoUpdate` makes `z.md` current without selecting it, so the focused row and the selected
    // row differ.
    tree->selectionModel()->setCurrentIndex(indexOf(root + QStringLiteral("/z.md")),
                                            QItemSelectionModel::NoUpdate);

    const QModelIndex index = indexOf(root + relative);
    QVERIFY(index.isValid());
    QAccessibleInterface* iface = treeInterface();
    // The hidden header comes first, as the view numbers the rows in the focus events it sends.
    QCOMPARE(iface->child(0), QAccessible::queryAccessibleInterface(tree->header()));
    const int position = tree->shownPosition(index);
    QVERIFY(position >= 0);
    // Row objects start at child 1, after the header.
    QAccessibleInterface* row = iface->child(position + 1);
    QVERIFY(row);
    QCOMPARE(iface->indexOfChild(row), position + 1);
    QCOMPARE(row->parent(), iface);
    QCOMPARE(row->role(), QAccessible::TreeItem);
    QCOMPARE(row->text(QAccessible::Name), name);
    QCOMPARE(row->tableCellInterface()->rowIndex(), position);
    QCOMPARE(row->tableCellInterface()->isSelected(), selected);
    const QAccessible::State state = row->state();
    QCOMPARE(bool(state.expandable), expandable);
    QCOMPARE(bool(state.expanded), expanded);
    QCOMPARE(bool(state.collapsed), expandable && !expanded);
    QCOMPARE(bool(state.selected), selected);
    QCOMPARE(bool(state.focused), focused);
    QVERIFY(!state.invisible);
    // The row's rectangle is the view's visual rectangle moved into global coordinates.
    QCOMPARE(row->rect(), QRect(tree->viewport()->mapToGlobal(tree->visualRect(index).topLeft()),
                                tree->visualRect(index).size()));
    QCOMPARE(iface->focusChild() == row, focused);
    QCOMPARE(iface->tableInterface()->isRowSelected(position), selected);
    // Only `notes.txt` is selected, so it is the one selected row.
    QCOMPARE(iface->tableInterface()->selectedRows(),
             QList<int>{tree->shownPosition(indexOf(root + QStringLiteral("/notes.txt")))});
}

void TestSidebarTreeAccessible::treeLoad_freesTheReplacedRowsObjects()
{
    const QString a =
        m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    const Workspace wa = addWorkspace(a);
    SidebarTreeView* tree = makeSidebar()->tree();
    QList<QAccessible::Id> before;
    for (QAccessibleInterface* row : readRows())
        before << QAccessible::uniqueId(row);
    // The root and its two files make three rows.
    QCOMPARE(before.size(), 3);

    // Adds `three.txt` to the same folder; the names checked below show that `one.txt` and
    // `two.txt` remain.
    m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("three.txt")});
    const qint64 version = m_f->workspaces->refreshVersion();
    m_f->workspaces->loadTree(wa);
    QTRY_VERIFY(m_f->workspaces->refreshVersion() > version);
    // After the reload, four rows are shown.
    QTRY_COMPARE(tree->visibleRowCount(), 4);

    // The replaced rows' objects read as gone at once and are freed a moment later.
    for (const QAccessible::Id id : before) {
        const QAccessibleInterface* old = QAccessible::accessibleInterface(id);
        // An old ID may still resolve for a moment, but only to an invalid interface with an empty
        // name.
        QVERIFY(!old || (!old->isValid() && old->text(QAccessible::Name).isEmpty()));
    }
    // Waits until none of the old IDs resolves any more.
    QTRY_VERIFY(std::none_of(before.begin(), before.end(), [](QAccessible::Id id) {
        return QAccessible::accessibleInterface(id) != nullptr;
    }));
    QStringList names;
    for (QAccessibleInterface* row : readRows())
        names << row->text(QAccessible::Name);
    // Rows are sorted by name, so `three.txt` comes before `two.txt`.
    QCOMPARE(names, (QStringList{QStringLiteral("a"), QStringLiteral("one.txt"), QStringLiteral("three.txt"),
                                 QStringLiteral("two.txt")}));
    QCOMPARE(dynamic_cast<SidebarTreeAccessible*>(treeInterface())->rowObjectCount(), 4);
}

void TestSidebarTreeAccessible::workspaceRemoved_freesItsRowsObjectsOnly()
{
    const QString a = m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("f.txt")});
    const QString b = m_f->makeFolder(QStringLiteral("b"), {QStringLiteral("g.txt")});
    const Workspace wa = addWorkspace(a);
    addWorkspace(b);
    SidebarTreeView* tree = makeSidebar()->tree();
    // Each position is shifted by 1 past the header to get the row's accessible child.
    QAccessibleInterface* f =
        treeInterface()->child(1 + tree->shownPosition(indexOf(a + QStringLiteral("/f.txt"))));
    QAccessibleInterface* g =
        treeInterface()->child(1 + tree->shownPosition(indexOf(b + QStringLiteral("/g.txt"))));
    const QAccessible::Id fID = QAccessible::uniqueId(f);
    QVERIFY(f && g);

    m_f->workspaces->removeWorkspace(wa);
    // Only `b` and `g.txt` are left.
    QTRY_COMPARE(tree->visibleRowCount(), 2);
    QTRY_VERIFY(!QAccessible::accessibleInterface(fID));
    // The other workspace's rows keep their objects, now one position up.
    QCOMPARE(treeInterface()->child(2), g);
    QCOMPARE(g->text(QAccessible::Name), QStringLiteral("g.txt"));
    QCOMPARE(treeInterface()->indexOfChild(g), 2);
}

QTEST_MAIN(TestSidebarTreeAccessible)
#include "tst_sidebartreeaccessible.moc"
