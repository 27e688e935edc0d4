#include "sidebar/SidebarNodeRow.h"

#include "stores/FileSystemNode.h"

namespace SidebarNodeRow {

namespace {
// The text after the name's last dot; none for a name that only starts with a dot.
QString pathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}
} // namespace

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
    const QString ext = pathExtension(node.name()).toLower();
    if (ext == QLatin1String("md") || ext == QLatin1String("txt"))
        return QStringLiteral("doc.text");
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mov") || ext == QLatin1String("m4v"))
        return QStringLiteral("film");
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
        ext == QLatin1String("webp") || ext == QLatin1String("heic"))
        return QStringLiteral("photo");
    if (ext == QLatin1String("mp3") || ext == QLatin1String("wav") || ext == QLatin1String("m4a"))
        return QStringLiteral("waveform");
    if (ext == QLatin1String("json"))
        return QStringLiteral("curlybraces");
    return QStringLiteral("doc");
}

bool isWorkspaceRoot(const QString& nodeKey, const QString& workspaceID)
{
    return nodeKey == workspaceID;
}

} // namespace SidebarNodeRow
