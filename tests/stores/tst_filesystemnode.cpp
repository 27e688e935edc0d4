/*
 * Checks how FileSystemNode::scan builds a tree from a local folder. The tests cover which entries
 * it leaves out, where the depth limit cuts the tree, how unreadable, missing and linked entries
 * appear, how each folder's children are ordered, and how a node's id (the standardized path)
 * differs from its listed path and URL. The helpers in the anonymous namespace create files and
 * symbolic links inside a QTemporaryDir and call scan with depth 8 unless told otherwise. The
 * assertions then read back names, directory flags and tree depth. Slots with a matching _data
 * function run once per data row.
 */
#include "EnforcedFilePermissions.h"
#include "stores/FileSystemNode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Calls POSIX symlink with both paths in the file-system encoding and reports success only when it
// returns 0. The target need not exist, which lets a test build a dangling link.
bool symlinkTo(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

void makeFile(const QString& path)
{
    QFile file(path);
    // A failed open is recorded as a test failure and returns from this helper only. The empty
    // file is left on disk when the QFile closes at the end of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Keeps the children in the order the node holds them, so comparing against an expected list also
// checks the sort.
QStringList childNames(const FileSystemNode& node)
{
    QStringList names;
    for (const FileSystemNode& child : node.children())
        names.append(child.name());
    return names;
}

// The depth of the deepest node below `node` (0 for a node without children).
int deepest(const FileSystemNode& node)
{
    // Recurses through every child. Example: root, then folder, then file gives 2, because the
    // file returns 0, the folder returns 1 + 0 and the root returns 1 + 1.
    int depth = 0;
    for (const FileSystemNode& child : node.children())
        depth = std::max(depth, 1 + deepest(child));
    return depth;
}

// The default depth of 8 is the one the depth test labels as the store's depth.
FileSystemNode scan(const QString& path, int depth = 8)
{
    return FileSystemNode::scan(QUrl::fromLocalFile(path), depth);
}

} // namespace

class TestFileSystemNode : public QObject
{
    Q_OBJECT

private slots:
    // Each row places one entry beside a witness file and says whether scan should list it. The
    // rows show that ignored names match exactly and with case ("Node_Modules" and "dist-old" are
    // kept). They also show that a plain file named dist is left out, and that the hidden .env and
    // .cache are left out.
    void scan_leavesOutIgnoredAndHiddenEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isFolder");
        QTest::addColumn<bool>("kept");
        const char* ignoredFolders[] = {"node_modules", ".venv",     "venv",  "__pycache__", ".build",
                                        "DerivedData",  "Generated", ".next", "dist",        ".git"};
        for (const char* name : ignoredFolders)
            QTest::newRow(name) << QString::fromLatin1(name) << true << false;
        QTest::newRow("case differs") << "Node_Modules" << true << true;
        QTest::newRow("file named dist") << "dist" << false << false;
        QTest::newRow("hidden file") << ".env" << false << false;
        QTest::newRow("hidden folder") << ".cache" << true << false;
        QTest::newRow("plain folder") << "src" << true << true;
        QTest::newRow("plain file") << "README.md" << false << true;
        QTest::newRow("ignored name as part") << "dist-old" << true << true;
    }
    void scan_leavesOutIgnoredAndHiddenEntries()
    {
        QFETCH(QString, name);
        QFETCH(bool, isFolder);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (isFolder) {
            QVERIFY(QDir().mkdir(path));
            makeFile(path + QStringLiteral("/inner.txt"));
        } else {
            makeFile(path);
        }
        // The witness proves the folder was listed at all; without it, an empty result would also
        // pass the rows where kept is false.
        makeFile(dir.filePath(QStringLiteral("witness.txt")));

        const FileSystemNode root = scan(dir.path());
        QVERIFY(root.isDirectory());
        QCOMPARE(childNames(root).contains(name), kept);
        QVERIFY(childNames(root).contains(QStringLiteral("witness.txt")));
        // Only the tested entry and witness.txt exist, and folders sort first, so a kept folder is
        // the first child. Its inner file shows that the scan went into it.
        if (kept && isFolder)
            QCOMPARE(childNames(root.children().first()), QStringList{QStringLiteral("inner.txt")});
    }

    // Depth counts levels below the root: 0 gives the root with no children, and 1 lists the
    // root's entries but leaves each subfolder empty.
    void scan_stopsAtTheDepthLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("0: folder without children") << 0;
        QTest::newRow("1: entries, subfolders empty") << 1;
        QTest::newRow("2") << 2;
        QTest::newRow("8: the store's depth") << 8;
    }
    void scan_stopsAtTheDepthLimit()
    {
        QFETCH(int, depth);
        QTemporaryDir dir;
        // A chain of ten nested folders, each also holding one file.
        QString path = dir.path();
        // Builds level1 to level10 with a file.txt beside each step. For any tested depth d up to
        // 10, the deepest node is therefore exactly d levels down. Example: at d = 2, level2 is
        // listed but left without children.
        for (int level = 0; level < 10; ++level) {
            makeFile(path + QStringLiteral("/file.txt"));
            path += QStringLiteral("/level%1").arg(level + 1);
            QVERIFY(QDir().mkdir(path));
        }

        const FileSystemNode root = scan(dir.path(), depth);
        QVERIFY(root.isDirectory());
        QCOMPARE(deepest(root), depth);
        // The deepest folder is still a folder, listed without children.
        const FileSystemNode* node = &root;
        // Takes the first child at each step, and folders sort before files, so the walk follows
        // the levelN chain down to the cut-off folder. At depth 0 the loop never runs and the root
        // itself is checked.
        while (!node->children().isEmpty())
            node = &node->children().first(); // folders sort first
        QVERIFY(node->isDirectory());
        QVERIFY(node->children().isEmpty());
    }

    void scan_itemsThatCannotBeReadOrListed()
    {
        QTemporaryDir dir;
        const QString locked = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        makeFile(locked + QStringLiteral("/secret.txt"));
        makeFile(dir.filePath(QStringLiteral("open.txt")));
        QVERIFY(symlinkTo(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("dangling"))));
        // With every permission removed, the folder can no longer be listed. This is set only
        // after secret.txt has been created inside it.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

        FileSystemNode root, lockedRoot;
        {
            EnforcedFilePermissions enforced;
            // Both scans run while the EnforcedFilePermissions object is alive; its scope closes
            // before the permissions are restored.
            root = scan(dir.path());
            lockedRoot = scan(locked);
        }
        // Owner read, write and execute are given back so that QTemporaryDir can delete the folder
        // and its file on cleanup.
        QFile::setPermissions(locked,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // locked comes first as a folder. dangling and open.txt follow in name order, so the
        // dangling link is sorted as a file.
        QCOMPARE(childNames(root), (QStringList{QStringLiteral("locked"), QStringLiteral("dangling"),
                                                QStringLiteral("open.txt")}));
        const FileSystemNode& lockedChild = root.children().at(0);
        QVERIFY(lockedChild.isDirectory());
        QVERIFY(lockedChild.children().isEmpty());
        QVERIFY(!root.children().at(1).isDirectory()); // a dangling link reads as a file

        QVERIFY(lockedRoot.isDirectory());
        QVERIFY(lockedRoot.children().isEmpty());

        // A path that does not exist yields a non-directory node with no children, not an error.
        const FileSystemNode missing = scan(dir.filePath(QStringLiteral("nothing/here")));
        QVERIFY(!missing.isDirectory());
        QVERIFY(missing.children().isEmpty());

        const FileSystemNode file = scan(dir.filePath(QStringLiteral("open.txt")));
        QVERIFY(!file.isDirectory());
    }

    // A link to a folder is a leaf, listed among the files and never descended, wherever it leads
    // (into the tree, back up it, or to itself); the folder itself is scanned once, where it lies.
    void scan_folderLinksAreLeaves()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("real"));
        QVERIFY(QDir().mkdir(real));
        makeFile(real + QStringLiteral("/inside.txt"));
        // alias leads into the tree, up leads back to the scanned root, and self is a relative
        // link to its own folder. Following up or self would never end.
        QVERIFY(symlinkTo(real, dir.filePath(QStringLiteral("alias"))));
        QVERIFY(symlinkTo(dir.path(), real + QStringLiteral("/up")));
        QVERIFY(symlinkTo(QStringLiteral("."), real + QStringLiteral("/self")));

        const FileSystemNode root = scan(dir.path());
        // real sorts first as a folder; alias follows because it is a leaf among the files.
        QCOMPARE(childNames(root), (QStringList{QStringLiteral("real"), QStringLiteral("alias")}));
        QVERIFY(root.children().at(0).isDirectory());
        const FileSystemNode& alias = root.children().at(1);
        QVERIFY(!alias.isDirectory());
        QVERIFY(alias.children().isEmpty());

        const FileSystemNode& folder = root.children().at(0);
        // The real file and both links are all treated as files and ordered by name: inside.txt,
        // self, up.
        QCOMPARE(childNames(folder),
                 (QStringList{QStringLiteral("inside.txt"), QStringLiteral("self"), QStringLiteral("up")}));
        for (const FileSystemNode& child : folder.children()) {
            QVERIFY(!child.isDirectory());
            QVERIFY(child.children().isEmpty());
        }
    }

    // Nine folders, each holding ten links to the next: followed, that is 10^8 paths. As leaves, the
    // tree holds each folder once with its ten links.
    void scan_aWebOfLinksStaysSmall()
    {
        QTemporaryDir dir;
        // Each folder fN gets links l0 to l9 pointing at f(N % 9 + 1), so f9 points back to f1 and
        // the links form a cycle (9 % 9 + 1 = 1).
        for (int f = 1; f <= 9; ++f)
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("f%1").arg(f))));
        for (int f = 1; f <= 9; ++f)
            for (int l = 0; l < 10; ++l)
                QVERIFY(symlinkTo(dir.filePath(QStringLiteral("f%1").arg(f % 9 + 1)),
                                  dir.filePath(QStringLiteral("f%1/l%2").arg(f).arg(l))));

        const FileSystemNode root = scan(dir.path());
        QCOMPARE(root.children().size(), 9);
        int nodes = 0;
        for (const FileSystemNode& folder : root.children()) {
            QVERIFY(folder.isDirectory());
            QCOMPARE(folder.children().size(), 10);
            for (const FileSystemNode& link : folder.children()) {
                QVERIFY(!link.isDirectory());
                QVERIFY(link.children().isEmpty());
                ++nodes;
            }
        }
        // 9 folders times 10 links gives 90 leaves. A deepest depth of 2 shows that no link was
        // entered.
        QCOMPARE(nodes, 90);
        QCOMPARE(deepest(root), 2);
    }

    void scan_ofTheFileSystemRootKeepsSinglePaths()
    {
        // Joining the root "/" with a child name must not double the separator, so each id is
        // exactly "/" followed by the name.
        const FileSystemNode root = scan(QStringLiteral("/"), 1);
        QVERIFY(root.isDirectory());
        QVERIFY(!root.children().isEmpty());
        for (const FileSystemNode& child : root.children()) {
            QVERIFY2(!child.id().startsWith(QLatin1String("//")), qPrintable(child.id()));
            QCOMPARE(child.id(), QLatin1Char('/') + child.name());
        }
    }

    // In the expected lists, folders come first, then files. Digit runs compare by value (file9
    // before file10), and letter case does not decide the order (Alpha, alpha2, beta, Gamma).
    void sortChildren_foldersFirstThenNaturalOrder_data()
    {
        QTest::addColumn<QStringList>("listed"); // a trailing "/" marks a folder
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("folders first, case-insensitive")
            << QStringList{"b.txt", "A/", "a.txt", "src/"} << QStringList{"A", "src", "a.txt", "b.txt"};
        QTest::newRow("digit runs by value") << QStringList{"file10.txt", "file9.txt", "file1.txt"}
                                             << QStringList{"file1.txt", "file9.txt", "file10.txt"};
        QTest::newRow("case does not decide") << QStringList{"beta", "Alpha", "alpha2", "Gamma"}
                                              << QStringList{"Alpha", "alpha2", "beta", "Gamma"};
        QTest::newRow("folders sorted too")
            << QStringList{"v10/", "v2/", "V1/", "z.txt"} << QStringList{"V1", "v2", "v10", "z.txt"};
    }
    void sortChildren_foldersFirstThenNaturalOrder()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, expected);
        QList<FileSystemNode> children;
        // The name is taken by value so chop leaves the list untouched. The directory flag comes
        // only from the trailing-slash marker; nothing is read from disk.
        for (QString name : listed) {
            const bool folder = name.endsWith(QLatin1Char('/'));
            if (folder)
                name.chop(1);
            children.append(FileSystemNode(QUrl::fromLocalFile(QStringLiteral("/w/") + name), folder));
        }
        FileSystemNode::sortChildren(children);
        QStringList names;
        for (const FileSystemNode& child : children)
            names.append(child.name());
        QCOMPARE(names, expected);
    }

    void scan_sortsEachFolder()
    {
        QTemporaryDir dir;
        for (const char* name : {"file10.txt", "file9.txt", "Zeta.md", "alpha.md"})
            makeFile(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("zz"))));
        QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("Docs"))));
        const FileSystemNode root = scan(dir.path());
        // Docs and zz are folders and lead. The files follow ignoring case and with digit runs by
        // value: alpha.md, file9.txt, file10.txt, Zeta.md.
        QCOMPARE(childNames(root),
                 (QStringList{"Docs", "zz", "alpha.md", "file9.txt", "file10.txt", "Zeta.md"}));
    }

    void identity_isTheStandardizedPathAlone()
    {
        const FileSystemNode a(QUrl::fromLocalFile(QStringLiteral("/w/src/../README.md")), false);
        const FileSystemNode b(
            QUrl::fromLocalFile(QStringLiteral("/w/README.md")), true,
            {FileSystemNode(QUrl::fromLocalFile(QStringLiteral("/w/README.md/x")), false)});
        // "/w/src/../README.md" standardizes to "/w/README.md"; the ".." drops src.
        QCOMPARE(a.id(), QStringLiteral("/w/README.md"));
        // b differs from a as a directory with a child, yet equality and the hash go by id alone.
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // The id keeps letter case, so readme.md is a different node.
        QVERIFY(a != FileSystemNode(QUrl::fromLocalFile(QStringLiteral("/w/readme.md")), false));
    }

    void scan_rootKeepsTheGivenUrl()
    {
        QTemporaryDir dir;
        makeFile(dir.filePath(QStringLiteral("f.txt")));
        // The trailing "/./" is kept verbatim in root.url(), while the id is the standardized
        // dir.path(). The child's id is built from the standardized path.
        const QUrl given = QUrl::fromLocalFile(dir.path() + QStringLiteral("/./"));
        const FileSystemNode root = FileSystemNode::scan(given, 8);
        QCOMPARE(root.url(), given);
        QCOMPARE(root.id(), dir.path());
        QCOMPARE(root.children().first().id(), dir.filePath(QStringLiteral("f.txt")));
    }

    void scan_deepEntriesKeepTheListedPathAndTheStandardizedId_data()
    {
        QTest::addColumn<QString>("given"); // appended to the temporary folder's path
        // An empty string scans dir.path() itself; the other rows reach the same folder through
        // "." or "..".
        QTest::newRow("standardized root") << QString();
        QTest::newRow("root given with ./") << QStringLiteral("/./");
        QTest::newRow("root given through ..") << QStringLiteral("/a/..");
    }
    void scan_deepEntriesKeepTheListedPathAndTheStandardizedId()
    {
        QFETCH(QString, given);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a/b"))));
        makeFile(dir.filePath(QStringLiteral("a/b/c.txt")));
        const FileSystemNode root = FileSystemNode::scan(QUrl::fromLocalFile(dir.path() + given), 8);
        QCOMPARE(childNames(root), QStringList{QStringLiteral("a")});
        const FileSystemNode a = root.children().first();
        QCOMPARE(childNames(a), QStringList{QStringLiteral("b")});
        const FileSystemNode b = a.children().first();
        QCOMPARE(childNames(b), QStringList{QStringLiteral("c.txt")});
        const FileSystemNode c = b.children().first();
        // The listed path goes on from the root as given; the id is the standardized path.
        const QString listedRoot =
            given.endsWith(QLatin1Char('/')) ? dir.path() + given : dir.path() + given + QLatin1Char('/');
        QCOMPARE(a.path(), listedRoot + QStringLiteral("a"));
        QCOMPARE(c.path(), listedRoot + QStringLiteral("a/b/c.txt"));
        QCOMPARE(c.url(), QUrl::fromLocalFile(listedRoot + QStringLiteral("a/b/c.txt")));
        QCOMPARE(b.id(), dir.filePath(QStringLiteral("a/b")));
        QCOMPARE(c.id(), dir.filePath(QStringLiteral("a/b/c.txt")));
        QCOMPARE(c.name(), QStringLiteral("c.txt"));
        QVERIFY(!c.isDirectory());
        QVERIFY(b.isDirectory());
    }
};

// Runs every private slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestFileSystemNode)
#include "tst_filesystemnode.moc"
