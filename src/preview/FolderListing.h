#pragma once

#include "preview/FolderEntry.h"

#include <QFileInfo>
#include <QList>

// Lists a folder one level deep, without hidden items, as folder-view entries. Plain values in and
// out, so it runs on a pool thread; a folder that cannot be listed gives an empty list.
namespace FolderListing {

QList<FolderEntry> list(const QString& folderPath);
// One entry for a listed item. A symlink to a folder counts as a folder, as in the sidebar's tree.
FolderEntry makeEntry(const QFileInfo& info);

} // namespace FolderListing
