#pragma once

#include <QString>

class FileSystemNode;

// What one file-tree row of the sidebar shows, as plain rules with no widget behind them: its icon, its
// geometry and when it counts as its workspace's root. The painting delegate and the tree view both
// read these, so the row they draw and the row they hit-test are the same row.
namespace SidebarNodeRow {

constexpr int rowHeight = 28;
// One row plus the one-point gap to the next.
constexpr int rowPitch = rowHeight + 1;
constexpr int indentStep = 14;
constexpr int leadingBase = 6;
constexpr int trailingPadding = 8;
constexpr int chevronWidth = 14;
constexpr int chevronHeight = 18;
constexpr int iconFrame = 16;
constexpr int spacing = 6;
constexpr qreal cornerRadius = 6;
constexpr qreal rootNamePixelSize = 13;
constexpr qreal namePixelSize = 12;
constexpr qreal rootIconOpacity = 0.72;

// The space before the chevron: depth × 14 + 6.
constexpr int leadingInset(int depth)
{
    return depth * indentStep + leadingBase;
}

// The symbol shown for a node; the workspace root always gets the workspace box.
QString iconName(const FileSystemNode& node, bool isWorkspaceRoot);

// A row stands for its workspace when its node is the folder the workspace names (a workspace whose
// folder moved after its tree was scanned shows an ordinary folder row).
bool isWorkspaceRoot(const QString& nodeKey, const QString& workspaceID);

} // namespace SidebarNodeRow
