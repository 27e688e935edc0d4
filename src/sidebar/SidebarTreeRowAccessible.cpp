/*
 * Answers assistive tools' questions about one sidebar row by reading the model entry it was made
 * for and the view that shows it. Each answer that reads the row first passes through isValid();
 * when it fails, the answer is empty, null, -1 or an invalid state. The row reports itself as a
 * single-cell table item with no children, under the view's own accessible interface. Its
 * position, rectangle and states are read from the view's current layout on each call.
 */
#include "sidebar/SidebarTreeRowAccessible.h"

#include "sidebar/SidebarTreeView.h"

#include <QWidget>
#include <QWindow>

#include <utility>

SidebarTreeRowAccessible::SidebarTreeRowAccessible(SidebarTreeView* view,
                                                   const SidebarTreeModel::Entry* entry,
                                                   std::shared_ptr<const bool> alive)
    : m_view(view), m_entry(entry), m_alive(std::move(alive))
{}

QModelIndex SidebarTreeRowAccessible::index() const
{
    // The index is looked up again on every call rather than kept, so it follows the entry
    // wherever the model places it.
    return isValid() ? m_view->sidebarModel()->indexOf(m_entry) : QModelIndex();
}

bool SidebarTreeRowAccessible::isValid() const
{
    // m_view is a QPointer and reads null once the view is destroyed. The shared flag makes every
    // row of a workspace invalid at once when those rows go.
    return m_view && m_entry && *m_alive;
}

QObject* SidebarTreeRowAccessible::object() const
{
    return nullptr;
}

QWindow* SidebarTreeRowAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SidebarTreeRowAccessible::childAt(int, int) const
{
    return nullptr;
}

QAccessibleInterface* SidebarTreeRowAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QAccessibleInterface* SidebarTreeRowAccessible::child(int) const
{
    return nullptr;
}

int SidebarTreeRowAccessible::childCount() const
{
    return 0;
}

int SidebarTreeRowAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString SidebarTreeRowAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name || !isValid())
        return {};
    // Only the name is given, taken from the model's accessible text role.
    return index().data(Qt::AccessibleTextRole).toString();
}

void SidebarTreeRowAccessible::setText(QAccessible::Text, const QString&) {}

QRect SidebarTreeRowAccessible::rect() const
{
    if (!isValid())
        return {};
    const QRect row = m_view->visualRect(index());
    // A row inside a closed folder has no visual rect, so it reports an empty rectangle.
    if (!row.isValid())
        return {};
    // Viewport coordinates are mapped to global ones, as assistive tools expect.
    return QRect(m_view->viewport()->mapToGlobal(row.topLeft()), row.size());
}

QAccessible::Role SidebarTreeRowAccessible::role() const
{
    return QAccessible::TreeItem;
}

QAccessible::State SidebarTreeRowAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    const QModelIndex row = index();
    state.focusable = true;
    state.selectable = true;
    state.focused = m_view->hasFocus() && m_view->currentIndex() == row;
    state.selected = isSelected();
    if (m_entry->node->isDirectory()) {
        state.expandable = true;
        // Open or closed is read from the view's expanded keys by node id.
        state.expanded = m_view->isKeyExpanded(m_entry->node->id());
        state.collapsed = !state.expanded;
    }
    // A row inside a closed folder, or scrolled out of the sidebar's list, is not on screen.
    const QRect shown = m_view->visualRect(row);
    state.invisible = !shown.isValid() || !m_view->viewport()->visibleRegion().intersects(shown);
    return state;
}

void* SidebarTreeRowAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

bool SidebarTreeRowAccessible::isSelected() const
{
    // The view holds a single chosen key, so at most one row per key reads as selected.
    return isValid() && m_entry->node->id() == m_view->selectedKey();
}

QList<QAccessibleInterface*> SidebarTreeRowAccessible::columnHeaderCells() const
{
    return {};
}

QList<QAccessibleInterface*> SidebarTreeRowAccessible::rowHeaderCells() const
{
    return {};
}

int SidebarTreeRowAccessible::columnIndex() const
{
    return 0;
}

int SidebarTreeRowAccessible::rowIndex() const
{
    // The position counts shown rows only; -1 for a row that is not shown.
    return isValid() ? m_view->shownPosition(index()) : -1;
}

int SidebarTreeRowAccessible::columnExtent() const
{
    return 1;
}

int SidebarTreeRowAccessible::rowExtent() const
{
    return 1;
}

QAccessibleInterface* SidebarTreeRowAccessible::table() const
{
    return parent();
}
