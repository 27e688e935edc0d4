#pragma once

#include "engine/AppStores.h"
#include "files/FolderEntry.h"
#include "files/FolderEntrySort.h"
#include "preview/folder/FolderTableColumns.h"

#include <QWidget>

class FolderHeaderView;
class FolderItemDelegate;
class FolderTableModel;
class QAbstractItemView;
class QLabel;
class FolderGridListView;
class QStackedWidget;
class QTableView;
class QWheelEvent;
class ThumbnailCache;
class ViewFlag;

// One folder of a workspace, listed one level deep as a sortable table or a grid of thumbnails. The
// listing runs off the UI thread and is applied only if no newer listing was asked for meanwhile; it
// runs again on every tree reload of any workspace, keeping the chosen sort. A click on an entry makes
// the preview the active pane and selects that entry. The view has no selection of its own. While a
// pane divider is dragged (`isPaneResizing`) the table and the grid keep the layout they had and fit
// the final width once, when the drag ends.
//
// The dispatch creates it with:
//   auto* view = new FolderView(folderUrl, stores, gridMode ? FolderView::Layout::grid
//                                                           : FolderView::Layout::list,
//                               &isPaneResizing, parent);
// and calls view->setLayoutMode(...) when the folder-mode setting changes.
class FolderView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderView)

public:
    enum class Layout
    {
        grid,
        list
    };

    // Up to this many entries are sorted in the turn of a header click; a larger folder sorts off the
    // window's thread and shows the new order when it is done.
    static constexpr qsizetype entriesSortedInOneTurn = 2'000;

    FolderView(const QUrl& url, const AppStores& stores, Layout mode,
               const ViewFlag* isPaneResizing = nullptr, QWidget* parent = nullptr);
    ~FolderView() override;

    void setLayoutMode(Layout mode);

    const QList<FolderEntry>& entries() const { return m_entries; }
    const QList<FolderEntry>& sortedEntries() const { return m_sortedEntries; }
    FolderSortColumn sortColumn() const { return m_sortColumn; }
    FolderSortDirection sortDirection() const { return m_sortDirection; }
    // Listings applied so far (tests and benchmarks wait on it).
    int listingsApplied() const { return m_listingsApplied; }
    bool isShowingEmptyText() const;

    void selectSortColumn(FolderSortColumn column);
    void openEntry(const FolderEntry& entry);
    // Gives the keyboard to the shown list with a current entry (the first, when none is): the folder
    // was opened from the keyboard. Until the listing is in, the view itself holds it.
    void takeFocus();
    // Lists the folder again (also done on every tree reload).
    void loadEntries();

    QTableView* tableView() const { return m_table; }
    FolderGridListView* gridView() const { return m_grid; }
    FolderHeaderView* header() const { return m_header; }
    FolderTableModel* model() const { return m_model; }
    ThumbnailCache* thumbnails() const { return m_thumbnails; }

Q_SIGNALS:
    void entriesApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listing;
    void applyListing(int generation, const Listing& listing, FolderSortColumn column,
                      FolderSortDirection direction);
    void applySort();
    void showSorted(const QList<FolderEntry>& sorted);
    void updateContent();
    // The table or the grid, whichever is shown; none while the folder shows its empty text.
    QAbstractItemView* shownList() const;
    void layoutTableColumns();
    // The user dragged a divider of the table's header.
    void columnDragged(int section, int oldSize, int newSize);
    void layoutGridCells();
    bool isPaneResizing() const;
    void paneResizingChanged(bool resizing);
    bool scrollSideways(const QWheelEvent* event);

    QUrl m_url;
    AppStores m_stores;
    Layout m_mode;
    const ViewFlag* m_isPaneResizing;
    QList<FolderEntry> m_entries;
    QList<FolderEntry> m_sortedEntries;
    FolderSortColumn m_sortColumn = FolderSortColumn::name;
    FolderSortDirection m_sortDirection = FolderSortDirection::ascending;
    int m_generation = 0;
    int m_sortGeneration = 0;
    int m_listingsApplied = 0;

    ThumbnailCache* m_thumbnails;
    FolderTableModel* m_model;
    QStackedWidget* m_stack;
    QLabel* m_empty;
    QTableView* m_table;
    FolderHeaderView* m_header;
    FolderTableColumns::Wanted m_wantedColumns = FolderTableColumns::defaults;
    FolderTableColumns::Content m_columnContent;
    bool m_layingOutColumns = false;
    FolderItemDelegate* m_rowDelegate;
    FolderGridListView* m_grid;
    FolderItemDelegate* m_cellDelegate;
};
