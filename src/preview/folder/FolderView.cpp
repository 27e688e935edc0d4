#include "preview/folder/FolderView.h"

#include "components/FocusedCurrentItem.h"
#include "components/ThinScroller.h"
#include "components/ViewFlag.h"
#include "files/FolderListing.h"
#include "platform/BackgroundTask.h"
#include "preview/folder/FolderColumnSamples.h"
#include "preview/folder/FolderGridListView.h"
#include "preview/folder/FolderHeaderView.h"
#include "preview/folder/FolderItemDelegate.h"
#include "preview/folder/FolderTableColumns.h"
#include "preview/folder/FolderTableModel.h"
#include "preview/folder/FolderTableView.h"
#include "preview/folder/ThumbnailCache.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "theme/AppPalette.h"
#include "theme/TextStyle.h"
#include "theme/UiFont.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int thumbnailPoints = 240;

qreal screenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

// A listing of a few hundred thousand entries takes the thread that frees it tens of milliseconds; once
// the view holds it no longer, nothing reads it, so a pool thread lets go of it.
void releaseInBackground(QList<FolderEntry> entries)
{
    if (entries.isEmpty())
        return;
    QThreadPool::globalInstance()->start([held = std::move(entries)]() mutable { held = {}; });
}

// What the table's values need: the widest of the texts the listing picked as the longest.
FolderTableColumns::Content measureColumnContent(const FolderColumnSamples& samples)
{
    FolderTableColumns::Content content;
    for (const QString& kind : samples.kinds)
        content.kind =
            std::max(content.kind, FolderItemDelegate::tableCellWidth(FolderTableModel::kindColumn, kind));
    for (const QString& size : samples.sizes)
        content.size =
            std::max(content.size, FolderItemDelegate::tableCellWidth(FolderTableModel::sizeColumn, size));
    for (const QString& name : samples.names)
        content.name =
            std::max(content.name, FolderItemDelegate::tableCellWidth(FolderTableModel::nameColumn, name));
    content.date = FolderItemDelegate::dateCellWidth(QLocale());
    return content;
}

} // namespace

FolderView::FolderView(const QUrl& url, const AppStores& stores, Layout mode, const ViewFlag* isPaneResizing,
                       QWidget* parent)
    : QWidget(parent), m_url(url), m_stores(stores), m_mode(mode), m_isPaneResizing(isPaneResizing),
      m_thumbnails(new ThumbnailCache(int(thumbnailPoints * screenScale()), screenScale(),
                                      FolderItemDelegate::thumbnailRenditions(), this)),
      m_model(new FolderTableModel(m_thumbnails, this)), m_stack(new QStackedWidget(this)),
      m_empty(new QLabel(QStringLiteral("Empty folder"), this)), m_table(new FolderTableView(this)),
      m_header(new FolderHeaderView(m_table)),
      m_rowDelegate(new FolderItemDelegate(FolderItemDelegate::Layout::table, this)),
      m_grid(new FolderGridListView(this)),
      m_cellDelegate(new FolderItemDelegate(FolderItemDelegate::Layout::grid, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setFont(UiFont::system(13));
    TextStyle::setForegroundLevel(m_empty, AppPalette::ForegroundLevel::secondary);

    m_table->setHorizontalHeader(m_header);
    m_table->setModel(m_model);
    m_table->setItemDelegate(m_rowDelegate);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(FolderItemDelegate::rowPitch);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the listing; the arrows move its current entry, Return or Space opens it.
    m_table->setFocusPolicy(Qt::StrongFocus);
    FocusedCurrentItem::install(m_table);
    m_table->installEventFilter(this);
    m_table->setMouseTracking(true);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    // The dividers between the columns can be dragged; the table's right edge cannot.
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setSectionResizeMode(FolderTableModel::kindColumn, QHeaderView::Fixed);
    m_header->setMinimumSectionSize(
        *std::min_element(FolderTableColumns::minimums.begin(), FolderTableColumns::minimums.end()));
    m_table->viewport()->installEventFilter(this);
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setStyleSheet(QString());
    // The panes' thin overlay scrollers instead of the desktop style's bars with arrows; the table
    // scrolls sideways when the pane is narrower than its columns.
    ThinScroller::overlay(m_table, Qt::Vertical);
    // Sideways the scroller stays in view while the columns do not fit, so a cut-off column shows
    // that there is more.
    ThinScroller::overlay(m_table, Qt::Horizontal)->setAutoHide(false);

    m_grid->setViewMode(QListView::IconMode);
    m_grid->setModel(m_model);
    m_grid->setModelColumn(FolderTableModel::nameColumn);
    m_grid->setItemDelegate(m_cellDelegate);
    m_grid->setMovement(QListView::Static);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setUniformItemSizes(true);
    // Lay out a large folder a slice per event-loop turn instead of in one long stall.
    m_grid->setLayoutMode(QListView::Batched);
    m_grid->setBatchSize(100);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setFocusPolicy(Qt::StrongFocus);
    FocusedCurrentItem::install(m_grid);
    m_grid->installEventFilter(this);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setSpacing(0);
    // The padding around the grid. A list view with a grid size ignores its spacing, so the padding
    // is the viewport's margins, less what the cells already hold: half the column gap on each side
    // and the row gap below the last row. The list view starts a new row when a cell would end exactly
    // at the viewport's edge, so the viewport is one pixel wider than the cells it holds.
    constexpr int halfGap = FolderItemDelegate::gridSpacing / 2;
    m_grid->setPadding(QMargins(FolderItemDelegate::gridPadding - halfGap, FolderItemDelegate::gridPadding,
                                FolderItemDelegate::gridPadding - halfGap - 1,
                                FolderItemDelegate::gridPadding - FolderItemDelegate::gridSpacing));
    ThinScroller::overlay(m_grid, Qt::Vertical);
    m_grid->viewport()->installEventFilter(this);

    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_grid);

    connect(m_header, &QHeaderView::sectionResized, this, &FolderView::columnDragged);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int section) { selectSortColumn(FolderSortColumn(section)); });
    const auto open = [this](const QModelIndex& index) {
        if (const FolderEntry* entry = m_model->entryAt(index.row()))
            openEntry(*entry);
    };
    connect(m_table, &QAbstractItemView::clicked, this, open);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, m_table->viewport(),
            qOverload<>(&QWidget::update));
    connect(m_grid, &QAbstractItemView::clicked, this, open);
    connect(m_table, &QAbstractItemView::entered, this, [this](const QModelIndex& index) {
        if (m_rowDelegate->hoveredRow() == index.row())
            return;
        m_rowDelegate->setHoveredRow(index.row());
        m_table->viewport()->update();
    });
    if (m_stores.workspaces)
        connect(m_stores.workspaces, &WorkspaceStore::refreshVersionChanged, this, &FolderView::loadEntries);
    if (m_isPaneResizing) {
        connect(m_isPaneResizing, &ViewFlag::valueChanged, this, &FolderView::paneResizingChanged);
        if (m_isPaneResizing->value())
            paneResizingChanged(true);
    }

    layoutTableColumns();
    updateContent();
    loadEntries();
}

FolderView::~FolderView() = default;

void FolderView::setLayoutMode(Layout mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    updateContent();
}

bool FolderView::isShowingEmptyText() const
{
    return m_stack->currentWidget() == m_empty;
}

struct FolderView::Listing
{
    QList<FolderEntry> listed;
    QList<FolderEntry> sorted;
    FolderColumnSamples samples;
};

void FolderView::loadEntries()
{
    const int generation = ++m_generation;
    const QString path = m_url.toLocalFile();
    const FolderSortColumn column = m_sortColumn;
    const FolderSortDirection direction = m_sortDirection;
    const QLocale locale;
    BackgroundTask::run(
        this,
        [path, column, direction, locale] {
            Listing listing;
            listing.listed = FolderListing::list(path);
            // Sorted and sampled here too, in the order asked for when the listing started, so a large
            // folder costs the UI thread nothing but showing it.
            listing.sorted = FolderEntrySort(column, direction, locale).sorted(listing.listed);
            listing.samples = FolderColumnSamples::of(listing.listed, locale);
            return std::make_shared<const Listing>(std::move(listing));
        },
        [this, generation, column, direction](const std::shared_ptr<const Listing>& listing) {
            applyListing(generation, *listing, column, direction);
        },
        BackgroundTask::onDisk(path));
}

void FolderView::applyListing(int generation, const Listing& listing, FolderSortColumn column,
                              FolderSortDirection direction)
{
    // A newer listing was asked for: this one may describe the folder before the latest change.
    if (generation != m_generation)
        return;
    releaseInBackground(std::exchange(m_entries, listing.listed));
    ++m_listingsApplied;
    if (const FolderTableColumns::Content content = measureColumnContent(listing.samples);
        content.name != m_columnContent.name || content.kind != m_columnContent.kind ||
        content.size != m_columnContent.size || content.date != m_columnContent.date) {
        m_columnContent = content;
        layoutTableColumns();
    }
    if (column == m_sortColumn && direction == m_sortDirection)
        showSorted(listing.sorted);
    else
        applySort(); // the sort changed while the folder was being listed
    Q_EMIT entriesApplied();
}

void FolderView::applySort()
{
    const int generation = ++m_sortGeneration;
    if (m_entries.size() <= entriesSortedInOneTurn) {
        showSorted(FolderEntrySort(m_sortColumn, m_sortDirection).sorted(m_entries));
        return;
    }
    // A large folder sorts off the window's thread; the header shows the new order's chevron at once
    // and the rows follow when the sort is done, unless another sort or listing came first.
    m_header->setSort(m_sortColumn, m_sortDirection);
    const int listing = m_listingsApplied;
    BackgroundTask::run(
        this,
        [entries = m_entries, column = m_sortColumn, direction = m_sortDirection, locale = QLocale()] {
            return std::make_shared<const QList<FolderEntry>>(
                FolderEntrySort(column, direction, locale).sorted(entries));
        },
        [this, generation, listing](const std::shared_ptr<const QList<FolderEntry>>& sorted) {
            if (generation == m_sortGeneration && listing == m_listingsApplied)
                showSorted(*sorted);
        });
}

void FolderView::showSorted(const QList<FolderEntry>& sorted)
{
    // The model shares the list it shows with this one; both let go of the old one first.
    QList<FolderEntry> old = std::exchange(m_sortedEntries, sorted);
    m_header->setSort(m_sortColumn, m_sortDirection);
    m_model->setEntries(m_sortedEntries);
    releaseInBackground(std::move(old));
    m_rowDelegate->setHoveredRow(-1);
    updateContent();
}

void FolderView::selectSortColumn(FolderSortColumn column)
{
    if (column == m_sortColumn) {
        m_sortDirection = FolderEntrySort::toggled(m_sortDirection);
    } else {
        m_sortColumn = column;
        m_sortDirection = FolderSortDirection::ascending;
    }
    applySort();
}

void FolderView::openEntry(const FolderEntry& entry)
{
    if (!m_stores.navigation)
        return;
    const OptionalWorkspaceNode current = m_stores.navigation->selection();
    if (!current)
        return;
    m_stores.navigation->setActivePane(ActivePane::preview);
    m_stores.navigation->setSelection(WorkspaceNode{current->workspaceID, entry.url});
}

void FolderView::updateContent()
{
    QWidget* wanted = m_entries.isEmpty()      ? static_cast<QWidget*>(m_empty)
                      : m_mode == Layout::list ? static_cast<QWidget*>(m_table)
                                               : static_cast<QWidget*>(m_grid);
    if (m_stack->currentWidget() != wanted)
        m_stack->setCurrentWidget(wanted);
    // Held by the view itself while the listing was on its way: the list takes it now.
    if (hasFocus() && shownList())
        takeFocus();
}

QAbstractItemView* FolderView::shownList() const
{
    QWidget* shown = m_stack->currentWidget();
    if (shown == m_table)
        return m_table;
    if (shown == m_grid)
        return m_grid;
    return nullptr;
}

void FolderView::takeFocus()
{
    QAbstractItemView* list = shownList();
    if (!list) {
        setFocus(Qt::OtherFocusReason);
        return;
    }
    // Focused first: the list gives back the item that was current when it lost the focus.
    list->setFocus(Qt::OtherFocusReason);
    if (!list->currentIndex().isValid() && m_model->rowCount() > 0)
        list->setCurrentIndex(m_model->index(0, FolderTableModel::nameColumn));
}

void FolderView::layoutTableColumns()
{
    const FolderTableColumns::Widths widths =
        FolderTableColumns::fit(m_table->viewport()->width(), m_wantedColumns, m_columnContent);
    const QScopedValueRollback<bool> laying(m_layingOutColumns, true);
    for (int column = 0; column < int(widths.size()); ++column) {
        if (m_header->sectionSize(column) != widths[column])
            m_header->resizeSection(column, widths[column]);
    }
}

void FolderView::columnDragged(int section, int oldSize, int newSize)
{
    if (m_layingOutColumns)
        return;
    FolderTableColumns::Widths shown{};
    for (int column = 0; column < int(shown.size()); ++column)
        shown[column] = column == section ? oldSize : m_header->sectionSize(column);
    m_wantedColumns = FolderTableColumns::dragged(shown, section, oldSize, newSize);
    layoutTableColumns();
}

void FolderView::layoutGridCells()
{
    const int cell = FolderItemDelegate::tileSide + FolderItemDelegate::gridSpacing;
    const int available = m_grid->viewport()->width() - 1; // see the grid's padding
    const int columns = qMax(1, available / cell);
    // Spread the spare width over the columns so the grid fills the pane evenly.
    const int width = qMax(cell, available / columns);
    m_cellDelegate->setCellWidth(width);
    const QSize grid(width, FolderItemDelegate::tileSide + 4 + FolderItemDelegate::gridNameHeight() +
                                FolderItemDelegate::gridSpacing);
    if (m_grid->gridSize() != grid)
        m_grid->setGridSize(grid);
}

bool FolderView::isPaneResizing() const
{
    return m_isPaneResizing && m_isPaneResizing->value();
}

void FolderView::paneResizingChanged(bool resizing)
{
    // In its adjusting mode the grid lays its cells out again on every step of a drag; fixed, it keeps
    // them where they are until the drag ends.
    m_grid->setResizeMode(resizing ? QListView::Fixed : QListView::Adjust);
    if (resizing)
        return;
    layoutTableColumns();
    layoutGridCells();
    m_grid->doItemsLayout();
}

bool FolderView::scrollSideways(const QWheelEvent* event)
{
    // Shift turns the wheel sideways, as in the desktop's other views; the table's own wheel handling
    // would page it up and down instead.
    QScrollBar* bar = m_table->horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const int along = !pixels.isNull() ? (pixels.y() != 0 ? pixels.y() : pixels.x())
                                       : (angle.y() != 0 ? angle.y() : angle.x());
    if (along == 0 || bar->maximum() <= bar->minimum())
        return false;
    const int step =
        !pixels.isNull()
            ? along
            : int(std::lround(along / 120.0 * QApplication::wheelScrollLines() * bar->singleStep()));
    bar->setValue(bar->value() - step);
    return true;
}

bool FolderView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_table || watched == m_grid) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<QAbstractItemView*>(watched)->viewport()->update(); // the ring spans the row
    if ((watched == m_table || watched == m_grid) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const auto* view = static_cast<QAbstractItemView*>(watched);
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            if (const FolderEntry* entry = m_model->entryAt(view->currentIndex().row()))
                openEntry(*entry);
            return true;
        }
    }
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::Resize && !isPaneResizing()) {
            layoutTableColumns();
        } else if (event->type() == QEvent::Leave) {
            m_rowDelegate->setHoveredRow(-1);
            m_table->viewport()->update();
        } else if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            if ((wheel->modifiers() & Qt::ShiftModifier) && scrollSideways(wheel))
                return true;
        }
    } else if (watched == m_grid->viewport() && event->type() == QEvent::Resize && !isPaneResizing()) {
        layoutGridCells();
    }
    return QWidget::eventFilter(watched, event);
}
