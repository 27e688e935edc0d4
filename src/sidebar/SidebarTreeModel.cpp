/*
 * Presents workspaces' file trees as a one-column item model and lays out their rows lazily. Each
 * workspace gets a WorkspaceRows holding its workspace, its root node and a flat run of entries. A
 * folder's children are appended as one contiguous block at firstChild, either all at once when
 * first read (child) or in slices (layOutChildren). At most one folder is mid-slice at a time,
 * tracked by m_partial and m_partialDone. m_shownChildren lets a folder report fewer rows than it
 * has, so the view receives them as inserts in steps. sync matches the workspace rows to the
 * store, and index internal pointers point at entries.
 */
#include "sidebar/SidebarTreeModel.h"

#include <QStringList>
#include <QThreadPool>

#include <algorithm>

namespace {

// Freeing a tree of a few hundred thousand nodes, with the rows laid out for it, takes the thread that
// does it tens of milliseconds; once its rows are removed nothing here reads it, so a pool thread lets
// go of it. What the store still shares of it stays with the store.
void releaseInBackground(std::unique_ptr<SidebarTreeModel::WorkspaceRows> rows)
{
    // QThreadPool takes a copyable callable, and a lambda holding a unique_ptr is move-only. The
    // shared_ptr wrapper makes it copyable, and reset frees the rows on the pool thread.
    QThreadPool::globalInstance()->start([held = std::shared_ptr<SidebarTreeModel::WorkspaceRows>(
                                              std::move(rows))]() mutable { held.reset(); });
}

} // namespace

SidebarTreeModel::SidebarTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

SidebarTreeModel::~SidebarTreeModel() = default;

std::unique_ptr<SidebarTreeModel::WorkspaceRows> SidebarTreeModel::buildRows(const Workspace& workspace,
                                                                             const FileSystemNode& root)
{
    auto rows = std::make_unique<WorkspaceRows>();
    rows->workspace = workspace;
    // Entries point at this member, not at the caller's node. The root entry has no parent, row 0,
    // depth 0, and no children laid out yet (-1).
    rows->root = root;
    rows->entries.push_back(
        Entry{&rows->root, nullptr, 0, 0, -1, int(rows->root.children().size()), rows.get()});
    return rows;
}

// Entries are appended after whatever is already there. A folder's block stays contiguous only if
// no other folder appends in between, which is why callers finish the partial folder first.
void SidebarTreeModel::appendChildren(Entry* parent, int from, int to)
{
    // The owner and its entries belong to this model; only the const interface hands them out.
    auto* owner = const_cast<WorkspaceRows*>(parent->owner);
    const QList<FileSystemNode>& children = parent->node->children();
    const int depth = parent->depth + 1;
    for (int c = from; c < to; ++c) {
        owner->entries.push_back(
            Entry{&children.at(c), parent, c, depth, -1, int(children.at(c).children().size()), owner});
    }
}

// Appends the partial folder's remaining children and clears the partial state.
void SidebarTreeModel::finishPartial() const
{
    if (!m_partial)
        return;
    appendChildren(m_partial, m_partialDone, m_partial->childCount);
    m_partial = nullptr;
    m_partialDone = 0;
}

// Example: a folder with 1,000 children and a shown count of 200 reports 200 rows.
int SidebarTreeModel::reportedChildCount(const Entry* parent) const
{
    if (!m_shownChildren.isEmpty()) {
        const auto shown = m_shownChildren.constFind(parent);
        if (shown != m_shownChildren.constEnd())
            return *shown;
    }
    return parent->childCount;
}

int SidebarTreeModel::shownChildCount(const FileSystemNode& node) const
{
    // The search by node is linear. -1 means the folder's row count is not limited.
    for (auto it = m_shownChildren.cbegin(); it != m_shownChildren.cend(); ++it) {
        if (it.key()->node == &node)
            return it.value();
    }
    return -1;
}

const SidebarTreeModel::Entry* SidebarTreeModel::child(const Entry* parent, int row) const
{
    if (!parent || row < 0 || row >= reportedChildCount(parent))
        return nullptr;
    // Reading past the slices done on the partial folder finishes it. For example, with 300 done,
    // row 350 appends children 300 to 999.
    if (parent == m_partial) {
        if (row >= m_partialDone)
            finishPartial();
    } else if (parent->firstChild < 0) {
        // Any partial folder is finished first, so this folder's block starts right after it and
        // stays contiguous.
        finishPartial();
        auto* laidOut = const_cast<Entry*>(parent);
        laidOut->firstChild = int(parent->owner->entries.size());
        appendChildren(laidOut, 0, parent->childCount);
    }
    return &parent->owner->entries[size_t(parent->firstChild + row)];
}

bool SidebarTreeModel::layOutChildren(const QModelIndex& parent, int count)
{
    auto* folder = const_cast<Entry*>(entry(parent));
    if (!folder || parent.model() != this)
        return true;
    // A count below 1 still lays out one child per call.
    const int step = std::max(count, 1);
    const auto shown = m_shownChildren.find(folder);
    const bool hidden = shown != m_shownChildren.end();
    if (folder != m_partial) {
        // A folder already laid out, or an empty one, needs no layout and only goes on if it has
        // rows still to report.
        if (folder->firstChild >= 0 || folder->childCount == 0) {
            if (!hidden)
                return true;
        } else {
            finishPartial();
            folder->firstChild = int(folder->owner->entries.size());
            m_partial = folder;
            m_partialDone = 0;
        }
    }
    if (folder == m_partial) {
        // A hidden folder's rows are laid out as they come in; those of any other folder a slice on.
        const int base = hidden ? *shown : m_partialDone;
        // The sum is taken in 64 bits, so a huge count cannot overflow before the clamp.
        const int to = int(std::min<qint64>(folder->childCount, qint64(base) + step));
        if (to > m_partialDone) {
            appendChildren(folder, m_partialDone, to);
            m_partialDone = to;
        }
        if (m_partialDone == folder->childCount) {
            m_partial = nullptr;
            m_partialDone = 0;
        }
    }
    if (!hidden)
        return folder != m_partial;
    const int from = *shown;
    const int to = int(std::min<qint64>(folder->childCount, qint64(from) + step));
    // Rows from the shown count up to the next step are reported as inserted. Once all are shown,
    // the folder is no longer limited.
    beginInsertRows(parent, from, to - 1);
    if (to == folder->childCount)
        m_shownChildren.erase(shown);
    else
        *shown = to;
    endInsertRows();
    return to == folder->childCount;
}

bool SidebarTreeModel::hideChildren(const QModelIndex& parent)
{
    // Only a folder with children, none of them laid out, not mid-slice and not already hidden can
    // be hidden. For any other folder it returns false and changes nothing.
    const Entry* folder = entry(parent);
    if (!folder || parent.model() != this || folder->childCount == 0 || folder->firstChild >= 0 ||
        folder == m_partial || m_shownChildren.contains(folder))
        return false;
    // All its rows are reported removed, and it then reports 0 rows (and so no children) until
    // layOutChildren shows them again.
    beginRemoveRows(parent, 0, folder->childCount - 1);
    m_shownChildren.insert(folder, 0);
    endRemoveRows();
    return true;
}

QStringList SidebarTreeModel::sync(const QList<Workspace>& workspaces,
                                   const QHash<QString, FileSystemNode>& trees, const QSet<QString>& reloaded)
{
    QList<Workspace> wanted;
    QSet<QString> wantedIDs;
    for (const Workspace& workspace : workspaces) {
        // Only workspaces with a tree are kept, and only the first one with a given id. The result
        // is the ids of the workspaces whose rows were newly built.
        if (trees.contains(workspace.id) && !wantedIDs.contains(workspace.id)) {
            wanted << workspace;
            wantedIDs.insert(workspace.id);
        }
    }

    // Rows that stay must already stand in the list's order; if they do not, all of them are laid out
    // anew (the store only appends and removes, so this does not happen in practice).
    QStringList staying;
    for (const auto& rows : m_rows) {
        if (wantedIDs.contains(rows->workspace.id))
            staying << rows->workspace.id;
    }
    QStringList staysInOrder;
    for (const Workspace& workspace : std::as_const(wanted)) {
        if (staying.contains(workspace.id))
            staysInOrder << workspace.id;
    }
    // Example: current rows A, B, C and wanted C, A give staying A, C but C, A in wanted order.
    // Every row is then removed and rebuilt.
    const bool reorder = staying != staysInOrder;

    // Rows that go, or that a load replaces, leave first; the rest keep their relative order.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        const QString& id = m_rows[size_t(row)]->workspace.id;
        if (reorder || !wantedIDs.contains(id) || reloaded.contains(id)) {
            // What refers into the rows that go is dropped with them, not before: until then they
            // are still asked for.
            beginRemoveRows({}, row, row);
            std::unique_ptr<WorkspaceRows> gone = std::move(m_rows[size_t(row)]);
            m_rows.erase(m_rows.begin() + row);
            // Partial and shown state that points into the rows being removed is cleared before
            // endRemoveRows, so nothing is left pointing into them.
            if (m_partial && m_partial->owner == gone.get()) {
                m_partial = nullptr;
                m_partialDone = 0;
            }
            m_shownChildren.removeIf([&gone](const auto& shown) { return shown.key()->owner == gone.get(); });
            endRemoveRows();
            releaseInBackground(std::move(gone));
        }
    }

    QStringList inserted;
    for (int position = 0; position < int(wanted.size()); ++position) {
        const Workspace& workspace = wanted.at(position);
        // Example: rows A, C and wanted A, B, C. A matches, B is built and inserted at 1, and C
        // then matches at 2. A matching row only takes the new workspace values.
        if (position < int(m_rows.size()) && m_rows[size_t(position)]->workspace.id == workspace.id) {
            m_rows[size_t(position)]->workspace = workspace;
            continue;
        }
        // The tree is present, since wanted holds only ids found in trees.
        std::unique_ptr<WorkspaceRows> rows = buildRows(workspace, trees.value(workspace.id));
        beginInsertRows({}, position, position);
        m_rows.insert(m_rows.begin() + position, std::move(rows));
        endInsertRows();
        inserted << workspace.id;
    }
    return inserted;
}

const SidebarTreeModel::Entry* SidebarTreeModel::entry(const QModelIndex& index)
{
    return index.isValid() ? static_cast<const Entry*>(index.internalPointer()) : nullptr;
}

int SidebarTreeModel::rowOf(const WorkspaceRows* rows) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].get() == rows)
            return int(i);
    }
    return -1;
}

QModelIndex SidebarTreeModel::indexOf(const Entry* e) const
{
    if (!e)
        return {};
    // A root entry's row is its workspace's position, found by a linear search. It is -1 once its
    // rows are gone.
    const int row = e->parent ? e->row : rowOf(e->owner);
    if (row < 0)
        return {};
    return createIndex(row, 0, const_cast<Entry*>(e));
}

QModelIndex SidebarTreeModel::rootIndex(const QString& workspaceID) const
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i]->workspace.id == workspaceID)
            return createIndex(int(i), 0, const_cast<Entry*>(&m_rows[i]->entries.front()));
    }
    return {};
}

QModelIndex SidebarTreeModel::indexForKey(int workspaceRow, const QString& key) const
{
    if (workspaceRow < 0 || workspaceRow >= int(m_rows.size()))
        return {};
    const WorkspaceRows& rows = *m_rows[size_t(workspaceRow)];
    const Entry* e = &rows.entries.front();
    while (e) {
        const QString& id = e->node->id();
        if (id == key)
            return indexOf(e);
        // Each step requires the node's id to be a prefix of the key, ending at a '/' (or itself
        // ending in '/'). Example: key a/b/c passes a, then goes into a/b.
        const bool inside = key.size() > id.size() && key.startsWith(id) &&
                            (id.endsWith(QLatin1Char('/')) || key.at(id.size()) == QLatin1Char('/'));
        if (!inside)
            return {};
        const Entry* next = nullptr;
        for (int c = 0; c < e->childCount && !next; ++c) {
            const QString& childID = e->node->children().at(c).id();
            if (key == childID || (key.startsWith(childID) && key.size() > childID.size() &&
                                   key.at(childID.size()) == QLatin1Char('/')))
                next = child(e, c);
        }
        e = next;
    }
    return {};
}

int SidebarTreeModel::laidOutCount() const
{
    int count = 0;
    for (const auto& rows : m_rows)
        count += int(rows->entries.size());
    return count;
}

QModelIndex SidebarTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid()) {
        if (row >= int(m_rows.size()))
            return {};
        return createIndex(row, 0, const_cast<Entry*>(&m_rows[size_t(row)]->entries.front()));
    }
    // Asking for a child row may lay out that folder's children.
    const Entry* c = child(entry(parent), row);
    return c ? createIndex(row, 0, const_cast<Entry*>(c)) : QModelIndex();
}

QModelIndex SidebarTreeModel::parent(const QModelIndex& child) const
{
    const Entry* e = entry(child);
    if (!e || !e->parent)
        return {};
    return indexOf(e->parent);
}

int SidebarTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_rows.size());
    const Entry* e = entry(parent);
    // Hidden folders report their shown count, which hasChildren follows.
    return e ? reportedChildCount(e) : 0;
}

int SidebarTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool SidebarTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant SidebarTreeModel::data(const QModelIndex& index, int role) const
{
    const Entry* e = entry(index);
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return e->node->name();
    case Qt::AccessibleTextRole:
        // Roots for which isNotAnsweringRoot holds read out with that status added after the name.
        return isNotAnsweringRoot(*e) ? e->node->name() + QStringLiteral(", ") + notAnsweringText().toLower()
                                      : e->node->name();
    default:
        return {};
    }
}

Qt::ItemFlags SidebarTreeModel::flags(const QModelIndex& index) const
{
    const Entry* e = entry(index);
    if (!e)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    // Only files are marked as never having children. A folder keeps its expander even when empty.
    if (!e->node->isDirectory())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}
