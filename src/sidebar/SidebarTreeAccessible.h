#pragma once

#include "sidebar/SidebarTreeModel.h"

#include <QAccessibleWidget>
#include <QHash>

#include <memory>

class SidebarTreeView;

// The sidebar's file trees as assistive tools read them: a tree whose children are the hidden
// column header and then the shown rows, top to bottom, one row object per shown row. That is the
// numbering QTreeView itself uses in the focus events it sends, so a focus event names the right row.
//
// A row's object is made the first time a tool asks for it and kept for as long as its row exists;
// asking again hands out the same object. It goes when its row goes: when the model removes the rows
// it sits under (a tree load replaces a workspace's rows) or resets, or when the view goes. Qt 6.4's
// own tree made a new object at every ask and never freed it, so each read of a long tree held on to
// one more object per row.
//
// It reads the view and the model and never changes either.
class SidebarTreeAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    explicit SidebarTreeAccessible(SidebarTreeView* view);
    ~SidebarTreeAccessible() override;

    // Makes the accessibility framework ask this class for every SidebarTreeView; once per process.
    static void install();

    // The object of the row `index` names; made on the first ask, then the same one.
    QAccessibleInterface* rowInterface(const QModelIndex& index) const;
    // How many row objects are kept for rows that exist.
    int rowObjectCount() const;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    SidebarTreeView* view() const;
    // The shown rows that carry the navigation selection (one folder may show in several workspaces).
    QList<QModelIndex> selectedIndexes() const;
    // Lets go of the row objects under `parent`'s rows `first` to `last`, before the model drops them.
    void forgetRows(const QModelIndex& parent, int first, int last);
    void forgetAllRows();
    // The objects of one workspace's rows go as a whole when its rows go (a tree load).
    void retireWorkspace(const SidebarTreeModel::WorkspaceRows* owner);
    // Schedules freeing the retired objects, a batch per turn.
    void retire(QAccessible::Id id);
    void freeSomeRetired();

    struct WorkspaceObjects
    {
        // Cleared when the workspace's rows go: every object of them reads as invalid from then on,
        // without each being reached.
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
        // Keyed by the model's entry, which stays put for as long as its row exists.
        QHash<const SidebarTreeModel::Entry*, QAccessible::Id> ids;
    };
    mutable QHash<const SidebarTreeModel::WorkspaceRows*, WorkspaceObjects> m_objects;
    // Objects of rows already gone, waiting to be freed a batch per turn: a tree load can take a
    // few hundred thousand of them with it, more than one turn should spend on freeing.
    QList<QAccessible::Id> m_retired;
    // The context of the connections to the model: they end with this object.
    std::unique_ptr<QObject> m_modelWatch;
};
