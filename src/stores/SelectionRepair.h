#pragma once

#include "stores/Workspace.h"
#include "stores/WorkspaceNode.h"

#include <QUrl>

#include <functional>
#include <optional>

class AppNavigationStore;
class WorkspaceStore;

// Keeps the navigation's selection pointing at something that exists: a selected file or folder that
// vanished gives way to the nearest existing folder above it in its workspace, a removed workspace to
// the first listed one's root, and no workspace at all to no selection. It reads the two stores and
// writes only the selection; the window calls it when the list or a tree changes. A vanished file
// that holds unsaved edits stays selected while the edits exist (the user may still save them).
class SelectionRepair
{
public:
    SelectionRepair(const WorkspaceStore& workspaces, AppNavigationStore& navigation);

    void ensureSelection();
    // Asked before a vanished selection is moved: true keeps it.
    void setHoldsUnsavedEdits(std::function<bool()> check) { m_holdsUnsavedEdits = std::move(check); }
    // The nearest existing folder above `url` that lies inside the workspace, else the workspace's
    // root while it exists, else nothing. A workspace at "/" holds every path.
    static std::optional<WorkspaceNode> nearestExistingNode(const QUrl& url, const Workspace& workspace);

private:
    const WorkspaceStore& m_workspaces;
    AppNavigationStore& m_navigation;
    std::function<bool()> m_holdsUnsavedEdits;
};
