/*
 * Makes one accessible tree for each SidebarTreeView through a framework factory, and keeps one
 * registered object per row that a tool has asked about. Row objects are grouped by workspace and
 * keyed by model entry. The model's removal and reset signals, which fire before the entries go,
 * mark objects invalid through a shared flag and queue their ids. A timer then frees the queue in
 * batches. Children, cells and selection are all numbered as the header first and then the shown
 * rows, which the view maps to model indexes.
 */
#include "sidebar/SidebarTreeAccessible.h"

#include "sidebar/SidebarTreeRowAccessible.h"
#include "sidebar/SidebarTreeView.h"

#include <QHeaderView>
#include <QTimer>

#include <algorithm>

namespace {

// How many retired row objects one turn frees (a few milliseconds' worth), and how long the window
// goes on with other work between two such turns.
constexpr int retiredPerTurn = 5'000;
constexpr int retiredPauseMs = 16;

// The exact class name must match, so a subclass of the view does not get this tree. qobject_cast
// guards the cast.
QAccessibleInterface* createFor(const QString& className, QObject* object)
{
    if (className != QLatin1String(SidebarTreeView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<SidebarTreeView*>(object);
    return view ? new SidebarTreeAccessible(view) : nullptr;
}

} // namespace

SidebarTreeAccessible::SidebarTreeAccessible(SidebarTreeView* view)
    : QAccessibleWidget(view, QAccessible::Tree), m_modelWatch(std::make_unique<QObject>())
{
    SidebarTreeModel* model = view->sidebarModel();
    QObject::connect(
        model, &QAbstractItemModel::rowsAboutToBeRemoved, m_modelWatch.get(),
        [this](const QModelIndex& parent, int first, int last) { forgetRows(parent, first, last); });
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, m_modelWatch.get(),
                     [this] { forgetAllRows(); });
}

SidebarTreeAccessible::~SidebarTreeAccessible()
{
    // The row objects name rows of a view that is going; the framework would otherwise keep them.
    for (const WorkspaceObjects& objects : std::as_const(m_objects)) {
        for (const QAccessible::Id id : objects.ids)
            QAccessible::deleteAccessibleInterface(id);
    }
    for (const QAccessible::Id id : std::as_const(m_retired))
        QAccessible::deleteAccessibleInterface(id);
}

void SidebarTreeAccessible::install()
{
    // A function-local static is initialised only once, so repeated calls install the factory a
    // single time.
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    Q_UNUSED(installed);
}

SidebarTreeView* SidebarTreeAccessible::view() const
{
    return static_cast<SidebarTreeView*>(widget());
}

int SidebarTreeAccessible::rowObjectCount() const
{
    int count = 0;
    for (const WorkspaceObjects& objects : std::as_const(m_objects))
        count += int(objects.ids.size());
    return count;
}

QAccessibleInterface* SidebarTreeAccessible::rowInterface(const QModelIndex& index) const
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry || index.model() != view()->sidebarModel())
        return nullptr;
    // The map is mutable so this const lookup can make and record objects.
    WorkspaceObjects& objects = m_objects[entry->owner];
    // A recorded id whose object the framework no longer has falls through, and a new object
    // replaces it under the same entry.
    if (const QAccessible::Id id = objects.ids.value(entry)) {
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(id))
            return row;
    }
    // The object shares its workspace's alive flag, so retireWorkspace can invalidate every object
    // of the workspace at once.
    auto* row = new SidebarTreeRowAccessible(view(), entry, objects.alive);
    objects.ids.insert(entry, QAccessible::registerAccessibleInterface(row));
    return row;
}

void SidebarTreeAccessible::forgetRows(const QModelIndex& parent, int first, int last)
{
    const SidebarTreeModel* model = view()->sidebarModel();
    if (!parent.isValid()) {
        // Top-level rows are workspace roots, so their removal drops each whole workspace's
        // objects.
        for (int row = first; row <= last; ++row) {
            if (const SidebarTreeModel::Entry* root = SidebarTreeModel::entry(model->index(row, 0)))
                retireWorkspace(root->owner);
        }
        return;
    }
    // Rows inside a tree: only the objects at or under them go.
    const SidebarTreeModel::Entry* parentEntry = SidebarTreeModel::entry(parent);
    auto found = m_objects.find(parentEntry->owner);
    if (found == m_objects.end())
        return;
    QHash<const SidebarTreeModel::Entry*, QAccessible::Id>& ids = found->ids;
    for (auto it = ids.begin(); it != ids.end();) {
        bool going = false;
        // This walks up from each kept entry to the ancestor that is a direct child of parent, and
        // that ancestor's row decides. For example, with first 2 and last 3, anything under
        // parent's row 2 goes. An entry outside parent runs out of ancestors and stays.
        for (const SidebarTreeModel::Entry* e = it.key(); e; e = e->parent) {
            if (e->parent == parentEntry) {
                going = e->row >= first && e->row <= last;
                break;
            }
        }
        if (going) {
            // The object is detached before its id is queued for freeing.
            if (auto* row =
                    static_cast<SidebarTreeRowAccessible*>(QAccessible::accessibleInterface(it.value())))
                row->detach();
            retire(it.value());
            it = ids.erase(it);
        } else {
            ++it;
        }
    }
}

void SidebarTreeAccessible::forgetAllRows()
{
    // The keys are copied first, because retireWorkspace erases from m_objects during the loop.
    const QList<const SidebarTreeModel::WorkspaceRows*> owners = m_objects.keys();
    for (const SidebarTreeModel::WorkspaceRows* owner : owners)
        retireWorkspace(owner);
}

void SidebarTreeAccessible::retireWorkspace(const SidebarTreeModel::WorkspaceRows* owner)
{
    auto found = m_objects.find(owner);
    if (found == m_objects.end())
        return;
    // The objects may still be asked for by their ids until they are freed; they then read as
    // invalid rather than from rows that no longer exist.
    *found->alive = false;
    for (const QAccessible::Id id : std::as_const(found->ids))
        retire(id);
    m_objects.erase(found);
}

void SidebarTreeAccessible::retire(QAccessible::Id id)
{
    // A timer is started only when the queue goes from empty to non-empty, so only one chain of
    // batches runs at a time. Its context ends it if this object goes first.
    if (m_retired.isEmpty())
        QTimer::singleShot(retiredPauseMs, m_modelWatch.get(), [this] { freeSomeRetired(); });
    m_retired << id;
}

void SidebarTreeAccessible::freeSomeRetired()
{
    // Batches are taken from the tail. For example, 12,000 queued ids are freed as 5,000, 5,000
    // and 2,000, with 16 ms between the turns.
    const qsizetype count = std::min<qsizetype>(m_retired.size(), retiredPerTurn);
    for (qsizetype i = m_retired.size() - count; i < m_retired.size(); ++i)
        QAccessible::deleteAccessibleInterface(m_retired.at(i));
    m_retired.resize(m_retired.size() - count);
    if (!m_retired.isEmpty())
        QTimer::singleShot(retiredPauseMs, m_modelWatch.get(), [this] { freeSomeRetired(); });
}

int SidebarTreeAccessible::childCount() const
{
    // The header comes first, hidden as it is, as in the numbering of the view's own events.
    return 1 + view()->shownRowCount();
}

QAccessibleInterface* SidebarTreeAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(view()->header());
    // Child n is shown row n - 1. Negative numbers give no child.
    return index > 0 ? rowInterface(view()->shownRow(index - 1)) : nullptr;
}

int SidebarTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() && child->object() == view()->header())
        return 0;
    // Only the object currently registered for its entry counts. An older object for the same
    // entry, or one whose workspace is gone, gives -1.
    const auto* row = dynamic_cast<const SidebarTreeRowAccessible*>(child);
    if (!row || !row->isValid())
        return -1;
    const QAccessible::Id id = m_objects.value(row->entry()->owner).ids.value(row->entry());
    if (id != QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)))
        return -1;
    const int position = view()->shownPosition(row->index());
    // 1 is added to skip the header. A row not shown gives -1.
    return position < 0 ? -1 : position + 1;
}

QAccessibleInterface* SidebarTreeAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    // There is a focus child only while the view itself has focus and its current row is one of
    // the shown rows.
    if (!view()->hasFocus() || view()->shownPosition(current) < 0)
        return nullptr;
    return rowInterface(current);
}

QAccessibleInterface* SidebarTreeAccessible::childAt(int x, int y) const
{
    // Tools pass global coordinates. A point outside the viewport, such as over the header, names
    // no row.
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!view()->viewport()->rect().contains(inViewport))
        return nullptr;
    return rowInterface(view()->indexAt(inViewport));
}

void* SidebarTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // This hands out the table view of this object, so tools can read rows and cells.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* SidebarTreeAccessible::caption() const
{
    return nullptr;
}

QAccessibleInterface* SidebarTreeAccessible::summary() const
{
    return nullptr;
}

QAccessibleInterface* SidebarTreeAccessible::cellAt(int row, int column) const
{
    // The table has a single column, and row here counts shown rows without the header.
    return column == 0 ? rowInterface(view()->shownRow(row)) : nullptr;
}

QList<QModelIndex> SidebarTreeAccessible::selectedIndexes() const
{
    QList<QModelIndex> selected;
    const SidebarTreeModel* model = view()->sidebarModel();
    if (view()->selectedKey().isEmpty())
        return selected;
    // Each workspace is searched for the key, so one node may give several selected rows. Only
    // rows that are shown are kept.
    for (int row = 0; row < model->workspaceRowCount(); ++row) {
        const QModelIndex index = model->indexForKey(row, view()->selectedKey());
        if (view()->shownPosition(index) >= 0)
            selected << index;
    }
    return selected;
}

int SidebarTreeAccessible::selectedCellCount() const
{
    return int(selectedIndexes().size());
}

QList<QAccessibleInterface*> SidebarTreeAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const QModelIndex& index : selectedIndexes())
        cells << rowInterface(index);
    return cells;
}

QString SidebarTreeAccessible::columnDescription(int) const
{
    return {};
}

QString SidebarTreeAccessible::rowDescription(int) const
{
    return {};
}

int SidebarTreeAccessible::selectedColumnCount() const
{
    return 0;
}

int SidebarTreeAccessible::selectedRowCount() const
{
    return selectedCellCount();
}

int SidebarTreeAccessible::columnCount() const
{
    return 1;
}

int SidebarTreeAccessible::rowCount() const
{
    return view()->shownRowCount();
}

QList<int> SidebarTreeAccessible::selectedColumns() const
{
    return {};
}

QList<int> SidebarTreeAccessible::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        rows << view()->shownPosition(index);
    return rows;
}

bool SidebarTreeAccessible::isColumnSelected(int) const
{
    return false;
}

bool SidebarTreeAccessible::isRowSelected(int row) const
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(view()->shownRow(row));
    // An empty key means nothing is selected, so no row can match it.
    return entry && !view()->selectedKey().isEmpty() && entry->node->id() == view()->selectedKey();
}

// The highlighted row is the navigation selection, which changes only when a row is opened (a click,
// Space or Return); the view has no selection of its own for a tool to change.
bool SidebarTreeAccessible::selectRow(int)
{
    return false;
}

bool SidebarTreeAccessible::selectColumn(int)
{
    return false;
}

bool SidebarTreeAccessible::unselectRow(int)
{
    return false;
}

bool SidebarTreeAccessible::unselectColumn(int)
{
    return false;
}

void SidebarTreeAccessible::modelChange(QAccessibleTableModelChangeEvent*)
{
    // The view's own notices count shown rows, which opening and closing folders shift; the row
    // objects follow their entries instead, and go with them through the model's signals.
}
