/*
 * Picks a sidebar row's symbol: the workspace box for a root, a gear-badged folder for directories
 * named exactly reels or projects, a plain folder for other directories, and for files a symbol
 * chosen from the name's suffix.
 */
#include "sidebar/SidebarNodeRow.h"

#include "files/FileKind.h"
#include "stores/FileSystemNode.h"

namespace SidebarNodeRow {

QString iconName(const FileSystemNode& node, bool isWorkspaceRoot)
{
    if (isWorkspaceRoot)
        return QStringLiteral("shippingbox");
    if (node.isDirectory()) {
        const QString name = node.name();
        if (name == QLatin1String("reels") || name == QLatin1String("projects"))
            return QStringLiteral("folder.badge.gearshape");
        return QStringLiteral("folder");
    }
    return FileKinds::symbolOfSuffix(FileKinds::suffixOf(node.name()));
}

bool isWorkspaceRoot(const QString& nodeKey, const QString& workspaceID)
{
    return nodeKey == workspaceID;
}

} // namespace SidebarNodeRow
