#pragma once

#include "files/FolderEntry.h"

#include <QHash>
#include <QList>

struct stat;

// Lists a folder one level deep, without hidden items, as folder-view entries. Plain values in and
// out, so it runs on a pool thread; a folder that cannot be listed gives an empty list.
namespace FolderListing {

QList<FolderEntry> list(const QString& folderPath);
// One entry for the item `name` of the folder, from its status (null when the item cannot be read,
// such as a broken link). A symlink to a folder counts as a folder, as in the sidebar's tree. `kinds`,
// when given, keeps the kinds found so far by the shape of the name, for the rest of one listing.
FolderEntry makeEntry(const QString& folderPath, const QString& name, const struct stat* status,
                      QHash<QString, QString>* kinds = nullptr);

} // namespace FolderListing
