/*
 * Tests how folder listing entries are sorted and described: the order under each column and
 * direction, with folders kept ahead of files, and the kind text, symbol name, size text and date
 * text shown for an entry. The helpers below build file and folder entries under "/w/" the way a
 * listing would, with kind text taken from the URL. Every check passes an explicit locale, so
 * collation and formatting do not depend on the machine running the tests. One slot builds a large
 * mixed listing and checks that the whole-listing sort and the pairwise comparison agree.
 */
#include "files/FolderEntry.h"
#include "files/FolderEntrySort.h"

#include <QTest>

#include <algorithm>

// These declarations let QTest data columns and QFETCH carry optional sizes, entries and the two
// sort enums.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(FolderEntry)
Q_DECLARE_METATYPE(FolderSortColumn)
Q_DECLARE_METATYPE(FolderSortDirection)

namespace {

// Size and date default to absent. The kind comes from the extension, so a file named "c" gets the
// plain "Document" kind.
FolderEntry file(const QString& name, std::optional<qint64> size = std::nullopt,
                 std::optional<QDateTime> modified = std::nullopt)
{
    FolderEntry e;
    e.url = QUrl::fromLocalFile(QStringLiteral("/w/") + name);
    e.name = name;
    e.size = size;
    e.modified = modified;
    e.kind = FolderEntry::kindText(e.url, false);
    return e;
}

// A folder has no size or date, so the size and date columns cannot tell two folders apart; the
// expected rows show them still ordered by name.
FolderEntry folder(const QString& name)
{
    FolderEntry e;
    e.url = QUrl::fromLocalFile(QStringLiteral("/w/") + name);
    e.name = name;
    e.isDirectory = true;
    e.kind = FolderEntry::kindText(e.url, true);
    return e;
}

// Only the day varies, at a fixed 10:00 UTC in March, so date ordering is exact; d must be a valid
// March day.
QDateTime day(int d)
{
    return QDateTime(QDate(2026, 3, d), QTime(10, 0), Qt::UTC);
}

// Comparing name lists keeps QCOMPARE failures readable.
QStringList names(const QList<FolderEntry>& entries)
{
    QStringList out;
    for (const FolderEntry& e : entries)
        out << e.name;
    return out;
}

} // namespace

class TestFolderEntry : public QObject
{
    Q_OBJECT

private slots:
    void sort_data()
    {
        QTest::addColumn<QList<FolderEntry>>("entries");
        QTest::addColumn<FolderSortColumn>("column");
        QTest::addColumn<FolderSortDirection>("direction");
        QTest::addColumn<QStringList>("expected");

        // Two folders and three files; "c" has no size, date or extension. Folders always lead,
        // and their name order only flips under the name column: under size, date or kind they
        // stay "alpha", "zeta" in both directions. Kind ascending puts "c" first because
        // "Document" sorts before "MD Document" and "TXT Document".
        const QList<FolderEntry> mixed = {file("b.txt", 10, day(2)), folder("zeta"), file("A.md", 30, day(1)),
                                          folder("alpha"), file("c", std::nullopt, std::nullopt)};
        const auto asc = FolderSortDirection::ascending;
        const auto desc = FolderSortDirection::descending;
        // "A.md" sorts before "b.txt", so names are not compared by case.
        QTest::newRow("name ascending, folders first")
            << mixed << FolderSortColumn::name << asc << QStringList{"alpha", "zeta", "A.md", "b.txt", "c"};
        QTest::newRow("name descending, folders still first")
            << mixed << FolderSortColumn::name << desc << QStringList{"zeta", "alpha", "c", "b.txt", "A.md"};
        // Sizes 10 for "b.txt" and 30 for "A.md" order those two; the entry with no size goes last
        // here and first when descending.
        QTest::newRow("size ascending, absent last")
            << mixed << FolderSortColumn::size << asc << QStringList{"alpha", "zeta", "b.txt", "A.md", "c"};
        QTest::newRow("size descending, absent first")
            << mixed << FolderSortColumn::size << desc << QStringList{"alpha", "zeta", "c", "A.md", "b.txt"};
        QTest::newRow("modified ascending, absent last")
            << mixed << FolderSortColumn::modified << asc
            << QStringList{"alpha", "zeta", "A.md", "b.txt", "c"};
        QTest::newRow("modified descending, absent first")
            << mixed << FolderSortColumn::modified << desc
            << QStringList{"alpha", "zeta", "c", "b.txt", "A.md"};
        QTest::newRow("kind ascending")
            << mixed << FolderSortColumn::kind << asc << QStringList{"alpha", "zeta", "c", "A.md", "b.txt"};
        QTest::newRow("kind descending")
            << mixed << FolderSortColumn::kind << desc << QStringList{"alpha", "zeta", "b.txt", "A.md", "c"};
        // Digits compare by value and case is ignored: 1, 2, 10.
        QTest::newRow("numbers inside names by value")
            << QList<FolderEntry>{file("file10"), file("File2"), file("file1")} << FolderSortColumn::name
            << asc << QStringList{"file1", "File2", "file10"};
        // "a" and "b" tie at size 5 and stay in name-ascending order even though the direction is
        // descending; "c" at 9 leads.
        QTest::newRow("equal sizes fall back to name ascending in descending order")
            << QList<FolderEntry>{file("b", 5), file("a", 5), file("c", 9)} << FolderSortColumn::size << desc
            << QStringList{"c", "a", "b"};
        QTest::newRow("equal dates fall back to name ascending")
            << QList<FolderEntry>{file("y", 1, day(3)), file("x", 1, day(3))} << FolderSortColumn::modified
            << desc << QStringList{"x", "y"};
        // All three names collate as equal, and descending does not reverse them, so ties keep the
        // order they were listed in.
        QTest::newRow("names equal to the collator keep listing order")
            << QList<FolderEntry>{file("Readme"), file("README"), file("readme")} << FolderSortColumn::name
            << desc << QStringList{"Readme", "README", "readme"};
    }

    void sort()
    {
        QFETCH(QList<FolderEntry>, entries);
        QFETCH(FolderSortColumn, column);
        QFETCH(FolderSortDirection, direction);
        QFETCH(QStringList, expected);
        // A fixed US English locale makes the expected lists hold on any machine.
        const FolderEntrySort order(column, direction, QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(names(order.sorted(entries)), expected);
        // A strict weak order: no entry goes before itself.
        for (const FolderEntry& e : entries)
            QVERIFY(!order.compareEntries(e, e));
    }

    // The sort of a whole listing (which works from collation keys) gives exactly the order of the
    // entry comparison, under every column and direction.
    void sortedMatchesTheComparison()
    {
        // The listing is built deterministically: every 11th entry is a folder, every 7th file has
        // no size, every 5th file has no date. Names mix case, accents, digits, empty and double
        // extensions, and some names repeat.
        QList<FolderEntry> entries;
        const QStringList stems = {"file",     "File", "report", "Report final",
                                   "ä-umlaut", "zeta", "Éclair", "a"};
        const QStringList extensions = {"txt", "md", "PNG", "json", "", "tar.gz"};
        for (int i = 0; i < 240; ++i) {
            const QString stem = stems.at(i % stems.size());
            const QString ext = extensions.at((i / 3) % extensions.size());
            // For example, i = 1 gives stem "File", extension "txt" and number 37 % 23 = 14, so
            // the name is "File14.txt".
            const QString name =
                stem + QString::number((i * 37) % 23) + (ext.isEmpty() ? QString() : "." + ext);
            if (i % 11 == 0) {
                entries << folder(name);
                continue;
            }
            const std::optional<qint64> size =
                i % 7 == 0 ? std::nullopt : std::optional<qint64>((i * 53) % 17);
            const std::optional<QDateTime> modified =
                i % 5 == 0 ? std::nullopt : std::optional<QDateTime>(day(1 + (i * 13) % 9));
            entries << file(name, size, modified);
        }
        // With a German locale, the umlaut and accented stems collate by that locale's rules.
        const QLocale locale(QLocale::German, QLocale::Germany);
        for (const auto column : {FolderSortColumn::name, FolderSortColumn::modified, FolderSortColumn::size,
                                  FolderSortColumn::kind}) {
            for (const auto direction : {FolderSortDirection::ascending, FolderSortDirection::descending}) {
                const FolderEntrySort order(column, direction, locale);
                QList<FolderEntry> expected = entries;
                // A stable sort keeps entries that the comparison treats as equal in listing
                // order, so sorted() must do the same for the name lists to match.
                std::stable_sort(
                    expected.begin(), expected.end(),
                    [&](const FolderEntry& a, const FolderEntry& b) { return order.compareEntries(a, b); });
                QCOMPARE(names(order.sorted(entries)), names(expected));
            }
        }
    }

    void kindAndSymbol_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDirectory");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("symbol");
        // The kind is the last extension in upper case followed by " Document", or "Folder" for
        // any directory. A dot inside a folder's name or at the start of a file's name does not
        // make an extension.
        QTest::newRow("folder") << "/w/src" << true << "Folder"
                                << "folder";
        QTest::newRow("folder with a dot") << "/w/v1.2" << true << "Folder"
                                           << "folder";
        QTest::newRow("md") << "/w/notes.md" << false << "MD Document"
                            << "doc.text";
        QTest::newRow("TXT upper case") << "/w/READ.TXT" << false << "TXT Document"
                                        << "doc.text";
        QTest::newRow("json") << "/w/a.json" << false << "JSON Document"
                              << "curlybraces";
        QTest::newRow("wav") << "/w/a.wav" << false << "WAV Document"
                             << "waveform";
        QTest::newRow("M4A upper case") << "/w/a.M4A" << false << "M4A Document"
                                        << "waveform";
        QTest::newRow("JPEG upper case") << "/w/IMG.JPEG" << false << "JPEG Document"
                                         << "photo";
        QTest::newRow("heic") << "/w/a.heic" << false << "HEIC Document"
                              << "photo";
        QTest::newRow("mov") << "/w/a.MOV" << false << "MOV Document"
                             << "film";
        QTest::newRow("pdf") << "/w/a.pdf" << false << "PDF Document"
                             << "doc.richtext";
        QTest::newRow("webm") << "/w/a.webm" << false << "WEBM Document"
                              << "film";
        QTest::newRow("ogg") << "/w/a.ogg" << false << "OGG Document"
                             << "waveform";
        QTest::newRow("svg") << "/w/a.SVG" << false << "SVG Document"
                             << "photo";
        QTest::newRow("yaml") << "/w/a.yaml" << false << "YAML Document"
                              << "curlybraces";
        // A file with no extension gets the plain "Document" kind and the "doc" symbol.
        QTest::newRow("no extension") << "/w/Makefile" << false << "Document"
                                      << "doc";
        QTest::newRow("dot-file has no extension") << "/w/.bashrc" << false << "Document"
                                                   << "doc";
        // Only "gz" counts, and an extension with no symbol group falls back to "doc".
        QTest::newRow("last extension counts") << "/w/a.tar.gz" << false << "GZ Document"
                                               << "doc";
    }

    void kindAndSymbol()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDirectory);
        QFETCH(QString, kind);
        QFETCH(QString, symbol);
        // The paths go through QUrl::fromLocalFile, so these tests read file names from URLs the
        // same way the listing entries do.
        const QUrl url = QUrl::fromLocalFile(path);
        QCOMPARE(FolderEntry::kindText(url, isDirectory), kind);
        QCOMPARE(FolderEntry::symbolName(url, isDirectory), symbol);
    }

    void sizeText_data()
    {
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<QString>("expected");
        // Absent gives "--" and zero gets its own wording; larger sizes use 1000-based units: 1500
        // gives "1.5 kB", and 2,000,000 gives "2.0 MB", keeping one decimal place.
        QTest::newRow("absent") << std::optional<qint64>() << "--";
        QTest::newRow("zero") << std::optional<qint64>(0) << "Zero bytes";
        QTest::newRow("bytes") << std::optional<qint64>(512) << "512 bytes";
        QTest::newRow("decimal kilobytes") << std::optional<qint64>(1500) << "1.5 kB";
        QTest::newRow("decimal megabytes") << std::optional<qint64>(2'000'000) << "2.0 MB";
    }

    void sizeText()
    {
        QFETCH(std::optional<qint64>, size);
        QFETCH(QString, expected);
        QCOMPARE(FolderEntry::sizeText(size, QLocale(QLocale::English, QLocale::UnitedStates)), expected);
    }

    void modifiedText()
    {
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        // A missing date shows the same "--" as a missing size.
        QCOMPARE(FolderEntry::modifiedText(std::nullopt, us), QStringLiteral("--"));
        // The time has no zone, and 14:05 appears in US English as "2:05" with "PM".
        const QDateTime when(QDate(2026, 3, 7), QTime(14, 5));
        const QString text = FolderEntry::modifiedText(when, us);
        QVERIFY2(text.startsWith(QStringLiteral("Mar 7, 2026")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2:05")) && text.contains(QStringLiteral("PM")),
                 qPrintable(text));
        // Hour and minute, even where the locale's short time has seconds.
        const QString c = FolderEntry::modifiedText(when, QLocale::c());
        // The C locale writes a 24-hour time; the check that "14:05:" is absent confirms that
        // seconds are dropped.
        QVERIFY2(c.startsWith(QStringLiteral("Mar 7, 2026 14:05")) && !c.contains(QStringLiteral("14:05:")),
                 qPrintable(c));
    }
};

// The tests need no GUI application object.
QTEST_GUILESS_MAIN(TestFolderEntry)
#include "tst_folderentry.moc"
