/*
 * Exercises the folder preview end to end: listing a folder into entries, sorting them in the view
 * and its table, fitting grid cells and table columns to a width, and making thumbnails off the UI
 * thread. Most tests build a FolderView on a folder made under one shared temporary directory,
 * wait until its listingsApplied counter reaches the expected count, and then read entries, sort
 * state, header sections or pixels back from it. The settings, workspace and navigation stores are
 * made once in initTestCase and handed to every view by pointer, so each view relies on them
 * outliving it. A few tests drive FolderListing, FolderTableModel, FolderTableColumns or
 * ThumbnailCache directly, without a view.
 */
#include "components/ThinScroller.h"
#include "components/ViewFlag.h"
#include "files/FolderListing.h"
#include "platform/AppSettings.h"
#include "preview/folder/FolderGridListView.h"
#include "preview/folder/FolderHeaderView.h"
#include "preview/folder/FolderItemDelegate.h"
#include "preview/folder/FolderTableColumns.h"
#include "preview/folder/FolderTableModel.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/ThumbnailCache.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QListView>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

// Registers the two sort enums with Qt's meta-type system so that values of them can be held in a
// QVariant.
Q_DECLARE_METATYPE(FolderSortColumn)
Q_DECLARE_METATYPE(FolderSortDirection)

namespace {

// Writes `bytes` to `path`, creating or truncating the file; the default gives a one-byte file. If
// the file cannot be opened it silently writes nothing, so a later check on the listing is what
// fails.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Reduces entries to their names in the same order, so a whole ordering can be checked with one
// QCOMPARE against a string list.
QStringList names(const QList<FolderEntry>& entries)
{
    QStringList out;
    for (const FolderEntry& e : entries)
        out << e.name;
    return out;
}

} // namespace

class TestFolderView : public QObject
{
    Q_OBJECT

private:
    // Root of every folder the tests make, and of the settings file; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<WorkspaceStore> m_workspaces;
    std::unique_ptr<AppNavigationStore> m_navigation;

    // Bundles non-owning pointers to the three stores. Each view gets a copy, and the stores must
    // already exist, so this is only usable after initTestCase.
    AppStores stores() const
    {
        AppStores s;
        s.settings = m_settings.get();
        s.workspaces = m_workspaces.get();
        s.navigation = m_navigation.get();
        return s;
    }

    // Makes the named folder under the temporary root if it is missing and returns its path. Data
    // rows that reuse a name, such as "grid" or "drag", get the same folder back, and touching the
    // same files again leaves their count unchanged.
    QString folder(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Shows `view` at `width` by `height` and waits for its first listing.
    static void showListed(FolderView& view, int width, int height)
    {
        view.resize(width, height);
        view.show();
        // A listing is applied even while the view is hidden; showing it first means the wait also
        // covers layout at the given size.
        QTRY_COMPARE(view.listingsApplied(), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Keeps settings inside the temporary directory, so no run reads or writes settings
        // outside it.
        m_settings = std::make_unique<AppSettings>(m_dir.filePath("settings.ini"));
        m_workspaces = std::make_unique<WorkspaceStore>(*m_settings);
        m_navigation = std::make_unique<AppNavigationStore>();
    }

    void emptyStates_data()
    {
        QTest::addColumn<QString>("path");
        // Each row's folder or file is made while this data function runs, before any row of
        // emptyStates starts.
        QTest::newRow("empty folder") << folder("empty");
        const QString hidden = folder("hidden-only");
        // A dot file and a dot folder only, so any entry appearing here would be a hidden item
        // that slipped into the listing.
        touch(hidden + "/.env");
        QDir().mkpath(hidden + "/.git");
        QTest::newRow("hidden items only") << hidden;
        QTest::newRow("missing folder") << m_dir.filePath("does-not-exist");
        touch(m_dir.filePath("plain.txt"));
        // A path that exists but is a regular file must end the same way as a missing folder.
        QTest::newRow("a file, not a folder") << m_dir.filePath("plain.txt");
    }

    void emptyStates()
    {
        QFETCH(QString, path);
        // The view is never shown here; the listing still has to be applied exactly once and leave
        // the empty text visible.
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        QTRY_COMPARE(view.listingsApplied(), 1);
        QVERIFY(view.entries().isEmpty());
        QVERIFY(view.isShowingEmptyText());
    }

    // What one listed item becomes: sizes and times as the file system has them, a link to a folder
    // as a folder, a broken link as a document with neither.
    void listingMakesEntries()
    {
        const QString path = folder("listing");
        touch(path + "/notes.txt", "hello");
        QDir().mkpath(path + "/real");
        QVERIFY(QFile::link(path + "/real", path + "/linked"));
        // A link to a path that does not exist; its ".md" name is all the listing has to go on.
        QVERIFY(QFile::link(path + "/nowhere", path + "/broken.md"));
        touch(path + "/.hidden");
        // The trailing slash must not end up doubled in the entry URLs, which the check on
        // notes.url below relies on.
        QList<FolderEntry> entries = FolderListing::list(path + "/");
        // The listing gives no order of its own, so entries are sorted by name before being
        // checked by position.
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        // ".hidden" is missing from the expected names, so dot files are dropped; both links are
        // kept.
        QCOMPARE(names(entries), (QStringList{"broken.md", "linked", "notes.txt", "real"}));
        const FolderEntry& broken = entries.at(0);
        QVERIFY(!broken.isDirectory && !broken.size && !broken.modified);
        // A stat pointer of nullptr gives the kind taken from the name alone, so a broken link
        // must get exactly that kind.
        QCOMPARE(broken.kind, FolderListing::makeEntry(path, QStringLiteral("x.md"), nullptr).kind);
        QVERIFY(entries.at(1).isDirectory);
        // "linked" points at a folder, so it is listed as one, and like any folder it carries no
        // size.
        QVERIFY(!entries.at(1).size);
        const FolderEntry& notes = entries.at(2);
        QCOMPARE(notes.url, QUrl::fromLocalFile(path + "/notes.txt"));
        // "hello" is five bytes, so the size is the file's real length on disk.
        QCOMPARE(notes.size, std::optional<qint64>(5));
        QCOMPARE(*notes.modified, QFileInfo(path + "/notes.txt").lastModified());
    }

    // A listing asks the desktop's database once per shape of name; every entry still gets the kind
    // its own name gives, whole names and two-part suffixes among them.
    void listingKindsMatchEachName()
    {
        const QString path = folder("kinds");
        // The names come in near pairs that differ only in digits, case, or what precedes a shared
        // suffix (".gz", ".txt", ".md"), so each entry's kind has to be checked one by one.
        const QStringList names{"file1.md",       "file22.md",    "README",    "README1",
                                "archive.tar.gz", "x.gz",         "notes.txt", "Makefile",
                                "IMG_0412.JPG",   "IMG_0413.jpg", "gtkrc-2.0", "gtkrc-3.0",
                                "data.json",      "1.txt",        "22.txt",    "noext",
                                "CMakeLists.txt", "a.b.c.tar.gz", "photo.jpeg"};
        for (const QString& name : names)
            touch(path + "/" + name);
        const QList<FolderEntry> entries = FolderListing::list(path);
        QCOMPARE(entries.size(), names.size());
        for (const FolderEntry& entry : entries) {
            struct stat status;
            // Stats the listed file itself, so the kind makeEntry gives for this single name is
            // the one the whole listing must match.
            QCOMPARE(::stat(QFile::encodeName(entry.url.toLocalFile()).constData(), &status), 0);
            QCOMPARE(entry.kind, FolderListing::makeEntry(path, entry.name, &status).kind);
        }
    }

    void sortSelection()
    {
        const QString path = folder("sorting");
        // Sizes 10, 2 and 6 bytes put the size order opposite to the name order for two of the
        // files.
        touch(path + "/file10.txt", "0123456789");
        touch(path + "/file2.txt", "01");
        touch(path + "/File1.md", "012345");
        QDir().mkpath(path + "/zdir");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        QTRY_COMPARE(view.listingsApplied(), 1);
        QVERIFY(!view.isShowingEmptyText());
        // Folders come first, then names in a case-insensitive, number-aware order: "file2" before
        // "file10", and "File1" before both.
        const QStringList byName{"zdir", "File1.md", "file2.txt", "file10.txt"};
        QCOMPARE(names(view.sortedEntries()), byName);
        QCOMPARE(view.header()->chevronFor(FolderTableModel::nameColumn), QStringLiteral("chevron.up"));

        // Picking the column that is already sorted flips its direction and the header chevron
        // with it.
        view.selectSortColumn(FolderSortColumn::name);
        QCOMPARE(view.sortDirection(), FolderSortDirection::descending);
        QCOMPARE(view.header()->chevronFor(FolderTableModel::nameColumn), QStringLiteral("chevron.down"));
        QCOMPARE(names(view.sortedEntries()), (QStringList{"zdir", "file10.txt", "file2.txt", "File1.md"}));
        view.selectSortColumn(FolderSortColumn::name);
        QCOMPARE(names(view.sortedEntries()), byName);

        // Another column starts ascending, even after a descending sort.
        view.selectSortColumn(FolderSortColumn::name);
        // The name sort had been flipped to descending on the line above; switching to size still
        // starts ascending and clears the name column's chevron.
        view.selectSortColumn(FolderSortColumn::size);
        QCOMPARE(view.sortColumn(), FolderSortColumn::size);
        QCOMPARE(view.sortDirection(), FolderSortDirection::ascending);
        QCOMPARE(view.header()->chevronFor(FolderTableModel::nameColumn), QString());
        QCOMPARE(view.header()->chevronFor(FolderTableModel::sizeColumn), QStringLiteral("chevron.up"));
        view.selectSortColumn(FolderSortColumn::size);
        // Descending by size gives 10, 6, then 2 bytes, while the folder still leads.
        QCOMPARE(names(view.sortedEntries()), (QStringList{"zdir", "file10.txt", "File1.md", "file2.txt"}));

        // A tree reload re-lists the folder and keeps the chosen sort.
        touch(path + "/big.txt", QByteArray(100, 'x'));
        // Emitting the workspace refresh signal makes the view list the folder again, which the
        // listing counter moving to 2 confirms.
        Q_EMIT m_workspaces->refreshVersionChanged();
        QTRY_COMPARE(view.listingsApplied(), 2);
        QCOMPARE(view.sortColumn(), FolderSortColumn::size);
        QCOMPARE(view.sortDirection(), FolderSortDirection::descending);
        // big.txt holds 100 bytes, so descending by size it goes straight after the folder.
        QCOMPARE(names(view.sortedEntries()),
                 (QStringList{"zdir", "big.txt", "file10.txt", "File1.md", "file2.txt"}));
        // The table shows the same order.
        QCOMPARE(view.model()->index(1, FolderTableModel::nameColumn).data().toString(),
                 QStringLiteral("big.txt"));
        // Row 0 is the folder, which has no size, so its size cell shows "--".
        QCOMPARE(view.model()->index(0, FolderTableModel::sizeColumn).data().toString(),
                 QStringLiteral("--"));
    }

    void headerClickSorts()
    {
        const QString path = folder("header");
        touch(path + "/a.txt");
        touch(path + "/b.md");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, 500, 300);
        FolderHeaderView* header = view.header();
        // Beside the title, near the right end of the "Date Modified" section.
        const int x = header->sectionViewportPosition(FolderTableModel::modifiedColumn) +
                      header->sectionSize(FolderTableModel::modifiedColumn) - 6;
        // Ensures the click lands inside the visible header at this 500-px width rather than past
        // its end.
        QVERIFY(x < header->viewport()->width());
        // A real mouse click at mid-height of the header, which has to reach the view's sort
        // selection.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        QCOMPARE(view.sortColumn(), FolderSortColumn::modified);
        // The columns share the narrow pane's width rather than running past it.
        QCOMPARE(view.tableView()->horizontalHeader()->length(), view.tableView()->viewport()->width());
    }

    // A header click on a folder of many entries leaves the sort to a worker: the click's turn shows
    // the new chevron and sorts no row; the rows follow in the new order. A second click before the
    // first sort is done wins, whichever finishes last.
    void largeFolderSortsOffTheWindowsThread()
    {
        const QString path = folder("many");
        // One more file than this threshold would be enough to go over it; 500 more makes the sort
        // long enough to stay unfinished within the click's turn.
        const int count = int(FolderView::entriesSortedInOneTurn) + 500;
        for (int i = 0; i < count; ++i)
            touch(path + QStringLiteral("/file%1.txt").arg(i));
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, 760, 300);
        const QString first = QStringLiteral("file0.txt");
        const QString last = QStringLiteral("file%1.txt").arg(count - 1);
        // Before any click the order is ascending by name, so file0.txt leads.
        QCOMPARE(view.sortedEntries().first().name, first);

        // Name is already sorted ascending, so this asks for descending. The chevron changes at
        // once while the entries and the model's first row keep the old order until the worker's
        // result arrives.
        view.selectSortColumn(FolderSortColumn::name);
        QCOMPARE(view.header()->chevronFor(FolderTableModel::nameColumn), QStringLiteral("chevron.down"));
        QCOMPARE(view.sortedEntries().first().name, first);
        QCOMPARE(view.model()->index(0, FolderTableModel::nameColumn).data().toString(), first);
        // Descending by name puts the file with the largest number first, as the sort is
        // number-aware.
        QTRY_COMPARE(view.sortedEntries().first().name, last);
        QCOMPARE(view.sortedEntries().size(), count);
        QCOMPARE(view.model()->index(0, FolderTableModel::nameColumn).data().toString(), last);

        // Two flips in a row: ascending and then descending are both handed to workers that may
        // finish in either order.
        view.selectSortColumn(FolderSortColumn::name);
        view.selectSortColumn(FolderSortColumn::name);
        QCOMPARE(view.sortDirection(), FolderSortDirection::descending);
        // Waits until no sort job is still running and then delivers their queued results, so the
        // check below sees the final state whichever job finished last.
        QTRY_VERIFY(QThreadPool::globalInstance()->activeThreadCount() == 0);
        QCoreApplication::processEvents();
        // Only the later, descending request may take effect; an ascending result arriving last
        // would put file0.txt first.
        QCOMPARE(view.sortedEntries().first().name, last);
        QCOMPARE(view.header()->chevronFor(FolderTableModel::nameColumn), QStringLiteral("chevron.down"));
    }

    void openEntry()
    {
        const QString path = folder("open");
        touch(path + "/a.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::grid);
        QTRY_COMPARE(view.listingsApplied(), 1);
        const FolderEntry entry = view.sortedEntries().first();

        // With no selection at all, opening an entry must leave both the selection and the active
        // pane as they were.
        m_navigation->setSelection(std::nullopt);
        m_navigation->setActivePane(ActivePane::chat);
        view.openEntry(entry);
        QVERIFY(!m_navigation->selection());
        QCOMPARE(m_navigation->activePane(), ActivePane::chat);

        // Once something in workspace "ws-1" is selected, opening moves the selection to the entry
        // within that same workspace and brings the preview pane forward.
        m_navigation->setSelection(WorkspaceNode{QStringLiteral("ws-1"), QUrl::fromLocalFile(path)});
        view.openEntry(entry);
        QCOMPARE(m_navigation->activePane(), ActivePane::preview);
        QVERIFY(m_navigation->selection());
        QCOMPARE(m_navigation->selection()->workspaceID, QStringLiteral("ws-1"));
        QCOMPARE(m_navigation->selection()->url, entry.url);
    }

    // As many 120-px tiles as fit 12 px apart inside 16 px of padding, the first one inside that
    // padding: a cell ending exactly at the edge used to start a row of its own.
    void gridFitsColumnsInsideItsPadding_data()
    {
        // Each row checks that the grid at `width` puts `columns` cells on its first row.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("one") << 200 << 1;
        QTest::newRow("two") << 300 << 2;
        // 16 + 5 × 120 + 4 × 12 + 16 = 680, so five cells fit with no pixel to spare and must not
        // spill onto a new row.
        QTest::newRow("five, exactly as wide as five cells") << 680 << 5;
        // Six cells would need 16 + 6 × 120 + 5 × 12 + 16 = 812 px, more than 720, so five fit.
        QTest::newRow("five") << 720 << 5;
    }
    void gridFitsColumnsInsideItsPadding()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        const QString path = folder("grid");
        // Twelve files are more than any row here holds, so every row has a second line of cells.
        for (int i = 0; i < 12; ++i)
            touch(path + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::grid);
        showListed(view, width, 600);
        QListView* grid = view.gridView();
        // Cell rectangles stay invalid until the list view has laid out, so the loop waits for the
        // first one.
        QTRY_VERIFY(grid->visualRect(grid->model()->index(0, 0)).isValid());

        QSet<int> rowTops;
        int firstRow = 0;
        const int top = grid->visualRect(grid->model()->index(0, 0)).top();
        // Counts the cells that share the first cell's top edge, and checks that every cell lies
        // within the viewport horizontally.
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            rowTops.insert(cell.top());
            if (cell.top() == top)
                ++firstRow;
            QVERIFY2(grid->viewport()->rect().left() <= cell.left() &&
                         cell.right() <= grid->viewport()->rect().right(),
                     "a cell reaches past the grid's sides");
        }
        QCOMPARE(firstRow, columns);
        const QPoint origin = grid->viewport()->mapTo(&view, QPoint(0, top));
        // The first row starts 16 px below the view's own top edge, which is the top padding.
        QCOMPARE(origin.y(), 16);
        // The 120-px tile is centred in its cell, so its left edge is the cell's left plus half
        // the spare width; that edge must sit at least 16 px in.
        QVERIFY(origin.x() + (grid->visualRect(grid->model()->index(0, 0)).width() - 120) / 2 >= 16);
    }

    void lateThumbnailOnlyReachesItsEntry()
    {
        // A model on its own, with no view, so that dataChanged signals can be counted exactly.
        FolderTableModel model(nullptr);
        auto entry = [](const QString& name, qint64 size) {
            FolderEntry e;
            e.url = QUrl::fromLocalFile("/w/" + name);
            e.name = name;
            e.size = size;
            // A fixed modification time keeps every thumbnail key reproducible from the same name
            // and size.
            e.modified = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
            return e;
        };
        model.setEntries({entry("a.png", 10), entry("b.png", 20)});
        // A key is made from path, size and modification time, so this is the key a.png had at 10
        // bytes.
        const QString oldKeyOfA = ThumbnailCache::keyFor("/w/a.png", 10, *entry("a.png", 10).modified);
        // Re-listed: a.png was saved (new size) and now sits on row 1.
        model.setEntries({entry("b.png", 20), entry("a.png", 11), entry("c.png", 5)});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A result for a.png's old size must be dropped without any signal even though the path is
        // the same.
        model.applyThumbnails({{oldKeyOfA, "/w/a.png", true}});
        QCOMPARE(changed.size(), 0);
        // A path that is not in the model changes nothing either.
        model.applyThumbnails({{ThumbnailCache::keyFor("/w/gone.png", 1, QDateTime()), "/w/gone.png", true}});
        QCOMPARE(changed.size(), 0);
        const QString keyOfB = ThumbnailCache::keyFor("/w/b.png", 20, *entry("b.png", 20).modified);
        model.applyThumbnails({{keyOfB, "/w/b.png", true}});
        QCOMPARE(changed.size(), 1);
        // b.png's fresh key matches row 0, and the range covers only that row.
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 0);

        // One batch: neighbouring rows change as one range, a file that has no thumbnail not at all.
        changed.clear();
        // Keys for the current sizes of a.png and c.png, which sit on rows 1 and 2.
        const QString keyOfA = ThumbnailCache::keyFor("/w/a.png", 11, *entry("a.png", 11).modified);
        const QString keyOfC = ThumbnailCache::keyFor("/w/c.png", 5, *entry("c.png", 5).modified);
        model.applyThumbnails(
            {{keyOfC, "/w/c.png", true}, {keyOfA, "/w/a.png", true}, {keyOfB, "/w/b.png", false}});
        // c.png and a.png are on adjacent rows 2 and 1, so one signal spans rows 1 to 2; b.png,
        // whose result has no image, adds no range.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 2);
    }

    void thumbnails()
    {
        const QString path = folder("thumbs");
        QImage big(1200, 600, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(path + "/wide.png"));
        touch(path + "/notes.txt", "hello");
        // Images up to 240 px at density 2, plus one 120 × 120 tile rendition; the 6 is passed to
        // it unexplained.
        ThumbnailCache cache(240, 2.0, {{QSizeF(120, 120), 6}});
        QSignalSpy ready(&cache, &ThumbnailCache::thumbnailsReady);
        const QFileInfo info(path + "/wide.png");
        const QString key = ThumbnailCache::keyFor(info.filePath(), info.size(), info.lastModified());
        // The first lookup misses and starts the work in the background; a later lookup answers
        // from what the cache stored.
        QVERIFY(!cache.lookup(key, info.filePath(), info.lastModified()));
        QTRY_COMPARE(ready.size(), 1);
        const ThumbnailCache::Thumbnail* made = cache.lookup(key, info.filePath(), info.lastModified());
        QVERIFY(made);
        // 1200 × 600 scaled to fit 240 keeps its 2:1 shape, giving 240 × 120.
        QCOMPARE(made->image.size(), QSize(240, 120));
        // The tile's rendition: fitted into 120 x 120 at twice the density, corners cut away.
        QCOMPARE(made->renditions.size(), 1);
        const QImage tile = made->renditions.first();
        // 240 × 120 device pixels at ratio 2 are 120 × 60 logical, fitting the 120 × 120 tile by
        // width.
        QCOMPARE(tile.size(), QSize(240, 120));
        QCOMPARE(tile.devicePixelRatio(), 2.0);
        // The corner pixel is fully transparent while the centre at (120, 60) keeps the source's
        // red.
        QCOMPARE(qAlpha(tile.pixel(0, 0)), 0);
        QCOMPARE(tile.pixelColor(120, 60), QColor(Qt::red));
        // A text file has no thumbnail, and the answer is kept too.
        const QString textKey = ThumbnailCache::keyFor(path + "/notes.txt", 5, QDateTime());
        QVERIFY(!cache.lookup(textKey, path + "/notes.txt", QDateTime()));
        QTRY_COMPARE(ready.size(), 2);
        // The second batch reports the text file with no image.
        QCOMPARE(ready.last().first().value<QList<ThumbnailCache::Ready>>().first().hasImage, false);
        made = cache.lookup(textKey, path + "/notes.txt", QDateTime());
        // The negative result is stored as well, so this lookup finds a record whose image is null
        // instead of starting another job.
        QVERIFY(made);
        QVERIFY(made->image.isNull());
    }

    // Thumbnails finished together reach the UI thread as one batch.
    void thumbnailsArriveInBatches()
    {
        const QString path = folder("batch");
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // A cache built with only a size, no density and no renditions.
        ThumbnailCache cache(64);
        QSignalSpy ready(&cache, &ThumbnailCache::thumbnailsReady);
        for (int i = 0; i < 12; ++i) {
            const QString file = QStringLiteral("%1/p%2.png").arg(path).arg(i);
            QVERIFY(image.save(file));
            const QFileInfo info(file);
            // Twelve lookups queued back to back, each missing and starting a job.
            cache.lookup(ThumbnailCache::keyFor(file, info.size(), info.lastModified()), file,
                         info.lastModified());
        }
        cache.waitForIdle();
        // By the time waitForIdle returns, exactly one signal holding all twelve results has been
        // emitted.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().first().value<QList<ThumbnailCache::Ready>>().size(), 12);
        // Running the event loop afterwards must not deliver a second, late batch.
        QCoreApplication::processEvents();
        QCOMPARE(ready.size(), 1);
    }

    // A listed file whose read never returns (a mount that stopped answering) holds nothing up: the cache
    // (and the view that owns it) goes at once, leaving its job behind, and what that job makes later
    // reaches nobody, not even a cache made afterwards. A backstop opens the read after a while, so a
    // cache that waits for its job still lets the test end, and fail.
    void thumbnailStuckInAReadHoldsNothingUp()
    {
        // State shared between the test thread, the cache's job and the backstop thread; a shared
        // pointer keeps it alive for a job the cache leaves behind. `entered` is atomic because
        // the test thread polls it with no lock held.
        struct Gate
        {
            std::mutex lock;
            std::condition_variable changed;
            bool open = false;
            std::atomic_bool entered = false;
        };
        const auto gate = std::make_shared<Gate>();
        // Stands in for the image maker: it blocks until the gate opens, then gives a red image
        // for late.png and blue for anything else, so an image from the abandoned job can be told
        // apart.
        const auto stalling = [gate](const QString& path, qint64, int) {
            gate->entered = true;
            std::unique_lock locker(gate->lock);
            gate->changed.wait(locker, [&] { return gate->open; });
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(path.endsWith("late.png") ? Qt::red : Qt::blue);
            return image;
        };
        // Sets the flag under the lock and then wakes every waiter, so neither the job nor the
        // backstop misses the change.
        const auto openGate = [gate] {
            {
                std::lock_guard locker(gate->lock);
                gate->open = true;
            }
            gate->changed.notify_all();
        };
        auto* stuck = new ThumbnailCache(64);
        stuck->setMaker(stalling);
        QVERIFY(!stuck->lookup(ThumbnailCache::keyFor("/stalled/late.png", 1, QDateTime()),
                               "/stalled/late.png", QDateTime()));
        // The job is now known to be blocked inside the maker before the cache is deleted.
        QTRY_VERIFY(gate->entered);
        // Opens the gate after 20 seconds if nothing else has, so a destructor that waits for the
        // job still returns and the test fails instead of hanging.
        std::thread backstop([gate, openGate] {
            std::unique_lock locker(gate->lock);
            if (!gate->changed.wait_for(locker, std::chrono::seconds(20), [&] { return gate->open; })) {
                locker.unlock();
                openGate();
            }
        });
        // Only after this returns does the test look at the gate; if it is already open, the
        // delete had to wait for the backstop.
        delete stuck;
        bool openedFirst = false;
        {
            std::lock_guard locker(gate->lock);
            openedFirst = gate->open;
        }
        // Frees the abandoned job and the backstop, which must both finish before the test moves
        // on.
        openGate();
        backstop.join();
        QVERIFY2(!openedFirst, "the cache waited for a job stuck in a read");

        // A fresh cache using the same maker; the gate is open now, so its own job returns at
        // once.
        ThumbnailCache next(64);
        next.setMaker(stalling);
        QSignalSpy ready(&next, &ThumbnailCache::thumbnailsReady);
        const QString key = ThumbnailCache::keyFor("/w/next.png", 1, QDateTime());
        next.lookup(key, "/w/next.png", QDateTime());
        next.waitForIdle();
        QCoreApplication::processEvents();
        // One batch holding one result with this cache's own key; the late.png image made by the
        // abandoned job must not appear in it.
        QCOMPARE(ready.size(), 1);
        const auto delivered = ready.first().first().value<QList<ThumbnailCache::Ready>>();
        QCOMPARE(delivered.size(), 1);
        QCOMPARE(delivered.first().key, key);
        // Blue confirms that the stored image came from this cache's job for next.png, not from
        // the red late.png one.
        QCOMPARE(next.lookup(key, "/w/next.png", QDateTime())->image.pixelColor(0, 0), QColor(Qt::blue));
    }

    void sharedThumbnailCache()
    {
        const QString file = folder("shared") + "/photo.png";
        QImage pixel(4, 4, QImage::Format_RGB32);
        pixel.fill(Qt::blue);
        QVERIFY(pixel.save(file));
        const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
        // Shared desktop thumbnails are named by the MD5 of the file's encoded URI, in hex, with a
        // ".png" suffix.
        const QByteArray md5 =
            QCryptographicHash::hash(QUrl::fromLocalFile(file).toEncoded(), QCryptographicHash::Md5).toHex();
        // The "normal" folder under the user's generic cache location, where fromSharedCache is
        // expected to look.
        const QString thumbDir =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/thumbnails/normal";
        QDir().mkpath(thumbDir);
        QImage thumb(128, 64, QImage::Format_RGB32);
        thumb.fill(Qt::yellow);
        QImageWriter writer(thumbDir + "/" + QString::fromLatin1(md5) + ".png", "png");
        // The modification time in whole seconds since the epoch, stored as PNG text; it is what
        // the cache compares against.
        thumb.setText("Thumb::MTime", QString::number(mtime));
        QVERIFY(writer.write(thumb));
        // A 128 × 64 thumbnail comes back at its stored size, not scaled.
        QCOMPARE(ThumbnailCache::fromSharedCache(file, mtime).size(), QSize(128, 64));
        // Made for another version of the file: stale.
        QVERIFY(ThumbnailCache::fromSharedCache(file, mtime + 60).isNull());
    }

    // The desktop's description of the type, from the name alone (a pipe is never opened), else our
    // own kind text.
    void kindColumnTakesTheDesktopsDescription_data()
    {
        QTest::addColumn<QString>("name");
        // Each row makes one item in its own folder; the expected kind is either the MIME type's
        // description or, where `type` is empty, the kind text written in `ownKind`.
        QTest::addColumn<QString>("type"); // empty: our own kind text
        QTest::addColumn<QString>("ownKind");
        QTest::newRow("text") << "notes.txt"
                              << "text/plain"
                              << "";
        QTest::newRow("upper-case extension") << "Photo.PNG"
                                              << "image/png"
                                              << "";
        // A pipe is made with mkfifo, so reading it would block; its ".txt" name alone has to give
        // "text/plain".
        QTest::newRow("a pipe with a known extension") << "pipe.txt"
                                                       << "text/plain"
                                                       << "";
        QTest::newRow("a pipe without one") << "pipe"
                                            << ""
                                            << "Document";
        QTest::newRow("unknown extension") << "data.zzq"
                                           << ""
                                           << "ZZQ Document";
        // A folder whose name ends in ".txt" still has to be listed as a folder.
        QTest::newRow("folder") << "dir.txt"
                                << ""
                                << "Folder";
    }
    void kindColumnTakesTheDesktopsDescription()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, ownKind);
        // The data tag, with spaces turned into dashes, names a separate folder per row, so each
        // listing holds exactly the one item.
        const QString path =
            folder(QStringLiteral("kinds-") + QString(QTest::currentDataTag()).replace(' ', '-'));
        const QString item = path + "/" + name;
        if (name.startsWith("pipe"))
            QVERIFY(::mkfifo(QFile::encodeName(item).constData(), 0600) == 0);
        else if (name.startsWith("dir"))
            QVERIFY(QDir().mkpath(item));
        else
            touch(item);
        const QList<FolderEntry> entries = FolderListing::list(path);
        QCOMPARE(entries.size(), 1);
        if (type.isEmpty()) {
            QCOMPARE(entries.first().kind, ownKind);
            return;
        }
        // The description is taken from the same MIME database the listing uses, with its first
        // letter raised to upper case to match.
        QString comment = QMimeDatabase().mimeTypeForName(type).comment();
        // Some systems carry no descriptions at all, and then there is nothing to compare with.
        if (comment.isEmpty())
            QSKIP("the MIME database describes no types here");
        comment[0] = comment.at(0).toUpper();
        QCOMPARE(entries.first().kind, comment);
    }

    // Every row ends in its 1-pixel separator, the last one too.
    void rowsEndInSeparators()
    {
        const QString path = folder("separators");
        touch(path + "/a.txt");
        touch(path + "/b.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, 760, 300);
        QTableView* table = view.tableView();
        // Row heights reach the delegate's pitch only after layout, so the test waits for that
        // before grabbing pixels.
        QTRY_COMPARE(table->rowHeight(1), FolderItemDelegate::rowPitch);
        const QImage image = table->viewport()->grab().toImage();
        const int x = table->viewport()->width() / 2;
        // Two pixels down from the top of the first row, at mid-width, serves as the plain
        // background colour.
        const QRgb plain = image.pixel(x, 2);
        for (int row = 0; row < 2; ++row) {
            // A row's last pixel line sits at (row + 1) × pitch − 1; it must differ from the
            // background while the line above it matches.
            const int bottom = (row + 1) * FolderItemDelegate::rowPitch - 1;
            QVERIFY2(image.pixel(x, bottom) != plain, qPrintable(QStringLiteral("row %1").arg(row)));
            QCOMPARE(image.pixel(x, bottom - 1), plain);
        }
        // Two pixels below where the second row ends the background shows, so no separator appears
        // beyond the last row.
        QCOMPARE(image.pixel(x, 2 * FolderItemDelegate::rowPitch + 2), plain);
    }

    // A table wider than the pane shows its sideways scroller without being hovered, and Shift with
    // the wheel scrolls it sideways.
    void narrowTableScrollsSideways()
    {
        const QString path = folder("sideways");
        touch(path + "/a.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        // At 300 px the table cannot fit its columns, so it must scroll sideways.
        showListed(view, 300, 300);
        QTableView* table = view.tableView();
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        ThinScroller* sideways = nullptr;
        // Of the table's thin scrollers, the horizontal one is the sideways bar.
        for (ThinScroller* s : table->findChildren<ThinScroller*>()) {
            if (s->orientation() == Qt::Horizontal)
                sideways = s;
        }
        QVERIFY(sideways);
        QTRY_VERIFY(sideways->isRevealed());

        const QPointF at(100, 10);
        // A plain downward wheel step of 120 held with Shift.
        QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ShiftModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(table->viewport(), &wheel);
        // The step is taken sideways while the vertical position stays at 0.
        QVERIFY(table->horizontalScrollBar()->value() > 0);
        QCOMPARE(table->verticalScrollBar()->value(), 0);

        view.resize(900, 300);
        // At 900 px the columns fit, so the sideways range drops to 0 and the scroller hides
        // again.
        QTRY_COMPARE(table->horizontalScrollBar()->maximum(), 0);
        QVERIFY(!sideways->isRevealed());
    }

    void columnWidthsFitTheWidth_data()
    {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("nameNeeds");
        QTest::addColumn<int>("kindNeeds");
        QTest::addColumn<QList<int>>("widths");
        // 500 + 174 + 82 + 144 = 900, the name taking whatever the other three leave.
        QTest::newRow("wide: the name takes the rest") << 900 << 300 << 130 << QList<int>{500, 174, 82, 144};
        // 160 + 174 + 82 + 144 = 560; below this the others start to give up width.
        QTest::newRow("just wide enough for all") << 560 << 0 << 0 << QList<int>{160, 174, 82, 144};
        // The name gets what it needs from the date first, then the size, then the kind down to its values.
        QTest::newRow("the default preview pane, short names")
            << 520 << 0 << 0 << QList<int>{160, 134, 82, 144};
        // 200 + 96 + 80 + 144 = 520: the date has given 78 px and the size 2 so that the name
        // reaches 200.
        QTest::newRow("the default preview pane, a 200-px name")
            << 520 << 200 << 130 << QList<int>{200, 96, 80, 144};
        // 238 + 96 + 56 + 130 = 520: the kind has come down to its 130-px values, and what it gave
        // goes to the name.
        QTest::newRow("the default preview pane, long names")
            << 520 << 300 << 130 << QList<int>{238, 96, 56, 130};
        // Below the name's minimum the kind gives the rest.
        QTest::newRow("narrow: the kind gives last") << 400 << 300 << 130 << QList<int>{160, 96, 56, 88};
        // 160 + 96 + 56 + 64 = 376 is the least the four columns can take together.
        QTest::newRow("every column at its least") << 376 << 0 << 0 << QList<int>{160, 96, 56, 64};
        // Below 376 the widths stay at their least and the table scrolls instead.
        QTest::newRow("narrower than that: scrolls") << 200 << 300 << 130 << QList<int>{160, 96, 56, 64};
        // A kind whose values need more than its default grows to them; the name gives first.
        QTest::newRow("a long kind") << 900 << 300 << 190 << QList<int>{454, 174, 82, 190};
        // 178 + 96 + 56 + 190 = 520: the kind keeps its 190 px, so the name ends up short of the
        // 238 it gets when the kind needs 130.
        QTest::newRow("a long kind, default pane") << 520 << 300 << 190 << QList<int>{178, 96, 56, 190};
    }
    // The size keeps the room its values need, as the kind does, unless the name is below its minimum.
    void columnWidthsKeepTheSizes_data()
    {
        // The same needs for every row: a 300-px name, a 130-px kind and a 74-px size.
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("widths");
        // 220 + 96 + 74 + 130 = 520: the size keeps its 74 px and the name takes 18 px less than
        // the 238 it gets without it.
        QTest::newRow("the default preview pane, long names") << 520 << QList<int>{220, 96, 74, 130};
        QTest::newRow("narrow: the size gives below the name's minimum")
            << 400 << QList<int>{160, 96, 56, 88};
    }
    void columnWidthsKeepTheSizes()
    {
        QFETCH(int, available);
        QFETCH(QList<int>, widths);
        // Each field is the width one column's values need, as fit compares them.
        FolderTableColumns::Content content;
        content.name = 300;
        content.kind = 130;
        content.size = 74;
        const FolderTableColumns::Widths fitted =
            FolderTableColumns::fit(available, FolderTableColumns::defaults, content);
        QCOMPARE(QList<int>(fitted.begin(), fitted.end()), widths);
    }
    void columnWidthsFitTheWidth()
    {
        QFETCH(int, available);
        QFETCH(int, nameNeeds);
        QFETCH(int, kindNeeds);
        QFETCH(QList<int>, widths);
        const FolderTableColumns::Widths fitted =
            FolderTableColumns::fit(available, FolderTableColumns::defaults, {nameNeeds, kindNeeds});
        QCOMPARE(QList<int>(fitted.begin(), fitted.end()), widths);
    }

    // At the default window a long name is what gives the table its width: it is the widest column,
    // and the date's, kind's and size's values are shown whole.
    void tableColumns_giveTheNameRoomAndFitTheKinds()
    {
        const QString path = folder("names");
        touch(path + "/a-file-with-a-rather-long-name-that-cannot-fit-anywhere.txt");
        touch(path + "/notes.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, 520, 300);
        const FolderHeaderView* header = view.header();
        // The long name has to win over each of the other three columns, not only over their
        // total.
        for (const int column : {int(FolderTableModel::modifiedColumn), int(FolderTableModel::sizeColumn),
                                 int(FolderTableModel::kindColumn)})
            QVERIFY(header->sectionSize(FolderTableModel::nameColumn) > header->sectionSize(column));
        const QAbstractItemModel* model = view.tableView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (const int column : {int(FolderTableModel::modifiedColumn), int(FolderTableModel::kindColumn),
                                     int(FolderTableModel::sizeColumn)}) {
                const QString text = model->index(row, column).data().toString();
                // tableCellWidth gives the width a cell's text needs, so every date, kind and size
                // has to be shown whole.
                QVERIFY2(header->sectionSize(column) >= FolderItemDelegate::tableCellWidth(column, text),
                         qPrintable(text));
            }
        }
    }

    void tableColumnsShareThePanesWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("the default window's preview pane") << 520;
        QTest::newRow("wider") << 900;
        QTest::newRow("narrower") << 420;
    }
    // Every column shows whole in the pane: the name takes what the others leave; a narrow pane
    // narrows the others rather than cutting the last one off.
    void tableColumnsShareThePanesWidth()
    {
        QFETCH(int, width);
        const QString path = folder("share");
        // A name long enough to take any width that is left over.
        touch(path + "/a-file-with-a-rather-long-name-that-cannot-fit.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, width, 300);
        QTableView* table = view.tableView();
        const FolderHeaderView* header = view.header();
        int total = 0;
        for (int column = 0; column < 4; ++column) {
            // No column goes below its minimum, and together the columns fill the viewport
            // exactly, with no sideways scrolling.
            QVERIFY(header->sectionSize(column) >= FolderTableColumns::minimums[column]);
            total += header->sectionSize(column);
        }
        QCOMPARE(total, table->viewport()->width());
        QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
        // From 560 px, the sum of the widths in the "just wide enough for all" row, the kind and
        // date columns stay at their defaults.
        if (width >= 560) {
            QCOMPARE(header->sectionSize(FolderTableModel::kindColumn), FolderTableColumns::defaults[2]);
            QCOMPARE(header->sectionSize(FolderTableModel::modifiedColumn), FolderTableColumns::defaults[0]);
        }
    }

    // Dragging a divider moves it with the pointer: the column on its right gives the width, and the
    // columns still fill the pane; the new widths hold when the pane is resized.
    void draggingADividerResizesTheColumns_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("by");
        // Each row drags the right edge of `section` by `by` px; the column after it absorbs the
        // change.
        QTest::newRow("name wider") << int(FolderTableModel::nameColumn) << 40;
        QTest::newRow("date narrower") << int(FolderTableModel::modifiedColumn) << -30;
        QTest::newRow("size wider") << int(FolderTableModel::sizeColumn) << 25;
    }
    void draggingADividerResizesTheColumns()
    {
        QFETCH(int, section);
        QFETCH(int, by);
        const QString path = folder("drag");
        touch(path + "/a.txt");
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        view.resize(760, 300);
        view.show();
        // Waits until the window is actually exposed, then for the listing, before the header's
        // sections are measured.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE(view.listingsApplied(), 1);
        FolderHeaderView* header = view.header();
        QList<int> before;
        for (int column = 0; column < 4; ++column)
            before << header->sectionSize(column);

        QWidget* bar = header->viewport();
        // The last pixel of the section, where its divider is grabbed.
        const int edge = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
        const QPoint from(edge, bar->height() / 2);
        const QPoint to = from + QPoint(by, 0);
        // Press, move and release are sent straight to the header's viewport, so the drag needs no
        // real pointer.
        QMouseEvent press(QEvent::MouseButtonPress, from, bar->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, to, bar->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, bar->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &release);

        // The dragged section changed by exactly `by` and its right-hand neighbour by −`by`; the
        // total is unchanged.
        QCOMPARE(header->sectionSize(section), before.at(section) + by);
        QCOMPARE(header->sectionSize(section + 1), before.at(section + 1) - by);
        for (int column = 0; column < 4; ++column) {
            if (column != section && column != section + 1)
                QCOMPARE(header->sectionSize(column), before.at(column));
        }
        // A wider pane gives its width to the name; the dragged columns keep theirs.
        view.resize(900, 300);
        // After the resize the four sections together again fill the viewport exactly.
        QTRY_COMPARE(header->sectionSize(FolderTableModel::kindColumn) +
                         header->sectionSize(FolderTableModel::sizeColumn) +
                         header->sectionSize(FolderTableModel::modifiedColumn) +
                         header->sectionSize(FolderTableModel::nameColumn),
                     view.tableView()->viewport()->width());
        // A wider pane gives its extra width to the name, so the check is skipped for the row that
        // dragged the name.
        if (section != FolderTableModel::nameColumn)
            QCOMPARE(header->sectionSize(section), before.at(section) + by);
    }

    // Scrolled to its end, a table that also scrolls sideways shows its last row above the sideways
    // scroller, not under it.
    void sidewaysScrollerLeavesTheLastRowUncovered()
    {
        const QString path = folder("last-row");
        // Forty rows are more than 300 px holds, so the table scrolls both ways.
        for (int i = 0; i < 40; ++i)
            touch(path + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        FolderView view(QUrl::fromLocalFile(path), stores(), FolderView::Layout::list);
        showListed(view, 300, 300);
        QTableView* table = view.tableView();
        QTRY_VERIFY(table->horizontalScrollBar()->maximum() > 0);
        ThinScroller* sideways = nullptr;
        for (ThinScroller* s : table->findChildren<ThinScroller*>()) {
            if (s->orientation() == Qt::Horizontal)
                sideways = s;
        }
        QVERIFY(sideways && sideways->isRevealed());
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        // The visual rect of the last row, in viewport coordinates, once the table is scrolled to
        // the bottom.
        const QRect last = table->visualRect(table->model()->index(39, 0));
        // The scroller's geometry is in the table's coordinates, so the viewport's top is
        // subtracted to compare the two in the same space.
        const int scrollerTop = sideways->geometry().top() - table->viewport()->geometry().top();
        QVERIFY2(
            last.bottom() < scrollerTop,
            qPrintable(QStringLiteral("row ends at %1, scroller at %2").arg(last.bottom()).arg(scrollerTop)));
    }

    // While a pane divider is dragged the grid keeps its cells and the table its columns; when the
    // drag ends both fit the final width.
    void keepsItsLayoutWhileAPaneIsResized()
    {
        const QString path = folder("resizing");
        for (int i = 0; i < 12; ++i)
            touch(path + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
        // Shared by each view made below; setting it marks a pane resize as in progress.
        ViewFlag resizing;
        // Both layouts have a grid view and a table, so each pass checks whichever one is showing.
        for (const auto mode : {FolderView::Layout::grid, FolderView::Layout::list}) {
            FolderView view(QUrl::fromLocalFile(path), stores(), mode, &resizing);
            showListed(view, 300, 600);
            QListView* grid = view.gridView();
            const QModelIndex third = grid->model()->index(2, 0);
            if (mode == FolderView::Layout::grid)
                QTRY_VERIFY(grid->visualRect(third).isValid());
            const QSize cells = grid->gridSize();
            const QRect thirdCell = grid->visualRect(third);
            const int nameColumn = view.header()->sectionSize(FolderTableModel::nameColumn);

            resizing.setValue(true);
            view.resize(900, 600);
            // Delivers the posted resize work, so any relayout it would trigger has run before the
            // checks.
            QCoreApplication::sendPostedEvents();
            // While the flag is set the grid's resize mode is Fixed, so the cells keep their
            // earlier positions.
            QCOMPARE(grid->resizeMode(), QListView::Fixed);
            if (mode == FolderView::Layout::grid) {
                QCOMPARE(grid->gridSize(), cells);
                QCOMPARE(grid->visualRect(third), thirdCell);
            } else {
                QCOMPARE(view.header()->sectionSize(FolderTableModel::nameColumn), nameColumn);
            }

            // Clearing the flag lets both layouts refit to 900 px.
            resizing.setValue(false);
            if (mode == FolderView::Layout::grid) {
                // Two columns before, six now: the third cell moves up to the first row.
                QTRY_COMPARE(grid->visualRect(third).top(),
                             grid->visualRect(grid->model()->index(0, 0)).top());
                // The third cell was on the second row at 300 px, where two columns fit, so it has
                // to move up.
                QVERIFY(grid->visualRect(third).top() < thirdCell.top());
            } else {
                QVERIFY(view.header()->sectionSize(FolderTableModel::nameColumn) > nameColumn);
            }
        }
    }
};

// Builds the QApplication and runs every private slot in order, initTestCase first, each
// data-driven test once per row.
QTEST_MAIN(TestFolderView)
#include "tst_folderview.moc"
