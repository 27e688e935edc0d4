/*
 * Orders folder entries for the view by one column and direction, with directories first and an
 * ascending name as the last tie-break. compareEntries compares two entries through the collator
 * each time. sorted gives the same order but works on precomputed collation keys and an index
 * array, then moves the entries into that order. Both paths use the one collator that the
 * constructor sets up, so they agree. toggled only flips a direction.
 */
#include "files/FolderEntrySort.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// A three-way result (-1, 0, 1) that needs only operator< on T. An absent value sorts after any
// present one: with a empty and b holding 5 it gives 1, so ascending puts a last and descending
// puts it first.
template <typename T> int compareOptional(const std::optional<T>& a, const std::optional<T>& b)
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

FolderEntrySort::FolderEntrySort(FolderSortColumn column, FolderSortDirection direction,
                                 const QLocale& locale)
    : m_column(column), m_direction(direction),
      // The C locale's collator compares code points, which would put "file10" before "file2".
      m_collator(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale)
{
    // Both settings apply to compare and to sortKey alike, which keeps compareEntries and sorted
    // in the same order.
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool FolderEntrySort::compareEntries(const FolderEntry& a, const FolderEntry& b) const
{
    // Decided before the column and never reversed by the direction. When both are directories or
    // both are files, the column decides.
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
    // The direction flips only the column's result. The name tie-break below stays ascending: two
    // files of equal size come out a-to-z in either direction.
    if (result != 0)
        return m_direction == FolderSortDirection::ascending ? result < 0 : result > 0;
    return m_collator.compare(a.name, b.name) < 0;
}

QList<FolderEntry> FolderEntrySort::sorted(QList<FolderEntry> entries) const
{
    // The same order as compareEntries, with each text's collation key made once per entry: comparing
    // two keys is a byte comparison, where the collator would redo its work in every comparison of the
    // sort (a large folder sorts several times faster this way).
    const qsizetype count = entries.size();
    // Name keys are built for every column, because the tie-break always compares names.
    std::vector<QCollatorSortKey> names;
    names.reserve(count);
    for (const FolderEntry& entry : entries)
        names.push_back(m_collator.sortKey(entry.name));

    std::vector<int> kindIndex;
    std::vector<QCollatorSortKey> kinds;
    std::vector<std::optional<qint64>> times;
    // Size needs nothing precomputed, since its integers compare directly from the entries.
    if (m_column == FolderSortColumn::kind) {
        // A folder holds few kinds: one key for each.
        QHash<QString, int> seen;
        kindIndex.reserve(count);
        for (const FolderEntry& entry : entries) {
            auto it = seen.constFind(entry.kind);
            if (it == seen.constEnd()) {
                // The new kind's index is its position in kinds, and its key is pushed to that
                // position on the next line.
                it = seen.insert(entry.kind, int(kinds.size()));
                kinds.push_back(m_collator.sortKey(entry.kind));
            }
            kindIndex.push_back(*it);
        }
    } else if (m_column == FolderSortColumn::modified) {
        // Dates become milliseconds once, so each comparison during the sort is between plain
        // integers.
        times.reserve(count);
        for (const FolderEntry& entry : entries)
            times.push_back(entry.modified ? std::optional<qint64>(entry.modified->toMSecsSinceEpoch())
                                           : std::nullopt);
    }

    const bool ascending = m_direction == FolderSortDirection::ascending;
    const auto before = [&](int a, int b) {
        const FolderEntry& x = entries.at(a);
        const FolderEntry& y = entries.at(b);
        if (x.isDirectory != y.isDirectory)
            return x.isDirectory;
        int result = 0;
        switch (m_column) {
        case FolderSortColumn::name:
            result = names[a].compare(names[b]);
            break;
        case FolderSortColumn::kind:
            // An equal index means equal kind text, so the key comparison is skipped.
            result = kindIndex[a] == kindIndex[b] ? 0 : kinds[kindIndex[a]].compare(kinds[kindIndex[b]]);
            break;
        case FolderSortColumn::modified:
            result = compareOptional(times[a], times[b]);
            break;
        case FolderSortColumn::size:
            result = compareOptional(x.size, y.size);
            break;
        }
        if (result != 0)
            return ascending ? result < 0 : result > 0;
        return names[a].compare(names[b]) < 0;
    };
    // The indexes are sorted, not the entries, so the lambda can read each entry and its keys by
    // its original position. The stable sort keeps the listing order for entries that compare
    // equal.
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), before);

    QList<FolderEntry> result;
    result.reserve(count);
    for (int index : order)
        result.append(std::move(entries[index]));
    return result;
}

FolderSortDirection FolderEntrySort::toggled(FolderSortDirection direction)
{
    return direction == FolderSortDirection::ascending ? FolderSortDirection::descending
                                                       : FolderSortDirection::ascending;
}
