#include "preview/FolderListing.h"

#include <QDir>
#include <QFileInfo>

namespace FolderListing {

FolderEntry makeEntry(const QFileInfo& info)
{
    FolderEntry entry;
    entry.url = QUrl::fromLocalFile(info.filePath());
    entry.name = info.fileName();
    entry.isDirectory = info.isDir();
    if (info.exists()) {
        const QDateTime modified = info.lastModified();
        if (modified.isValid())
            entry.modified = modified;
        if (!entry.isDirectory)
            entry.size = info.size();
    }
    // The kind is our own text rather than the MIME database's localized comment, so the column
    // reads the same in every locale and sorts the same in tests.
    entry.kind = FolderEntry::kindText(entry.url, entry.isDirectory);
    return entry;
}

QList<FolderEntry> list(const QString& folderPath)
{
    const QDir dir(folderPath);
    // entryInfoList prefetches each item's stat with the listing, so building entries does not go back
    // to the disk per item.
    const QFileInfoList infos = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                  QDir::NoSort);
    QList<FolderEntry> entries;
    entries.reserve(infos.size());
    for (const QFileInfo& info : infos)
        entries.append(makeEntry(info));
    return entries;
}

} // namespace FolderListing
