#include "sidebar/SidebarTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

FileSystemNode file(const QString& path)
{
    return FileSystemNode(QUrl::fromLocalFile(path), false);
}

FileSystemNode folder(const QString& path, QList<FileSystemNode> children = {})
{
    return FileSystemNode(QUrl::fromLocalFile(path), true, std::move(children));
}

Workspace workspace(const QString& path)
{
    return Workspace::forFolder(QUrl::fromLocalFile(path));
}

// /a with src/{main.cpp, util/} and README.md.
FileSystemNode treeA()
{
    return folder(QStringLiteral("/a"),
                  {folder(QStringLiteral("/a/src"),
                          {folder(QStringLiteral("/a/src/util")), file(QStringLiteral("/a/src/main.cpp"))}),
                   file(QStringLiteral("/a/README.md"))});
}

FileSystemNode treeB()
{
    return folder(QStringLiteral("/b"), {file(QStringLiteral("/b/x.json"))});
}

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
};

void TestSidebarTreeModel::rows_onlyForWorkspacesWithATree_inListOrder()
{
    SidebarTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<Workspace> list{workspace(QStringLiteral("/b")), workspace(QStringLiteral("/a"))};
    QHash<QString, FileSystemNode> trees{{QStringLiteral("/a"), treeA()}};
    model.sync(list, trees);
    QCOMPARE(topLevelNames(model), QStringList{QStringLiteral("a")});
    QVERIFY(!model.rootIndex(QStringLiteral("/b")).isValid());

    // Its rows appear as soon as its tree is stored, in the list's place.
    trees.insert(QStringLiteral("/b"), treeB());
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
    QCOMPARE(SidebarTreeModel::entry(main)->depth, 2);
    QVERIFY(model.flags(main).testFlag(Qt::ItemNeverHasChildren));
    // A folder the scan left empty is still a folder.
    QVERIFY(!model.flags(model.index(0, 0, src)).testFlag(Qt::ItemNeverHasChildren));
    QCOMPARE(model.nodeCount(), 5);
}

void TestSidebarTreeModel::load_replacesOnlyThatWorkspacesRows()
{
    SidebarTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QList<Workspace> list{workspace(QStringLiteral("/a")), workspace(QStringLiteral("/b"))};
    QHash<QString, FileSystemNode> trees{{QStringLiteral("/a"), treeA()}, {QStringLiteral("/b"), treeB()}};
    model.sync(list, trees);
    const QPersistentModelIndex otherChild = model.index(0, 0, model.rootIndex(QStringLiteral("/b")));
    QVERIFY(otherChild.isValid());

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    trees.insert(QStringLiteral("/a"), folder(QStringLiteral("/a"), {file(QStringLiteral("/a/new.txt"))}));
    QCOMPARE(model.sync(list, trees, {QStringLiteral("/a")}), QStringList{QStringLiteral("/a")});

    QCOMPARE(reset.count(), 0);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QVERIFY(otherChild.isValid());
    QCOMPARE(otherChild.data().toString(), QStringLiteral("x.json"));
    QCOMPARE(model.index(0, 0, model.rootIndex(QStringLiteral("/a"))).data().toString(),
             QStringLiteral("new.txt"));

    // Without a load nothing is replaced.
    QCOMPARE(model.sync(list, trees), QStringList());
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
    list.removeFirst();
    trees.remove(QStringLiteral("/a"));
    model.sync(list, trees);
    QCOMPARE(topLevelNames(model), QStringList{QStringLiteral("b")});
    QCOMPARE(other.row(), 0);
    QCOMPARE(other.data().toString(), QStringLiteral("b"));
}

void TestSidebarTreeModel::indexForKey_walksDownToTheNode_data()
{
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
    QTest::newRow("prefix of a name is not a parent") << "/a/srcx"
                                                      << "";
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
    QCOMPARE(model.indexForKey(0, key).data().toString(), expected);
}

void TestSidebarTreeModel::names_areShownAsWritten()
{
    const QString name = QStringLiteral("<b>bold<b> &lt;x&gt;.txt");
    SidebarTreeModel model;
    model.sync({workspace(QStringLiteral("/a"))},
               {{QStringLiteral("/a"), folder(QStringLiteral("/a"), {file(QStringLiteral("/a/") + name)})}});
    const QModelIndex index = model.index(0, 0, model.index(0, 0));
    QCOMPARE(index.data(Qt::DisplayRole).toString(), name);
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), name);
}

QTEST_GUILESS_MAIN(TestSidebarTreeModel)
#include "tst_sidebartreemodel.moc"
