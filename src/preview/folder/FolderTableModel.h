#pragma once

#include "files/FolderEntry.h"
#include "preview/folder/ThumbnailCache.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>

// The sorted entries of the shown folder, one row each, for both the table and the grid. Rows ask for
// their thumbnail only when first painted; a thumbnail that arrives later is applied to the row whose
// entry is still that version of that file, wherever the row has moved since, or to none.
class FolderTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTableModel)

public:
    enum Column
    {
        nameColumn,
        modifiedColumn,
        sizeColumn,
        kindColumn,
        columnCount_
    };

    enum Role
    {
        symbolRole = Qt::UserRole + 1, // QString: the entry's symbol name
        thumbnailRole,                 // QImage, null while there is none
        isDirectoryRole,
        // The thumbnail as the grid tile and the table row draw it (see FolderItemDelegate), null while
        // there is none.
        tileThumbnailRole,
        rowThumbnailRole,
        modifiedWithoutYearRole, // QString: the date modified without its year
    };

    explicit FolderTableModel(ThumbnailCache* thumbnails, QObject* parent = nullptr);

    void setEntries(const QList<FolderEntry>& sortedEntries);
    const QList<FolderEntry>& entries() const { return m_entries; }
    const FolderEntry* entryAt(int row) const;
    int rowOf(const QString& path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QString columnTitle(int column);

    // Thumbnails made for their keys (each one version of the file at its path): repaints the rows
    // still showing those versions, as a few ranges.
    void applyThumbnails(const QList<ThumbnailCache::Ready>& ready);

private:
    QString keyOf(const FolderEntry& entry) const;
    const ThumbnailCache::Thumbnail* thumbnailOf(int row) const;

    ThumbnailCache* m_thumbnails;
    QList<FolderEntry> m_entries;
    // Built when first needed: most listings are shown and replaced without a thumbnail ever arriving.
    mutable QHash<QString, int> m_rowByPath;
    mutable bool m_rowByPathIsCurrent = false;
    // Thumbnails asked for and not made yet, by key, with the row that asked.
    mutable QHash<QString, int> m_waitingRows;
    QLocale m_locale;
};
