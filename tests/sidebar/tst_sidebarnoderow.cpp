/*
 * Checks the pure rules that decide how one row of the sidebar's file tree looks. These rules are
 * its icon name, taken from the node's path, whether it is a folder and whether it is the
 * workspace root, and its leading indentation per depth. A second table ties the sidebar's icon to
 * `FolderEntry::symbolName` and to `FileKinds::classify`, so the three classifications cannot
 * drift apart. A last check decides which node key is the workspace root, by comparing it with the
 * workspace's ID.
 */
#include "files/FileKind.h"
#include "files/FolderEntry.h"
#include "sidebar/SidebarNodeRow.h"
#include "stores/FileSystemNode.h"

#include <QTest>

// The rules of one file-tree row: its icon and its indentation.
class TestSidebarNodeRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconName_data();
    void iconName();
    void iconAgreesWithFolderViewAndPreview_data();
    void iconAgreesWithFolderViewAndPreview();
    void leadingInset_growsFourteenPerLevel();
    void workspaceRoot_isTheWorkspaceFolderOnly_data();
    void workspaceRoot_isTheWorkspaceFolderOnly();
};

void TestSidebarNodeRow::iconName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("isRoot");
    QTest::addColumn<QString>("expected");

    // Builds one row from C strings, so the long table stays one line per case.
    const auto add = [](const char* tag, const char* path, bool dir, bool root, const char* icon) {
        QTest::newRow(tag) << QString::fromUtf8(path) << dir << root << QString::fromUtf8(icon);
    };
    // The root always gets the package icon, whatever its name, even `reels`, which would get the
    // gear badge one level down.
    add("root folder", "/w/site", true, true, "shippingbox");
    add("root named reels", "/w/reels", true, true, "shippingbox");
    add("reels", "/w/site/reels", true, false, "folder.badge.gearshape");
    add("projects", "/w/site/projects", true, false, "folder.badge.gearshape");
    // The special folder names are matched exactly and case-sensitively: `Reels` and
    // `projects.old` get the plain folder icon.
    add("Reels is another folder", "/w/site/Reels", true, false, "folder");
    add("projects.old", "/w/site/projects.old", true, false, "folder");
    // Directories are never classified by extension, so `notes.md` as a folder is still a folder.
    add("folder with extension", "/w/site/notes.md", true, false, "folder");
    add("md", "/w/a.md", false, false, "doc.text");
    // Extensions are compared without regard to case.
    add("TXT upper case", "/w/b.TXT", false, false, "doc.text");
    add("mp4", "/w/c.mp4", false, false, "film");
    add("mov", "/w/c.MOV", false, false, "film");
    add("m4v", "/w/c.m4v", false, false, "film");
    add("png", "/w/d.png", false, false, "photo");
    add("jpg", "/w/d.jpg", false, false, "photo");
    add("jpeg", "/w/d.JPEG", false, false, "photo");
    add("webp", "/w/d.webp", false, false, "photo");
    add("heic", "/w/d.heic", false, false, "photo");
    add("mp3", "/w/e.mp3", false, false, "waveform");
    add("wav", "/w/e.wav", false, false, "waveform");
    add("m4a", "/w/e.m4a", false, false, "waveform");
    add("json", "/w/package.json", false, false, "curlybraces");
    // Only the text after the last dot counts: `archive.json.gz` is judged by `gz`, which has no
    // icon of its own.
    add("last extension counts", "/w/archive.json.gz", false, false, "doc");
    add("no extension", "/w/Makefile", false, false, "doc");
    // `.md` is treated as a name with extension `md`, not as a hidden file without one.
    add("dot file", "/w/.md", false, false, "doc.text");
    add("webm", "/w/clip.webm", false, false, "film");
    add("ogg", "/w/track.ogg", false, false, "waveform");
    add("svg", "/w/logo.svg", false, false, "photo");
    add("pdf", "/w/paper.PDF", false, false, "doc.richtext");
    add("yaml", "/w/config.yaml", false, false, "curlybraces");
    // A trailing dot leaves an empty extension, which falls to the generic `doc`.
    add("trailing dot", "/w/readme.", false, false, "doc");
    add("other", "/w/main.cpp", false, false, "doc");
}

void TestSidebarNodeRow::iconName()
{
    QFETCH(QString, path);
    QFETCH(bool, isDirectory);
    QFETCH(bool, isRoot);
    QFETCH(QString, expected);
    QCOMPARE(SidebarNodeRow::iconName(FileSystemNode(QUrl::fromLocalFile(path), isDirectory), isRoot),
             expected);
}

void TestSidebarNodeRow::iconAgreesWithFolderViewAndPreview_data()
{
    QTest::addColumn<QString>("name");
    // The names cover each icon family plus `.env`, `Makefile` and `r.tar.gz`, which the
    // classifiers must treat alike.
    for (const char* name : {"a.md",  "b.markdown", "c.png", "d.gif",  "e.tiff",   "f.svg",   "g.pdf",
                             "h.mp4", "i.webm",     "j.mp3", "k.flac", "l.ogg",    "m.json",  "n.py",
                             ".env",  "o.txt",      "p.csv", "q.cpp",  "Makefile", "r.tar.gz"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// One table decides: the sidebar's icon is the folder view's, and a file whose kind the preview knows
// never gets the generic icon.
void TestSidebarNodeRow::iconAgreesWithFolderViewAndPreview()
{
    QFETCH(QString, name);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/w/") + name);
    const QString sidebar = SidebarNodeRow::iconName(FileSystemNode(url, false), false);
    QCOMPARE(sidebar, FolderEntry::symbolName(url, false));
    const FileKind kind = FileKinds::classify(url);
    // The generic `doc` icon appears exactly when the kind is `other`, in both directions: a known
    // kind never shows `doc`, and an unknown one never shows a specific icon.
    QCOMPARE(sidebar == QLatin1String("doc"), kind == FileKind::other);
}

void TestSidebarNodeRow::leadingInset_growsFourteenPerLevel()
{
    // The inset is 6 plus 14 per level: level 2 gives 6 + 28 = 34.
    QCOMPARE(SidebarNodeRow::leadingInset(0), 6);
    QCOMPARE(SidebarNodeRow::leadingInset(1), 20);
    QCOMPARE(SidebarNodeRow::leadingInset(2), 34);
}

void TestSidebarNodeRow::workspaceRoot_isTheWorkspaceFolderOnly_data()
{
    QTest::addColumn<QString>("nodeKey");
    QTest::addColumn<QString>("workspaceID");
    QTest::addColumn<bool>("expected");
    // The match is exact string equality: a folder inside the workspace, or one whose path now
    // differs, is not the root.
    QTest::newRow("the folder") << "/w/site"
                                << "/w/site" << true;
    QTest::newRow("a folder inside") << "/w/site/src"
                                     << "/w/site" << false;
    QTest::newRow("the folder moved since") << "/w/site-renamed"
                                            << "/w/site" << false;
}

void TestSidebarNodeRow::workspaceRoot_isTheWorkspaceFolderOnly()
{
    QFETCH(QString, nodeKey);
    QFETCH(QString, workspaceID);
    QFETCH(bool, expected);
    QCOMPARE(SidebarNodeRow::isWorkspaceRoot(nodeKey, workspaceID), expected);
}

QTEST_GUILESS_MAIN(TestSidebarNodeRow)
#include "tst_sidebarnoderow.moc"
