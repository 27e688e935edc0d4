/*
 * These tests cover SelectionRepair, which checks the selection held in AppNavigationStore against
 * the workspaces listed in WorkspaceStore and against what still exists on disk. Each test
 * function gets a fresh temporary directory. The ensureSelection test builds the same file tree
 * under "w" and "v", lists workspaces, sets a selection, deletes part of the tree, runs the repair
 * and compares the resulting selection id. The nearestExistingNode test checks the walk from a
 * missing path up to its nearest existing ancestor inside a workspace.
 */
#include "platform/AppSettings.h"
#include "platform/StandardPath.h"
#include "stores/AppNavigationStore.h"
#include "stores/SelectionRepair.h"
#include "stores/WorkspaceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSelectionRepair : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Paths are standardized the same way as node ids, so comparing an id with path(expected)
    // compares like with like.
    QString path(const QString& relative) const
    {
        return StandardPath::standardized(m_dir->filePath(relative));
    }
    // The helper creates the parent folders and then an empty file; if opening fails, QVERIFY
    // returns only from this helper while still marking the test as failed.
    void makeFile(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    // Runs before each data row, so replacing the pointer deletes the previous row's directory and
    // every row starts with an empty one.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    // Columns: the workspaces listed, the selection (workspace folder and path, empty: none), what
    // vanishes before the repair, and the selection after it (empty: none).
    void ensureSelection_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("selectedWorkspace");
        QTest::addColumn<QString>("selectedPath");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("unsavedEdits");
        // Because "w" is listed first, every "first root" row expects "w".
        const QStringList wv{"w", "v"};
        QTest::newRow("existing file: kept") << wv << "v"
                                             << "v/d.txt"
                                             << ""
                                             << "v/d.txt" << false;
        QTest::newRow("file gone: its folder") << wv << "w"
                                               << "w/a/b/c.txt"
                                               << "w/a/b/c.txt"
                                               << "w/a/b" << false;
        // Deleting "w/a" also takes "w/a/b" with it, so the nearest surviving ancestor of the
        // selected file is the workspace root.
        QTest::newRow("folder chain gone: nearest above") << wv << "w"
                                                          << "w/a/b/c.txt"
                                                          << "w/a"
                                                          << "w" << false;
        // When the selected workspace's own folder is gone, the selection is cleared, even though
        // "w" is still listed and present.
        QTest::newRow("workspace folder gone: nothing") << wv << "v"
                                                        << "v/d.txt"
                                                        << "v"
                                                        << "" << false;
        QTest::newRow("workspace not listed: first root") << wv << "x"
                                                          << "x/y.txt"
                                                          << ""
                                                          << "w" << false;
        QTest::newRow("nothing selected: first root") << wv << ""
                                                      << ""
                                                      << ""
                                                      << "w" << false;
        // With no workspaces listed, any selection is dropped.
        QTest::newRow("no workspaces: nothing") << QStringList{} << "w"
                                                << "w/d.txt"
                                                << ""
                                                << "" << false;
        // A vanished file with unsaved edits stays selected, but the next row shows that unsaved
        // edits do not keep a selection in an unlisted workspace.
        QTest::newRow("file with unsaved edits gone: kept") << wv << "w"
                                                            << "w/a/b/c.txt"
                                                            << "w/a/b/c.txt"
                                                            << "w/a/b/c.txt" << true;
        QTest::newRow("unsaved edits, workspace not listed: first root") << wv << "x"
                                                                         << "x/y.txt"
                                                                         << ""
                                                                         << "w" << true;
    }
    void ensureSelection()
    {
        QFETCH(QStringList, listed);
        QFETCH(QString, selectedWorkspace);
        QFETCH(QString, selectedPath);
        QFETCH(QString, removed);
        QFETCH(QString, expected);
        QFETCH(bool, unsavedEdits);
        // Both roots get the same tree: a nested "a/b/c.txt" and a top-level "d.txt".
        for (const QString& root : {QStringLiteral("w"), QStringLiteral("v")}) {
            makeFile(root + QStringLiteral("/a/b/c.txt"));
            makeFile(root + QStringLiteral("/d.txt"));
        }
        // The settings file sits inside the temporary directory, so the listed workspaces never
        // carry over from one row to the next.
        AppSettings settings(m_dir->filePath(QStringLiteral("settings.ini")));
        WorkspaceStore workspaces(settings);
        for (const QString& root : listed)
            QVERIFY(workspaces.addWorkspace(QUrl::fromLocalFile(path(root))));
        AppNavigationStore navigation;
        if (!selectedWorkspace.isEmpty())
            navigation.setSelection(
                WorkspaceNode{path(selectedWorkspace), QUrl::fromLocalFile(path(selectedPath))});
        if (!removed.isEmpty()) {
            // A folder is removed recursively and a file is removed on its own; either removal
            // must succeed for the row to mean anything.
            if (QFileInfo(path(removed)).isDir())
                QVERIFY(QDir(path(removed)).removeRecursively());
            else
                QVERIFY(QFile::remove(path(removed)));
        }

        SelectionRepair repair(workspaces, navigation);
        // The unsaved-edits check is replaced by a constant taken from the row.
        repair.setHoldsUnsavedEdits([unsavedEdits] { return unsavedEdits; });
        repair.ensureSelection();
        if (expected.isEmpty()) {
            QCOMPARE(navigation.selection(), std::nullopt);
        } else {
            QVERIFY(navigation.selection());
            QCOMPARE(navigation.selection()->id(), path(expected));
        }
    }

    void nearestExistingNode_staysInsideWorkspace_data()
    {
        QTest::addColumn<QString>("workspaceRoot");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("expected"); // empty: nothing
        QTest::newRow("parent exists") << "w"
                                       << "w/a/gone.txt"
                                       << "w/a";
        QTest::newRow("grandparent") << "w"
                                     << "w/a/x/y/gone.txt"
                                     << "w/a";
        QTest::newRow("directly below root") << "w"
                                             << "w/gone.txt"
                                             << "w";
        QTest::newRow("root gone") << "missing"
                                   << "missing/a/gone.txt"
                                   << "";
        // "w2" exists and starts with the same characters as "w", yet the result is "w", so being
        // inside a workspace is not decided by a plain string prefix.
        QTest::newRow("sibling folder sharing the prefix is outside") << "w"
                                                                      << "w2/gone.txt"
                                                                      << "w";
    }
    void nearestExistingNode_staysInsideWorkspace()
    {
        QFETCH(QString, workspaceRoot);
        QFETCH(QString, selected);
        QFETCH(QString, expected);
        // Only "w/a" and "w2" are created, so every deeper path in the rows is missing.
        QDir().mkpath(path(QStringLiteral("w/a")));
        QDir().mkpath(path(QStringLiteral("w2")));
        // The workspace is built from its standardized path as the id, the row's short root name,
        // and the root's URL.
        const Workspace w{path(workspaceRoot), workspaceRoot, QUrl::fromLocalFile(path(workspaceRoot))};
        const std::optional<WorkspaceNode> node =
            SelectionRepair::nearestExistingNode(QUrl::fromLocalFile(path(selected)), w);
        if (expected.isEmpty()) {
            QCOMPARE(node, std::nullopt);
        } else {
            QVERIFY(node);
            QCOMPARE(node->id(), path(expected));
            // The returned node must carry the id of the workspace it was searched in.
            QCOMPARE(node->workspaceID, w.id);
        }

        // A workspace at the file-system root holds every path, so the walk may go all the way up.
        const Workspace top{QStringLiteral("/"), QStringLiteral("/"),
                            QUrl::fromLocalFile(QStringLiteral("/"))};
        // With "/" as the workspace root, the walk climbs past the missing "gone" folder and stops
        // at "w/a".
        const std::optional<WorkspaceNode> fromTop = SelectionRepair::nearestExistingNode(
            QUrl::fromLocalFile(path(QStringLiteral("w/a/gone/deeper.txt"))), top);
        QVERIFY(fromTop);
        QCOMPARE(fromTop->id(), path(QStringLiteral("w/a")));
    }
};

QTEST_GUILESS_MAIN(TestSelectionRepair)
#include "tst_selectionrepair.moc"
