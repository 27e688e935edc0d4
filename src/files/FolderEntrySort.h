#pragma once

#include "files/FolderEntry.h"

#include <QCollator>
#include <QList>

enum class FolderSortColumn
{
    name,
    modified,
    size,
    kind
};

enum class FolderSortDirection
{
    ascending,
    descending
};

// The folder view's order: directories first whatever the direction, then the column (absent dates and
// sizes count as larger), then the name ascending as the tie-break in both directions. Names compare as
// a file browser does: case-insensitive, with numbers inside names compared by value ("file2" before
// "file10").
class FolderEntrySort
{
public:
    FolderEntrySort(FolderSortColumn column, FolderSortDirection direction,
                    const QLocale& locale = QLocale());

    // True when `a` goes before `b`; a strict weak order, false both ways for equal entries.
    bool compareEntries(const FolderEntry& a, const FolderEntry& b) const;
    // `entries` in this order; a stable sort, so equal entries keep their listing order.
    QList<FolderEntry> sorted(QList<FolderEntry> entries) const;

    static FolderSortDirection toggled(FolderSortDirection direction);

private:
    FolderSortColumn m_column;
    FolderSortDirection m_direction;
    QCollator m_collator;
};
