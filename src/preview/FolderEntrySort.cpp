/*
 * Orders folder entries for the folder view. Folders always come before files, then the chosen
 * column decides in the chosen direction, and ties fall back to ascending name order. Name and
 * kind go through a numeric, case-insensitive collator; date and size go through compareOptional.
 * sorted runs a stable sort over its own copy of the list, with compareEntries as the less-than.
 */
#include "preview/FolderEntrySort.h"

#include <algorithm>

namespace {

// Three-way result (-1, 0 or 1) built from operator< alone, so T needs no other comparison.
template <typename T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b)
{
    if (!a && !b)
        return 0;
    if (!a)
        return 1; // an absent value is larger
    if (!b)
        return -1;
    if (*a < *b)
        return -1;
    if (*b < *a)
        return 1;
    return 0;
}

} // namespace

FolderEntrySort::FolderEntrySort(FolderSortColumn column, FolderSortDirection direction, const QLocale& locale)
    : m_column(column), m_direction(direction),
      // The C locale's collator compares code points, which would put "file10" before "file2".
      m_collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale)
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool FolderEntrySort::compareEntries(const FolderEntry& a, const FolderEntry& b) const
{
    // True when a is the folder. This runs before the direction is consulted, so folders lead in
    // both directions.
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;

    int result = 0;
    switch (m_column) {
    case FolderSortColumn::name:
        result = m_collator.compare(a.name, b.name);
        break;
    case FolderSortColumn::kind:
        result = m_collator.compare(a.kind, b.kind);
        break;
    case FolderSortColumn::modified:
        result = compareOptional(a.modified, b.modified);
        break;
    case FolderSortColumn::size:
        result = compareOptional(a.size, b.size);
        break;
    }
    // Only the column comparison is flipped. With sizes 10, 20 and one missing, ascending gives
    // 10, 20, missing, and descending gives missing, 20, 10.
    if (result != 0)
        return m_direction == FolderSortDirection::ascending ? result < 0 : result > 0;
    // Equal column values, or equal collation under the chosen column, fall back to name ascending
    // whatever the direction.
    return m_collator.compare(a.name, b.name) < 0;
}

QList<FolderEntry> FolderEntrySort::sorted(QList<FolderEntry> entries) const
{
    std::stable_sort(entries.begin(), entries.end(),
                     [this](const FolderEntry& a, const FolderEntry& b) { return compareEntries(a, b); });
    return entries;
}

FolderSortDirection FolderEntrySort::toggled(FolderSortDirection direction)
{
    return direction == FolderSortDirection::ascending ? FolderSortDirection::descending
                                                       : FolderSortDirection::ascending;
}
