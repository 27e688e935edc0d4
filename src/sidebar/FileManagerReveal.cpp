/*
 * Reveals a file by sending ShowItems with its file URI to the file manager over D-Bus. When the
 * bus is not connected, or the asynchronous call comes back with an error, it opens the parent
 * folder instead.
 */
#include "sidebar/FileManagerReveal.h"

#include "platform/StandardPath.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

QUrl FileManagerReveal::parentFolder(const QUrl& fileUrl)
{
    const QString path = StandardPath::ofUrl(fileUrl);
    // An empty path or the root maps to the root folder, because the root has no parent to show.
    if (path.isEmpty() || path == QLatin1String("/"))
        return QUrl::fromLocalFile(QStringLiteral("/"));
    return QUrl::fromLocalFile(QFileInfo(path).path());
}

void FileManagerReveal::reveal(const QUrl& fileUrl)
{
    reveal(fileUrl, Target());
}

void FileManagerReveal::reveal(const QUrl& fileUrl, Target target)
{
    // The opener is captured by value into the reply lambda, so the fallback can still run after
    // reveal has returned.
    FolderOpener openFolder = target.openFolder ? target.openFolder : FolderOpener([](const QUrl& folder) {
        return QDesktopServices::openUrl(folder);
    });
    const QUrl folder = parentFolder(fileUrl);
    if (!target.bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(target.service, target.path,
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup-id string, which is sent empty here.
    call << QStringList{QUrl::fromLocalFile(StandardPath::ofUrl(fileUrl)).toString(QUrl::FullyEncoded)}
         << QString();
    auto* watcher = new QDBusPendingCallWatcher(target.bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, openFolder, folder] {
        if (QDBusPendingReply<>(*watcher).isError())
            openFolder(folder);
        // The watcher has no parent, so it is deleted here whatever the reply was.
        watcher->deleteLater();
    });
}
