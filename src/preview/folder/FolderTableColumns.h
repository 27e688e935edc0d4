#pragma once

#include <array>

// How the folder table's four columns (name, date modified, size, kind) share the width the table
// has. The three narrow columns have the widths wanted for them (their defaults until the user drags a
// divider); the name takes what is left and elides. The name is what a user reads the table for, so
// when it would be shorter than its names need, the narrow columns give it width: the date, the size
// and the kind, each down to the room its own values need (the kind grows to it, unless the user
// chose its width), so every date still shows whole. Only a name below its minimum takes more: from
// the size and the kind first, the date last; a date cut then drops its year (FolderItemDelegate).
// Only a table too narrow for every minimum is wider than the pane and scrolls sideways.
namespace FolderTableColumns {

using Widths = std::array<int, 4>; // name, date, size, kind
using Wanted = std::array<int, 3>; // date, size, kind

constexpr Wanted defaults{174, 82, 144};
// The name keeps room for a usual file name beside its icon.
constexpr Widths minimums{160, 96, 56, 64};

// The widths the values shown need, with their padding: the longest name, the widest kind, size and date;
// zero when not known.
struct Content
{
    int name = 0;
    int kind = 0;
    int size = 0;
    int date = 0;
};

// The widths for `available` pixels; their sum is `available` unless the minimums need more.
Widths fit(int available, const Wanted& wanted, const Content& content = {});

// The user dragged the divider after `section` (never the last: the table's own edge) from `oldSize`
// to `newSize` while the columns had `shown` widths. The divider follows the pointer and the column
// to its right gives or takes the width, neither going under its minimum; returns what the narrow
// columns want from now on.
Wanted dragged(const Widths& shown, int section, int oldSize, int newSize);

} // namespace FolderTableColumns
