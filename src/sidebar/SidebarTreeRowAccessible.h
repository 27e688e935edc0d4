#pragma once

#include "sidebar/SidebarTreeModel.h"

#include <QAccessible>
#include <QPointer>

#include <memory>

class SidebarTreeView;

// One row of the sidebar's file trees as assistive tools read it: a tree item named after its file or
// folder, saying whether it is open, chosen or focused, and where it is shown. SidebarTreeAccessible
// makes it, keeps it while its row exists and frees it when the row goes; the row never frees itself.
class SidebarTreeRowAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // `alive` is shared by the objects of one workspace's rows and cleared when those rows go.
    SidebarTreeRowAccessible(SidebarTreeView* view, const SidebarTreeModel::Entry* entry,
                             std::shared_ptr<const bool> alive);

    const SidebarTreeModel::Entry* entry() const { return m_entry; }
    QModelIndex index() const;
    // Its row is gone: from now on it is invalid and reads nothing, until SidebarTreeAccessible frees it.
    void detach() { m_entry = nullptr; }

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override;
    int rowIndex() const override;
    int columnExtent() const override;
    int rowExtent() const override;
    QAccessibleInterface* table() const override;

private:
    QPointer<SidebarTreeView> m_view;
    const SidebarTreeModel::Entry* m_entry;
    std::shared_ptr<const bool> m_alive;
};
