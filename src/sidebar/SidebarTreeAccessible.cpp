#include "sidebar/SidebarTreeAccessible.h"

#include "sidebar/SidebarTreeRowAccessible.h"
#include "sidebar/SidebarTreeView.h"

#include <QHeaderView>

#include <utility>

namespace {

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
    forgetAllRows();
}

void SidebarTreeAccessible::install()
{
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

QAccessibleInterface* SidebarTreeAccessible::rowInterface(const QModelIndex& index) const
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    if (!entry || index.model() != view()->sidebarModel())
        return nullptr;
    if (const QAccessible::Id id = m_rowIDs.value(entry)) {
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(id))
            return row;
    }
    auto* row = new SidebarTreeRowAccessible(view(), entry);
    m_rowIDs.insert(entry, QAccessible::registerAccessibleInterface(row));
    return row;
}

void SidebarTreeAccessible::forgetRows(const QModelIndex& parent, int first, int last)
{
    const SidebarTreeModel* model = view()->sidebarModel();
    const SidebarTreeModel::Entry* parentEntry = SidebarTreeModel::entry(parent);
    for (auto it = m_rowIDs.begin(); it != m_rowIDs.end();) {
        // The row goes when it, or the folder it sits in, is one of the rows going.
        bool going = false;
        for (const SidebarTreeModel::Entry* e = it.key(); e; e = e->parent) {
            if (e->parent == parentEntry) {
                const int row = model->indexOf(e).row();
                going = row >= first && row <= last;
                break;
            }
        }
        if (going) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_rowIDs.erase(it);
        } else {
            ++it;
        }
    }
}

void SidebarTreeAccessible::forgetAllRows()
{
    const QHash<const SidebarTreeModel::Entry*, QAccessible::Id> rows = std::exchange(m_rowIDs, {});
    for (const QAccessible::Id id : rows)
        QAccessible::deleteAccessibleInterface(id);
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
    return index > 0 ? rowInterface(view()->shownRow(index - 1)) : nullptr;
}

int SidebarTreeAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    if (child->object() && child->object() == view()->header())
        return 0;
    const auto* row = dynamic_cast<const SidebarTreeRowAccessible*>(child);
    if (!row ||
        m_rowIDs.value(row->entry()) != QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)))
        return -1;
    const int position = view()->shownPosition(row->index());
    return position < 0 ? -1 : position + 1;
}

QAccessibleInterface* SidebarTreeAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    if (!view()->hasFocus() || view()->shownPosition(current) < 0)
        return nullptr;
    return rowInterface(current);
}

QAccessibleInterface* SidebarTreeAccessible::childAt(int x, int y) const
{
    const QPoint inViewport = view()->viewport()->mapFromGlobal(QPoint(x, y));
    if (!view()->viewport()->rect().contains(inViewport))
        return nullptr;
    return rowInterface(view()->indexAt(inViewport));
}

void* SidebarTreeAccessible::interface_cast(QAccessible::InterfaceType type)
{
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
    return column == 0 ? rowInterface(view()->shownRow(row)) : nullptr;
}

QList<QModelIndex> SidebarTreeAccessible::selectedIndexes() const
{
    QList<QModelIndex> selected;
    const SidebarTreeModel* model = view()->sidebarModel();
    if (view()->selectedKey().isEmpty())
        return selected;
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
