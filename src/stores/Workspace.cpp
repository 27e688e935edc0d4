/*
 * Builds workspaces from folder URLs and lists their ids in order.
 */
#include "stores/Workspace.h"

#include "platform/StandardPath.h"

Workspace Workspace::forFolder(const QUrl& folderUrl)
{
    Workspace w;
    w.id = StandardPath::ofUrl(folderUrl);
    const QString path = w.id;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "/", lastIndexOf gives 0 and mid(1) would be empty, hence the special case; "/a/b" gives
    // "b".
    w.name = (path == QLatin1String("/")) ? QStringLiteral("/") : path.mid(slash + 1);
    w.url = folderUrl;
    return w;
}

QStringList Workspace::ids(const QList<Workspace>& workspaces)
{
    QStringList ids;
    ids.reserve(workspaces.size());
    for (const Workspace& w : workspaces)
        ids << w.id;
    return ids;
}
