/*
 * Presents a flat list of folder entries as table rows, answering each view role from the entry
 * and asking the thumbnail cache only when a thumbnail role is read. setEntries swaps in a new
 * list and discards both the path index and the record of rows waiting for thumbnails. When the
 * cache reports finished thumbnails, applyThumbnails finds each row through that record, or
 * through the path index that rowOf builds on demand, and repaints only rows whose entry still has
 * the same key.
 */
#include "preview/folder/FolderTableModel.h"

#include "preview/folder/ThumbnailCache.h"

#include <algorithm>

FolderTableModel::FolderTableModel(ThumbnailCache* thumbnails, QObject* parent)
    : QAbstractTableModel(parent), m_thumbnails(thumbnails)
{
    // Without a cache nothing is connected and thumbnailOf returns null, so the thumbnail roles
    // stay empty.
    if (m_thumbnails)
        connect(m_thumbnails, &ThumbnailCache::thumbnailsReady, this, &FolderTableModel::applyThumbnails);
}

void FolderTableModel::setEntries(const QList<FolderEntry>& sortedEntries)
{
    beginResetModel();
    m_entries = sortedEntries;
    // Rows recorded against the old list would point at other entries, so the path index is marked
    // stale and the waiting rows are dropped.
    m_rowByPath.clear();
    m_rowByPathIsCurrent = false;
    m_waitingRows.clear();
    endResetModel();
}

int FolderTableModel::rowOf(const QString& path) const
{
    // Rebuilt once after each reset; with duplicate paths the later row overwrites the earlier,
    // and an unknown path gives -1.
    if (!m_rowByPathIsCurrent) {
        m_rowByPath.reserve(m_entries.size());
        for (int row = 0; row < m_entries.size(); ++row)
            m_rowByPath.insert(m_entries.at(row).url.toLocalFile(), row);
        m_rowByPathIsCurrent = true;
    }
    return m_rowByPath.value(path, -1);
}

const FolderEntry* FolderTableModel::entryAt(int row) const
{
    // An invalid index has row -1, which lands here and gives null.
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row) : nullptr;
}

int FolderTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

int FolderTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString FolderTableModel::keyOf(const FolderEntry& entry) const
{
    // A missing size becomes -1 and a missing date a null QDateTime, so every entry still gets a
    // key.
    return ThumbnailCache::keyFor(entry.url.toLocalFile(), entry.size.value_or(-1),
                                  entry.modified.value_or(QDateTime()));
}

QVariant FolderTableModel::data(const QModelIndex& index, int role) const
{
    const FolderEntry* entry = entryAt(index.row());
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case nameColumn:
            return entry->name;
        case modifiedColumn:
            return FolderEntry::modifiedText(entry->modified, m_locale);
        case sizeColumn:
            return FolderEntry::sizeText(entry->size, m_locale);
        case kindColumn:
            return entry->kind;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == sizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    case modifiedWithoutYearRole:
        return FolderEntry::modifiedTextWithoutYear(entry->modified, m_locale);
    case symbolRole:
        return FolderEntry::symbolName(entry->url, entry->isDirectory);
    case isDirectoryRole:
        return entry->isDirectory;
    case thumbnailRole:
    case tileThumbnailRole:
    case rowThumbnailRole: {
        const ThumbnailCache::Thumbnail* thumbnail = thumbnailOf(index.row());
        if (!thumbnail)
            return QImage();
        if (role == thumbnailRole)
            return thumbnail->image;
        // Rendition 0 is the tile and 1 the row; value() gives a default image when that rendition
        // is absent.
        return thumbnail->renditions.value(role == tileThumbnailRole ? 0 : 1);
    }
    }
    return {};
}

const ThumbnailCache::Thumbnail* FolderTableModel::thumbnailOf(int row) const
{
    const FolderEntry& entry = m_entries.at(row);
    // Folders have no thumbnail; asking only here means only painted rows ever ask.
    if (entry.isDirectory || !m_thumbnails)
        return nullptr;
    const QString key = keyOf(entry);
    const ThumbnailCache::Thumbnail* thumbnail =
        m_thumbnails->lookup(key, entry.url.toLocalFile(), entry.modified.value_or(QDateTime()));
    if (!thumbnail) {
        // Remember where it was asked for, so its arrival finds the row without a search.
        m_waitingRows.insert(key, row);
    }
    return thumbnail;
}

QVariant FolderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return columnTitle(section);
}

QString FolderTableModel::columnTitle(int column)
{
    switch (column) {
    case nameColumn:
        return QStringLiteral("Name");
    case modifiedColumn:
        return QStringLiteral("Date Modified");
    case sizeColumn:
        return QStringLiteral("Size");
    case kindColumn:
        return QStringLiteral("Kind");
    }
    return {};
}

void FolderTableModel::applyThumbnails(const QList<ThumbnailCache::Ready>& ready)
{
    QList<int> rows;
    for (const ThumbnailCache::Ready& made : ready) {
        // Results without an image are skipped and repaint nothing.
        if (!made.hasImage)
            continue;
        const auto waiting = m_waitingRows.constFind(made.key);
        // A key recorded by thumbnailOf gives its row directly; otherwise the path is looked up,
        // giving -1 if the file is no longer listed.
        const int row = waiting != m_waitingRows.constEnd() ? *waiting : rowOf(made.path);
        m_waitingRows.remove(made.key);
        // The row may now hold another version of the file (re-listed after a save): leave it alone.
        if (row >= 0 && row < m_entries.size() && keyOf(m_entries.at(row)) == made.key)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    // One change per run of neighbouring rows, so a batch repaints the view once or a few times.
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        // For rows 7, 3, 4, 5, 9, sorting gives 3, 4, 5, 7, 9 and the runs 3–5, 7 and 9: three
        // signals. The <= also folds a repeated row into its run.
        while (j + 1 < rows.size() && rows.at(j + 1) <= rows.at(j) + 1)
            ++j;
        Q_EMIT dataChanged(index(rows.at(i), nameColumn), index(rows.at(j), nameColumn),
                           {thumbnailRole, tileThumbnailRole, rowThumbnailRole});
        i = j + 1;
    }
}
