/*
 * Exposes an already sorted list of folder entries as a flat table model: name, date, size and
 * kind columns, plus roles for a symbol name, the directory flag and a thumbnail. setEntries
 * resets the model and rebuilds a map from local path to row. Thumbnails are asked of the
 * ThumbnailCache only from data, and when the cache signals thumbnailReady, the map finds the row
 * so that only its name cell is refreshed.
 */
#include "preview/FolderTableModel.h"

#include "preview/ThumbnailCache.h"

FolderTableModel::FolderTableModel(ThumbnailCache* thumbnails, QObject* parent)
    : QAbstractTableModel(parent), m_thumbnails(thumbnails)
{
    // With no cache, no thumbnail is ever requested or applied.
    if (m_thumbnails)
        connect(m_thumbnails, &ThumbnailCache::thumbnailReady, this, &FolderTableModel::applyThumbnail);
}

// Entries keep the order given, since the model does no sorting. The full reset makes attached
// views drop their selection and persistent indexes.
void FolderTableModel::setEntries(const QList<FolderEntry>& sortedEntries)
{
    beginResetModel();
    m_entries = sortedEntries;
    m_rowByPath.clear();
    m_rowByPath.reserve(m_entries.size());
    for (int row = 0; row < m_entries.size(); ++row)
        m_rowByPath.insert(m_entries.at(row).url.toLocalFile(), row);
    endResetModel();
}

const FolderEntry* FolderTableModel::entryAt(int row) const
{
    // Null for any row outside the list, which lets data answer empty for invalid or stale
    // indexes.
    return row >= 0 && row < m_entries.size() ? &m_entries.at(row) : nullptr;
}

int FolderTableModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children, which keeps the table flat.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int FolderTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QString FolderTableModel::keyOf(const FolderEntry& entry) const
{
    // The size and modification time go into the key, with -1 and an invalid QDateTime where
    // either is absent.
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
        // Sizes are right-aligned so their digits line up; every other column is left-aligned.
        return index.column() == sizeColumn ? int(Qt::AlignRight | Qt::AlignVCenter)
                                            : int(Qt::AlignLeft | Qt::AlignVCenter);
    case symbolRole:
        return FolderEntry::symbolName(entry->url, entry->isDirectory);
    case isDirectoryRole:
        return entry->isDirectory;
    case thumbnailRole: {
        QImage image;
        // Folders have no thumbnail; asking only here means only painted rows ever ask.
        if (!entry->isDirectory && m_thumbnails)
            m_thumbnails->lookup(keyOf(*entry), entry->url.toLocalFile(), &image);
        return image;
    }
    }
    return {};
}

QVariant FolderTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and every role other than display get nothing.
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

void FolderTableModel::applyThumbnail(const QString& key, const QString& path, const QImage& image)
{
    // A null image leaves the row as it is.
    if (image.isNull())
        return;
    const int row = rowOf(path);
    // The row may now hold another version of the file (re-listed after a save): leave it alone.
    if (row < 0 || keyOf(m_entries.at(row)) != key)
        return;
    // Only the name cell is signalled, and only for the thumbnail role, so the other columns are
    // not re-read.
    const QModelIndex cell = index(row, nameColumn);
    Q_EMIT dataChanged(cell, cell, {thumbnailRole});
}
