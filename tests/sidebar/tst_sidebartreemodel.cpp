/*
 * Checks SidebarTreeModel through sync, which takes the workspace list, a hash of scanned trees
 * keyed by workspace id and, optionally, the ids whose trees were just loaded; as the cases show,
 * it returns the ids whose rows it added or replaced. The helpers build FileSystemNode trees from
 * local paths, and compareRows walks the model recursively against such a tree. Most cases run
 * under QAbstractItemModelTester, so every signal and index is checked as it happens. The layout
 * cases read laidOutCount, the number of rows the model has built so far, to show that folders are
 * laid out only when asked for, or a slice at a time through layOutChildren and hideChildren.
 */
#include "sidebar/SidebarTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The second argument marks the node as a folder, as the folder helper below shows by passing
// true; here it is false.
FileSystemNode file(const QString& path)
{
    return FileSystemNode(QUrl::fromLocalFile(path), false);
}

// The default empty list gives a folder with no children, which rows_followTheScanOrder expects
// still to be flagged as able to have children.
FileSystemNode folder(const QString& path, QList<FileSystemNode> children = {})
{
    return FileSystemNode(QUrl::fromLocalFile(path), true, std::move(children));
}

// The tests key trees, rootIndex and indexForKey by the same path string that builds the workspace
// here.
Workspace workspace(const QString& path)
{
    return Workspace::forFolder(QUrl::fromLocalFile(path));
}

// /a with src/{main.cpp, util/} and README.md.
FileSystemNode treeA()
{
    // The children keep the order given here, src before README.md and util before main.cpp, and
    // the model shows them in that order. The tree has 5 nodes in all, the count
    // rows_followTheScanOrder expects from laidOutCount.
    return folder(QStringLiteral("/a"),
                  {folder(QStringLiteral("/a/src"),
                          {folder(QStringLiteral("/a/src/util")), file(QStringLiteral("/a/src/main.cpp"))}),
                   file(QStringLiteral("/a/README.md"))});
}

// A one-file tree used as the second workspace wherever a neighbour's rows must be left untouched.
FileSystemNode treeB()
{
    return folder(QStringLiteral("/b"), {file(QStringLiteral("/b/x.json"))});
}

// Three levels of folders, each holding two folders and two files, the deepest only files.
FileSystemNode deepTree(const QString& path, int levels)
{
    QList<FileSystemNode> children;
    // Folders go in before files, so each level lists f1, f2, a.txt, b.txt. The node count grows
    // as 3 + 2 × the count one level down: 3, 9, 21, 45, so deepTree(/d, 3) has 45 nodes and /d
    // has 4 children.
    if (levels > 0) {
        for (const char* name : {"f1", "f2"})
            children << deepTree(path + QLatin1Char('/') + QLatin1String(name), levels - 1);
    }
    for (const char* name : {"a.txt", "b.txt"})
        children << file(path + QLatin1Char('/') + QLatin1String(name));
    return folder(path, std::move(children));
}

// Counts the node and all its descendants, so treeA() gives 5 and deepTree(/d, 3) gives 45; tests
// compare this against laidOutCount once every row has been walked.
int countNodes(const FileSystemNode& node)
{
    int count = 1;
    for (const FileSystemNode& child : node.children())
        count += countNodes(child);
    return count;
}

// Every row under `index` against the node it should show, in order, with its parent and depth.
void compareRows(const SidebarTreeModel& model, const QModelIndex& index, const FileSystemNode& node,
                 int depth)
{
    // entry maps an index to the model's Entry, which carries the node and its depth. The rowCount
    // and index calls below make the model lay out every row it visits, which is why laidOutCount
    // reaches the full node count after a whole walk.
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    QVERIFY(entry);
    QCOMPARE(entry->node->id(), node.id());
    QCOMPARE(entry->depth, depth);
    QCOMPARE(index.data().toString(), node.name());
    QCOMPARE(model.rowCount(index), int(node.children().size()));
    for (int row = 0; row < int(node.children().size()); ++row) {
        const QModelIndex child = model.index(row, 0, index);
        QCOMPARE(child.row(), row);
        QCOMPARE(child.parent(), index);
        compareRows(model, child, node.children().at(row), depth + 1);
    }
}

// deepTree(/d, 2) with a folder /d/big of 100 files first, file00.txt to file99.txt.
FileSystemNode treeWithABigFolder()
{
    // The two-digit zero padding gives file07.txt for 7 and file90.txt for 90, so names sort in
    // row order. With deepTree(/d, 2)'s 21 nodes the whole tree has 122.
    QList<FileSystemNode> files;
    for (int i = 0; i < 100; ++i)
        files << file(QStringLiteral("/d/big/file%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    // Only the children of the generated /d are kept, and /d/big is put first, so it is row 0
    // under the root.
    QList<FileSystemNode> top = deepTree(QStringLiteral("/d"), 2).children();
    top.prepend(folder(QStringLiteral("/d/big"), files));
    return folder(QStringLiteral("/d"), top);
}

// One display name per top-level row; only workspaces that have a stored tree get a row.
QStringList topLevelNames(const SidebarTreeModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row, 0).data().toString();
    return names;
}

} // namespace

// The item model behind the sidebar's trees.
class TestSidebarTreeModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_onlyForWorkspacesWithATree_inListOrder();
    void rows_followTheScanOrder();
    void load_replacesOnlyThatWorkspacesRows();
    void removal_dropsTheRowsAndLeavesOthers();
    void indexForKey_walksDownToTheNode_data();
    void indexForKey_walksDownToTheNode();
    void names_areShownAsWritten();
    void notAnsweringWorkspace_saysSoOnItsRootOnly();
    void collapsedFolders_layOutNothing_yetReportEveryRow_data();
    void collapsedFolders_layOutNothing_yetReportEveryRow();
    void slicedLayout_givesTheSameRowsWhateverComesBetween_data();
    void slicedLayout_givesTheSameRowsWhateverComesBetween();
    void hiddenRows_comeInASliceAtATime_data();
    void hiddenRows_comeInASliceAtATime();
};

void TestSidebarTreeModel::rows_onlyForWorkspacesWithATree_inListOrder()
{
    // /b comes first in the list but has no tree yet, so it gets no row and its rootIndex is
    // invalid.
    SidebarTreeModel model;
    // QtTest reporting turns any model inconsistency the tester finds into a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<Workspace> list{workspace(QStringLiteral("/b")), workspace(QStringLiteral("/a"))};
    QHash<QString, FileSystemNode> trees{{QStringLiteral("/a"), treeA()}};
    model.sync(list, trees);
    QCOMPARE(topLevelNames(model), QStringList{QStringLiteral("a")});
    QVERIFY(!model.rootIndex(QStringLiteral("/b")).isValid());

    // Its rows appear as soon as its tree is stored, in the list's place.
    trees.insert(QStringLiteral("/b"), treeB());
    // The sync that first finds /b's tree reports /b, and the new row goes in front of /a to
    // follow the list order rather than the order the trees arrived in.
    QCOMPARE(model.sync(list, trees), QStringList{QStringLiteral("/b")});
    QCOMPARE(topLevelNames(model), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

void TestSidebarTreeModel::rows_followTheScanOrder()
{
    SidebarTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sync({workspace(QStringLiteral("/a"))}, {{QStringLiteral("/a"), treeA()}});
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(model.rowCount(root), 2);
    QCOMPARE(model.index(0, 0, root).data().toString(), QStringLiteral("src"));
    QCOMPARE(model.index(1, 0, root).data().toString(), QStringLiteral("README.md"));
    const QModelIndex src = model.index(0, 0, root);
    QCOMPARE(model.rowCount(src), 2);
    const QModelIndex main = model.index(1, 0, src);
    QCOMPARE(main.data().toString(), QStringLiteral("main.cpp"));
    QCOMPARE(main.parent(), src);
    // The root is depth 0 and src depth 1, so main.cpp is at depth 2.
    QCOMPARE(SidebarTreeModel::entry(main)->depth, 2);
    QVERIFY(model.flags(main).testFlag(Qt::ItemNeverHasChildren));
    // A folder the scan left empty is still a folder.
    QVERIFY(!model.flags(model.index(0, 0, src)).testFlag(Qt::ItemNeverHasChildren));
    // All 5 nodes of treeA are laid out, because the tester has walked every row.
    QCOMPARE(model.laidOutCount(), 5);
}

void TestSidebarTreeModel::load_replacesOnlyThatWorkspacesRows()
{
    SidebarTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<Workspace> list{workspace(QStringLiteral("/a")), workspace(QStringLiteral("/b"))};
    QHash<QString, FileSystemNode> trees{{QStringLiteral("/a"), treeA()}, {QStringLiteral("/b"), treeB()}};
    model.sync(list, trees);
    // A persistent index follows its row through later changes; it stays valid only if /b's rows
    // are neither removed nor reset.
    const QPersistentModelIndex otherChild = model.index(0, 0, model.rootIndex(QStringLiteral("/b")));
    QVERIFY(otherChild.isValid());

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    trees.insert(QStringLiteral("/a"), folder(QStringLiteral("/a"), {file(QStringLiteral("/a/new.txt"))}));
    // Passing /a as loaded makes sync replace /a's rows even though the list is unchanged.
    QCOMPARE(model.sync(list, trees, {QStringLiteral("/a")}), QStringList{QStringLiteral("/a")});

    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), 1);
    // Argument 1 of rowsRemoved and rowsInserted is the first row, so /a's rows are taken out and
    // put back at row 0 with one signal each, while no reset is emitted.
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QVERIFY(otherChild.isValid());
    QCOMPARE(otherChild.data().toString(), QStringLiteral("x.json"));
    QCOMPARE(model.index(0, 0, model.rootIndex(QStringLiteral("/a"))).data().toString(),
             QStringLiteral("new.txt"));

    // Without a load nothing is replaced.
    QCOMPARE(model.sync(list, trees), QStringList());
    // Still one removal: a sync that has no loaded ids and no list change emits nothing.
    QCOMPARE(removed.count(), 1);
}

void TestSidebarTreeModel::removal_dropsTheRowsAndLeavesOthers()
{
    SidebarTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<Workspace> list{workspace(QStringLiteral("/a")), workspace(QStringLiteral("/b"))};
    QHash<QString, FileSystemNode> trees{{QStringLiteral("/a"), treeA()}, {QStringLiteral("/b"), treeB()}};
    model.sync(list, trees);
    const QPersistentModelIndex other = model.rootIndex(QStringLiteral("/b"));
    // /a leaves both the list and the hash, as a real removal would; /b's persistent root then
    // moves up to row 0.
    list.removeFirst();
    trees.remove(QStringLiteral("/a"));
    model.sync(list, trees);
    QCOMPARE(topLevelNames(model), QStringList{QStringLiteral("b")});
    QCOMPARE(other.row(), 0);
    QCOMPARE(other.data().toString(), QStringLiteral("b"));
}

void TestSidebarTreeModel::indexForKey_walksDownToTheNode_data()
{
    // An empty expected name stands for a failed lookup, since an invalid index yields an empty
    // string.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << "/a"
                          << "a";
    QTest::newRow("folder") << "/a/src"
                            << "src";
    QTest::newRow("nested") << "/a/src/util"
                            << "util";
    QTest::newRow("file") << "/a/src/main.cpp"
                          << "main.cpp";
    // /a/srcx begins with /a/src as a string, so this row checks that the walk matches whole path
    // components.
    QTest::newRow("prefix of a name is not a parent") << "/a/srcx"
                                                      << "";
    // /b/x.json is asked of workspace row 0, which holds /a, so it is not found there.
    QTest::newRow("outside") << "/b/x.json"
                             << "";
    QTest::newRow("missing") << "/a/src/gone"
                             << "";
}

void TestSidebarTreeModel::indexForKey_walksDownToTheNode()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    SidebarTreeModel model;
    model.sync({workspace(QStringLiteral("/a"))}, {{QStringLiteral("/a"), treeA()}});
    // The first argument is the workspace's row; the key is the node's path.
    QCOMPARE(model.indexForKey(0, key).data().toString(), expected);
}

void TestSidebarTreeModel::names_areShownAsWritten()
{
    // The name holds markup and entities; both the display and accessible text must give it back
    // unchanged, neither rendered nor unescaped.
    const QString name = QStringLiteral("<b>bold<b> &lt;x&gt;.txt");
    SidebarTreeModel model;
    model.sync({workspace(QStringLiteral("/a"))},
               {{QStringLiteral("/a"), folder(QStringLiteral("/a"), {file(QStringLiteral("/a/") + name)})}});
    const QModelIndex index = model.index(0, 0, model.index(0, 0));
    QCOMPARE(index.data(Qt::DisplayRole).toString(), name);
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), name);
}

void TestSidebarTreeModel::collapsedFolders_layOutNothing_yetReportEveryRow_data()
{
    QTest::addColumn<QString>("foundFirst");
    // An empty key means nothing is looked up before the full walk.
    QTest::newRow("walked from the top") << QString();
    QTest::newRow("deep file found first") << QStringLiteral("/d/f2/f1/f2/b.txt");
    QTest::newRow("deep folder found first") << QStringLiteral("/d/f1/f2/f1");
}

void TestSidebarTreeModel::collapsedFolders_layOutNothing_yetReportEveryRow()
{
    QFETCH(QString, foundFirst);
    SidebarTreeModel model;
    // No model tester here: it walks every row, which is what this test must not do before it asks.
    const FileSystemNode tree = deepTree(QStringLiteral("/d"), 3);
    model.sync({workspace(QStringLiteral("/d"))}, {{QStringLiteral("/d"), tree}});
    // A tree whose folders are all collapsed costs one row, whatever it holds.
    QCOMPARE(model.laidOutCount(), 1);
    // The child count is answered without building the children: laidOutCount is still 1 after
    // both calls.
    QCOMPARE(model.rowCount(model.rootIndex(QStringLiteral("/d"))), 4);
    QVERIFY(model.hasChildren(model.rootIndex(QStringLiteral("/d"))));
    QCOMPARE(model.laidOutCount(), 1);

    const SidebarTreeModel::Entry* foundEntry = nullptr;
    if (!foundFirst.isEmpty()) {
        // Finding a deep node builds only the rows on its path, so the count stays below the
        // tree's 45.
        const QModelIndex found = model.indexForKey(0, foundFirst);
        foundEntry = SidebarTreeModel::entry(found);
        QCOMPARE(SidebarTreeModel::entry(found)->node->id(), foundFirst);
        QCOMPARE(found.data().toString(), foundFirst.mid(foundFirst.lastIndexOf(QLatin1Char('/')) + 1));
        int depth = 0;
        for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
            ++depth;
        // For /d/f2/f1/f2/b.txt the path has 5 slashes, so there are 4 ancestors: /d/f2/f1/f2,
        // /d/f2/f1, /d/f2 and /d.
        QCOMPARE(depth, int(foundFirst.count(QLatin1Char('/'))) - 1);
        QVERIFY(model.laidOutCount() < countNodes(tree));
    }

    // The full walk builds every remaining row, bringing laidOutCount to 45.
    compareRows(model, model.rootIndex(QStringLiteral("/d")), tree, 0);
    QCOMPARE(model.laidOutCount(), countNodes(tree));
    // What was handed out before the rest was laid out still stands for its row.
    if (foundEntry) {
        QCOMPARE(foundEntry->node->id(), foundFirst);
        // The same Entry pointer comes back, so laying out the rest did not rebuild entries handed
        // out earlier.
        QCOMPARE(SidebarTreeModel::entry(model.indexForKey(0, foundFirst)), foundEntry);
    }
}

void TestSidebarTreeModel::slicedLayout_givesTheSameRowsWhateverComesBetween_data()
{
    // What happens after the first slice of /d/big's children: another folder's children are asked
    // for, a child of /d/big not laid out yet is, or the next slices come.
    QTest::addColumn<QString>("between");
    QTest::newRow("another folder") << QStringLiteral("/d/f1/a.txt");
    QTest::newRow("a later row") << QStringLiteral("/d/big/file90.txt");
    QTest::newRow("nothing") << QString();
    QTest::newRow("the tree loaded again") << QStringLiteral("load");
}

void TestSidebarTreeModel::slicedLayout_givesTheSameRowsWhateverComesBetween()
{
    QFETCH(QString, between);
    const FileSystemNode tree = treeWithABigFolder();
    SidebarTreeModel model;
    model.sync({workspace(QStringLiteral("/d"))}, {{QStringLiteral("/d"), tree}});
    // Finding /d/big lays out big itself but none of its 100 children, so the slices below each
    // add only children.
    QModelIndex big = model.indexForKey(0, QStringLiteral("/d/big"));
    const int before = model.laidOutCount();

    // layOutChildren returns true only once the last child is laid out: 100 children in slices of
    // 30 go 30, 60, 90, 100, and only the fourth call returns true.
    QVERIFY(!model.layOutChildren(big, 30));
    QCOMPARE(model.laidOutCount(), before + 30);
    // Row 10 lies inside the first slice, so asking for it builds nothing new.
    const QPersistentModelIndex early = model.index(10, 0, big);
    QCOMPARE(model.laidOutCount(), before + 30);
    const bool load = between == QLatin1String("load");
    if (load) {
        // The half laid out rows go with the old tree; the new tree's folder starts afresh.
        model.sync({workspace(QStringLiteral("/d"))}, {{QStringLiteral("/d"), tree}}, {QStringLiteral("/d")});
        QVERIFY(!early.isValid());
        big = model.indexForKey(0, QStringLiteral("/d/big"));
        QVERIFY(!model.layOutChildren(big, 30));
    } else if (!between.isEmpty()) {
        const QModelIndex asked = model.indexForKey(0, between);
        QCOMPARE(SidebarTreeModel::entry(asked)->node->id(), between);
    }
    while (!model.layOutChildren(big, 30)) {
    }
    // Once every child is laid out, further calls keep returning true.
    QVERIFY(model.layOutChildren(big, 30));

    if (!load)
        QCOMPARE(early.data().toString(), QStringLiteral("file10.txt"));
    compareRows(model, model.rootIndex(QStringLiteral("/d")), tree, 0);
    QCOMPARE(model.laidOutCount(), countNodes(tree));
}

void TestSidebarTreeModel::hiddenRows_comeInASliceAtATime_data()
{
    // What happens after the first slice of /d/big's rows came in: another folder's children are asked
    // for (which lays out the rest of /d/big's), one of /d/big's rows not in yet is, or the next
    // slices come.
    QTest::addColumn<QString>("between");
    QTest::newRow("nothing") << QString();
    QTest::newRow("another folder") << QStringLiteral("/d/f1/a.txt");
    QTest::newRow("a row not in yet") << QStringLiteral("/d/big/file90.txt");
    QTest::newRow("the tree loaded again") << QStringLiteral("load");
}

void TestSidebarTreeModel::hiddenRows_comeInASliceAtATime()
{
    QFETCH(QString, between);
    const FileSystemNode tree = treeWithABigFolder();
    SidebarTreeModel model;
    model.sync({workspace(QStringLiteral("/d"))}, {{QStringLiteral("/d"), tree}});
    QModelIndex big = model.indexForKey(0, QStringLiteral("/d/big"));
    const FileSystemNode& bigNode = *SidebarTreeModel::entry(big)->node;
    // All 100 children are reported before any are hidden; a shownChildCount of -1 stands for that
    // state.
    QCOMPARE(model.rowCount(big), 100);
    QCOMPARE(model.shownChildCount(bigNode), -1);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Hiding takes out rows 0 to 99 in one rowsRemoved under big and leaves none shown; a second
    // call returns false since nothing is left to hide.
    QVERIFY(model.hideChildren(big));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).value<QModelIndex>(), big);
    QCOMPARE(removed.first().at(2).toInt(), 99);
    QCOMPARE(model.rowCount(big), 0);
    QVERIFY(!model.hasChildren(big));
    QCOMPARE(model.shownChildCount(bigNode), 0);
    QVERIFY(!model.hideChildren(big));
    // From here on the tester checks every change against what the model reports.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // The first slice brings the rows back as one rowsInserted covering 0 to 29, so the model now
    // reports 30 rows and row 30 has no index yet.
    QVERIFY(!model.layOutChildren(big, 30));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 29);
    QCOMPARE(model.rowCount(big), 30);
    QCOMPARE(model.shownChildCount(bigNode), 30);
    QVERIFY(!model.index(30, 0, big).isValid());
    const QPersistentModelIndex early = model.index(10, 0, big);
    QCOMPARE(early.data().toString(), QStringLiteral("file10.txt"));

    if (between == QLatin1String("load")) {
        // The new tree's folder reports all its rows again.
        model.sync({workspace(QStringLiteral("/d"))}, {{QStringLiteral("/d"), tree}}, {QStringLiteral("/d")});
        QVERIFY(!early.isValid());
        big = model.indexForKey(0, QStringLiteral("/d/big"));
        QCOMPARE(model.rowCount(big), 100);
        QCOMPARE(model.shownChildCount(*SidebarTreeModel::entry(big)->node), -1);
        compareRows(model, model.rootIndex(QStringLiteral("/d")), tree, 0);
        return;
    }
    if (!between.isEmpty()) {
        const QModelIndex asked = model.indexForKey(0, between);
        // A /d/big row not yet shown cannot be found, and neither lookup changes how many of big's
        // rows are reported.
        if (between.startsWith(QLatin1String("/d/big/")))
            QVERIFY(!asked.isValid());
        else
            QCOMPARE(SidebarTreeModel::entry(asked)->node->id(), between);
        QCOMPARE(model.rowCount(big), 30);
    }
    int slices = 1;
    // slices starts at 1 to count the slice already taken; the loop makes three more calls, 60, 90
    // and 100 rows, so it ends at 4 with one insertion signal per slice.
    for (bool done = false; !done; ++slices)
        done = model.layOutChildren(big, 30);
    QCOMPARE(slices, 4);
    QCOMPARE(inserted.count(), 4);
    // With every row back in, shownChildCount returns to -1, as before hiding.
    QCOMPARE(model.shownChildCount(bigNode), -1);
    QCOMPARE(early.data().toString(), QStringLiteral("file10.txt"));
    compareRows(model, model.rootIndex(QStringLiteral("/d")), tree, 0);
    QCOMPARE(model.laidOutCount(), countNodes(tree));
    // Rows laid out may have been handed out: they are not taken out.
    QVERIFY(!model.hideChildren(model.indexForKey(0, QStringLiteral("/d/f1"))));
}

// A workspace whose folder has not answered since the start: its root row, and only that row, says so
// to a screen reader (the delegate draws the same words at the row's end); once it answers and its
// tree comes, it no longer does.
void TestSidebarTreeModel::notAnsweringWorkspace_saysSoOnItsRootOnly()
{
    SidebarTreeModel model;
    Workspace stalled = workspace(QStringLiteral("/mnt"));
    // The stalled workspace is given an empty folder as its tree, so it still gets a root row to
    // mark.
    stalled.answering = false;
    const QList<Workspace> list{workspace(QStringLiteral("/a")), stalled};
    model.sync(list,
               {{QStringLiteral("/a"), treeA()}, {QStringLiteral("/mnt"), folder(QStringLiteral("/mnt"))}});
    const QModelIndex root = model.rootIndex(QStringLiteral("/mnt"));
    QVERIFY(SidebarTreeModel::isNotAnsweringRoot(*SidebarTreeModel::entry(root)));
    QCOMPARE(root.data(Qt::DisplayRole).toString(), QStringLiteral("mnt"));
    // Only the accessible text gains the suffix; the display text stays the bare name.
    QCOMPARE(root.data(Qt::AccessibleTextRole).toString(), QStringLiteral("mnt, not answering"));
    QCOMPARE(model.rowCount(root), 0);
    const QModelIndex other = model.rootIndex(QStringLiteral("/a"));
    QCOMPARE(other.data(Qt::AccessibleTextRole).toString(), QStringLiteral("a"));

    stalled.answering = true;
    // /mnt is passed as loaded, so its rows are rebuilt from the new tree with the workspace now
    // answering.
    model.sync({workspace(QStringLiteral("/a")), stalled},
               {{QStringLiteral("/a"), treeA()},
                {QStringLiteral("/mnt"), folder(QStringLiteral("/mnt"), {file(QStringLiteral("/mnt/x"))})}},
               {QStringLiteral("/mnt")});
    const QModelIndex answered = model.rootIndex(QStringLiteral("/mnt"));
    QCOMPARE(answered.data(Qt::AccessibleTextRole).toString(), QStringLiteral("mnt"));
    QCOMPARE(model.rowCount(answered), 1);
}

// Runs without a widget application, since only the model is used.
QTEST_GUILESS_MAIN(TestSidebarTreeModel)
#include "tst_sidebartreemodel.moc"
