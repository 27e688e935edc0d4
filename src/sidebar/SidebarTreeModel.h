#pragma once

#include "platform/DiskLook.h"
#include "stores/FileSystemNode.h"
#include "stores/Workspace.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <deque>
#include <memory>
#include <vector>

// The sidebar's workspaces and their scanned trees as one item model: a top-level row per workspace
// that has a tree, in the workspace list's order, and below it the tree's nodes in the order the scan
// stored them. It holds the trees as the store handed them (shared, never copied node by node) and
// never reads the file system.
//
// A folder's rows are laid out the first time they are asked for (the view asks only for the folders
// it shows expanded), so a large tree of collapsed folders costs no more than its scanned nodes.
//
// A folder of many files can also be shown a slice at a time: hideChildren() takes its rows out before
// any is laid out, and layOutChildren() then lays out and inserts a slice per call, so that a view
// takes them in over as many turns.
//
// A tree load of one workspace replaces that workspace's rows alone; the other workspaces' rows and
// their indexes stay as they were. The model knows nothing of expansion or selection: those are the
// view's.
class SidebarTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarTreeModel)

public:
    struct WorkspaceRows;

    // One node as the model lays it out: once laid out, its children sit next to each other in the
    // owner's list, from `firstChild` on (-1 until then).
    struct Entry
    {
        const FileSystemNode* node = nullptr;
        const Entry* parent = nullptr;
        int row = 0;
        int depth = 0;
        int firstChild = -1;
        int childCount = 0;
        const WorkspaceRows* owner = nullptr;
    };

    struct WorkspaceRows
    {
        Workspace workspace;
        FileSystemNode root;
        // Entries never move once added, so indexes may point at them.
        std::deque<Entry> entries;
    };

    explicit SidebarTreeModel(QObject* parent = nullptr);
    ~SidebarTreeModel() override;

    // Brings the rows in line with the store: drops the rows of workspaces that are gone or have no
    // tree, inserts rows for workspaces whose tree arrived, and replaces the rows of each workspace in
    // `reloaded`. Returns the ids of the workspaces whose rows were (re)inserted.
    QStringList sync(const QList<Workspace>& workspaces, const QHash<QString, FileSystemNode>& trees,
                     const QSet<QString>& reloaded = {});

    // The entry behind an index of this model, or null.
    static const Entry* entry(const QModelIndex& index);
    // The root row of a workspace whose folder has not answered since the start.
    static bool isNotAnsweringRoot(const Entry& entry)
    {
        return !entry.parent && !entry.owner->workspace.answering;
    }
    // What such a root row says after its name.
    static QString notAnsweringText() { return DiskLook::notAnsweringText(); }
    // The entry of the child at `row` of `parent`, laying out the parent's children when they have not
    // been yet; null when there is no such child.
    const Entry* child(const Entry* parent, int row) const;
    // The root row of a workspace, or an invalid index when it has no row.
    QModelIndex rootIndex(const QString& workspaceID) const;
    // The row of the node with `key` (a standardized path) in one workspace's tree, found by walking
    // down from the root; invalid when the tree does not hold it.
    QModelIndex indexForKey(int workspaceRow, const QString& key) const;
    QModelIndex indexOf(const Entry* entry) const;
    int workspaceRowCount() const { return int(m_rows.size()); }
    // How many nodes have rows laid out so far.
    int laidOutCount() const;
    // Lays out up to `count` more of the children of the folder at `parent`, so that a folder of many
    // files can be laid out over several turns; true once all of them are. Until then asking for any
    // other folder's children, or for one of this folder's not yet laid out, lays out the rest first.
    // For a folder whose rows hideChildren() took out, the slice is inserted as well, and the rest
    // stays out until later calls bring it in.
    bool layOutChildren(const QModelIndex& parent, int count);
    // Takes out the rows of the folder at `parent`, so that layOutChildren() brings them in a slice at
    // a time. Only for a folder none of whose rows is laid out yet (so no index of one was handed
    // out); false, and nothing changes, for any other.
    bool hideChildren(const QModelIndex& parent);
    // How many of the children of `node` are shown while its folder's rows come in a slice at a time,
    // or -1 when all of them are.
    int shownChildCount(const FileSystemNode& node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    static std::unique_ptr<WorkspaceRows> buildRows(const Workspace& workspace, const FileSystemNode& root);
    int rowOf(const WorkspaceRows* rows) const;
    // Adds the entries of `parent`'s children `from` to `to` (exclusive) at the end of its owner's list.
    static void appendChildren(Entry* parent, int from, int to);
    // Lays out the rest of the folder whose children are being laid out a slice at a time.
    void finishPartial() const;
    // How many of the children of `parent` the model reports.
    int reportedChildCount(const Entry* parent) const;

    // Laying out children on demand changes only this cache, never what the model reports.
    std::vector<std::unique_ptr<WorkspaceRows>> m_rows;
    // The folder whose children are being laid out a slice at a time, and how many are: they fill its
    // owner's list from its firstChild on, so no other folder's children are added until it is done.
    mutable Entry* m_partial = nullptr;
    mutable int m_partialDone = 0;
    // Folders whose rows hideChildren() took out, with how many of them have been inserted since.
    QHash<const Entry*, int> m_shownChildren;
};
