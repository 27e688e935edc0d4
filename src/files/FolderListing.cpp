#include "files/FolderListing.h"

#include <QFile>
#include <QTimeZone>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderListing {

FolderEntry makeEntry(const QString& folderPath, const QString& name, const struct stat* status)
{
    FolderEntry entry;
    entry.url = QUrl::fromLocalFile(folderPath + QLatin1Char('/') + name);
    entry.name = name;
    entry.isDirectory = status && S_ISDIR(status->st_mode);
    if (status) {
        // Kept in UTC: turning every listed time into local time asks the time-zone database once per
        // item; the table does that only for the rows it paints.
        const qint64 ms = qint64(status->st_mtim.tv_sec) * 1000 + status->st_mtim.tv_nsec / 1'000'000;
        entry.modified = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        if (!entry.isDirectory)
            entry.size = qint64(status->st_size);
    }
    // The kind is our own text rather than the MIME database's localized comment, so the column
    // reads the same in every locale and sorts the same in tests.
    entry.kind = FolderEntry::kindText(entry.url, entry.isDirectory);
    return entry;
}

QList<FolderEntry> list(const QString& folderPath)
{
    QList<FolderEntry> entries;
    const QByteArray encoded = QFile::encodeName(folderPath);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir);
    QString base = folderPath;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base == QLatin1String("/"))
        base.clear();
    // One status per item, read relative to the open folder (following links, so a link to a folder
    // lists as a folder).
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue; // ".", ".." and hidden items
        struct stat status;
        const bool readable = ::fstatat(dirFd, item->d_name, &status, 0) == 0;
        entries.append(makeEntry(base, QFile::decodeName(item->d_name), readable ? &status : nullptr));
    }
    ::closedir(dir);
    return entries;
}

} // namespace FolderListing
