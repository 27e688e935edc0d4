#pragma once

#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

// Shows a file or folder in the desktop's file manager: asks the file manager over the session bus
// (org.freedesktop.FileManager1.ShowItems) to open its folder with the item selected, and when no
// file manager answers, opens the item's parent folder in whatever the desktop opens folders with.
// The path only ever travels as a URI argument, never through a shell.
class FileManagerReveal
{
public:
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    struct Target
    {
        QDBusConnection bus = SessionBus::connection();
        QString service = QStringLiteral("org.freedesktop.FileManager1");
        QString path = QStringLiteral("/org/freedesktop/FileManager1");
        // The fallback; unset means QDesktopServices::openUrl.
        FolderOpener openFolder;
    };

    // Returns at once; the bus call and any fallback complete later on the calling thread.
    static void reveal(const QUrl& fileUrl);
    static void reveal(const QUrl& fileUrl, Target target);

    // The folder that holds `fileUrl` (for the root folder, itself).
    static QUrl parentFolder(const QUrl& fileUrl);
};
