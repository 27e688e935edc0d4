/*
 * Repairs the navigation selection after the workspace list or a tree changes, by checking the
 * selected node against the listed workspaces and the disk. ensureSelection leaves a live
 * selection alone and consults the unsaved-edits hook only once the file is gone. In that case it
 * moves upward through nearestExistingNode. A selection whose workspace is no longer listed, or no
 * selection at all, falls back to the first workspace's root.
 */
#include "stores/SelectionRepair.h"

#include "platform/StandardPath.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QFileInfo>

namespace {

bool existsAt(const QString& path)
{
    // An empty path counts as missing, so a URL that is not a local file, whose toLocalFile is
    // empty, never passes as existing.
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace

SelectionRepair::SelectionRepair(const WorkspaceStore& workspaces, AppNavigationStore& navigation)
    : m_workspaces(workspaces), m_navigation(navigation)
{}

void SelectionRepair::ensureSelection()
{
    const OptionalWorkspaceNode selection = m_navigation.selection();
    if (selection) {
        // A selection whose workspaceID is not listed anymore drops through to the first-workspace
        // fallback below.
        if (const std::optional<Workspace> workspace = m_workspaces.workspaceWithID(selection->workspaceID)) {
            if (existsAt(selection->url.toLocalFile()))
                return;
            // The hook is optional: while it is unset, a vanished selection is always moved.
            if (m_holdsUnsavedEdits && m_holdsUnsavedEdits())
                return;
            // This can set no selection at all when neither an ancestor inside the workspace nor
            // its root exists, even though workspaces remain listed.
            m_navigation.setSelection(nearestExistingNode(selection->url, *workspace));
            return;
        }
    }
    const QList<Workspace>& workspaces = m_workspaces.workspaces();
    if (workspaces.isEmpty())
        m_navigation.setSelection(std::nullopt);
    else
        m_navigation.setSelection(WorkspaceNode{workspaces.first().id, workspaces.first().url});
}

// The walk starts at the parent of `url`, since the caller only asks once `url` itself is missing.
// Example: root /w, url /w/a/b/c.txt, only /w/a on disk; /w/a/b is missing, /w/a exists and is
// returned.
std::optional<WorkspaceNode> SelectionRepair::nearestExistingNode(const QUrl& url, const Workspace& workspace)
{
    const QString root = StandardPath::ofUrl(workspace.url);
    QString candidate = StandardPath::standardized(StandardPath::ofUrl(url) + QStringLiteral("/.."));
    while (true) {
        // The walk stops where it leaves the workspace; a root of "/" holds every path.
        if (!StandardPath::isSameOrInside(candidate, root))
            break;
        if (existsAt(candidate))
            return WorkspaceNode{workspace.id, QUrl::fromLocalFile(candidate)};
        const QString parent = StandardPath::standardized(candidate + QStringLiteral("/.."));
        // A parent equal to its candidate means the top of the path was reached, and stopping
        // keeps the loop from spinning there.
        if (parent == candidate)
            break;
        candidate = parent;
    }
    // The workspace's own URL is returned, not one rebuilt from its standardized path.
    if (existsAt(root))
        return WorkspaceNode{workspace.id, workspace.url};
    return std::nullopt;
}
