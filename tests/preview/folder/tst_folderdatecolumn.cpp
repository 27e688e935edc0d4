// The folder table's "Date Modified" column: every date shows whole where the columns can share the
// width so, and a date that cannot drops its year first, never its middle, where a cut date reads as
// another ("Dec 16, …26 15:32").
#include "files/FolderEntry.h"
#include "platform/AppSettings.h"
#include "preview/folder/FolderHeaderView.h"
#include "preview/folder/FolderItemDelegate.h"
#include "preview/folder/FolderTableColumns.h"
#include "preview/folder/FolderTableModel.h"
#include "preview/folder/FolderView.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// Each test checks one rule of the date column in isolation: the column-width fit, the delegate's
// shortening of one date, and a real folder view at the default pane width.
class TestFolderDateColumn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columns_keepTheDateWholeBeforeTheKind_data();
    void columns_keepTheDateWholeBeforeTheKind();
    void dateThatFits_dropsTheYearBeforeCutting_data();
    void dateThatFits_dropsTheYearBeforeCutting();
    void defaultPane_showsEveryDateWhole();
};

void TestFolderDateColumn::columns_keepTheDateWholeBeforeTheKind_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("widths");
    // The values need: names 300, dates 130, sizes 74, kinds 130.
    QTest::newRow("wide: every column as wanted") << 900 << QList<int>{500, 174, 82, 144};
    QTest::newRow("the default preview pane: each narrow column down to its values")
        << 520 << QList<int>{186, 130, 74, 130};
    // Of the 400, the 24 beyond the 376 least all go to the date (96 to 120), while the size and
    // the kind stay at their least.
    QTest::newRow("narrow: the size and the kind give before the date")
        << 400 << QList<int>{160, 120, 56, 64};
    QTest::newRow("every column at its least") << 376 << QList<int>{160, 96, 56, 64};
}

void TestFolderDateColumn::columns_keepTheDateWholeBeforeTheKind()
{
    QFETCH(int, available);
    QFETCH(QList<int>, widths);
    // These are the widths each column's values need; fit weighs them against the defaults to
    // share the available width.
    FolderTableColumns::Content content;
    content.name = 300;
    content.kind = 130;
    content.size = 74;
    content.date = 130;
    const FolderTableColumns::Widths fitted =
        FolderTableColumns::fit(available, FolderTableColumns::defaults, content);
    // The widths come back in column order: name, date, size, kind.
    QCOMPARE(QList<int>(fitted.begin(), fitted.end()), widths);
}

void TestFolderDateColumn::dateThatFits_dropsTheYearBeforeCutting_data()
{
    // The room is coded rather than given in pixels, because the pixel widths depend on the
    // application font and are only measured in the test itself.
    QTest::addColumn<int>("room"); // 0: the whole date's width, 1: the year-less one's, 2: less
    QTest::addColumn<QString>("expected");
    QTest::newRow("room for the whole date") << 0 << QStringLiteral("Dec 16, 2026 15:32");
    QTest::newRow("room without the year") << 1 << QStringLiteral("Dec 16 15:32");
    QTest::newRow("less than that: cut at the end") << 2 << QStringLiteral("Dec 16 1…");
}

void TestFolderDateColumn::dateThatFits_dropsTheYearBeforeCutting()
{
    QFETCH(int, room);
    QFETCH(QString, expected);
    // The C locale fixes the month abbreviation and the field order, so the expected strings hold
    // on any system.
    const QLocale c = QLocale::c();
    const QDateTime when(QDate(2026, 12, 16), QTime(15, 32));
    const QString whole = FolderEntry::modifiedText(when, c);
    const QString withoutYear = FolderEntry::modifiedTextWithoutYear(when, c);
    QCOMPARE(whole, QStringLiteral("Dec 16, 2026 15:32"));
    QCOMPARE(withoutYear, QStringLiteral("Dec 16 15:32"));
    const QFontMetrics metrics(QApplication::font());
    // Each width is exactly one string's advance, so the boundary case is tested: a date whose
    // width equals the room is kept whole.
    const int width = room == 0   ? metrics.horizontalAdvance(whole)
                      : room == 1 ? metrics.horizontalAdvance(withoutYear)
                                  : metrics.horizontalAdvance(QStringLiteral("Dec 16 1…"));
    // At the width of "Dec 16 1…" neither full form fits, so the year-less text is the one cut at
    // its end.
    QCOMPARE(FolderItemDelegate::dateThatFits(whole, withoutYear, metrics, width), expected);
}

// At the window's default size the preview is about 520 wide; a long name does not take the date's
// room while the kind has some to spare.
void TestFolderDateColumn::defaultPane_showsEveryDateWhole()
{
    QTemporaryDir dir;
    // Settings live in the temporary directory, so the test never reads or writes the user's own
    // settings.
    AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
    WorkspaceStore workspaces(settings);
    AppNavigationStore navigation;
    AppStores stores;
    stores.settings = &settings;
    stores.workspaces = &workspaces;
    stores.navigation = &navigation;
    const QString path = dir.filePath(QStringLiteral("listed"));
    QDir().mkpath(path);
    for (const QString& name : {QStringLiteral("a-file-with-a-rather-long-name-that-cannot-fit-anywhere.txt"),
                                QStringLiteral("notes.md")}) {
        QFile file(path + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    FolderView view(QUrl::fromLocalFile(path), stores, FolderView::Layout::list);
    // 520 is the preview's width at the window's default size, the same as in the default-pane row
    // above.
    view.resize(520, 300);
    view.show();
    // The model is empty until the first listing lands, so the checks below wait for exactly one.
    QTRY_COMPARE(view.listingsApplied(), 1);
    const FolderHeaderView* header = view.header();
    const QAbstractItemModel* model = view.tableView()->model();
    QCOMPARE(model->rowCount(), 2);
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString date = model->index(row, FolderTableModel::modifiedColumn).data().toString();
        // The header section must be at least as wide as the delegate needs to draw the date
        // whole; the failure message names the date.
        QVERIFY2(header->sectionSize(FolderTableModel::modifiedColumn) >=
                     FolderItemDelegate::tableCellWidth(FolderTableModel::modifiedColumn, date),
                 qPrintable(date));
    }
}

QTEST_MAIN(TestFolderDateColumn)
#include "tst_folderdatecolumn.moc"
