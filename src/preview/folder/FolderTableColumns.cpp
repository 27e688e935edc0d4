/*
 * fit lays the three narrow columns out at their wanted widths and gives the name the rest,
 * running two passes that shrink the narrow columns while the name is short of what it needs.
 * dragged turns a divider drag into new wanted widths, which fit then lays out.
 */
#include "preview/folder/FolderTableColumns.h"

#include <algorithm>

namespace FolderTableColumns {

Widths fit(int available, const Wanted& wanted, const Content& content)
{
    // The kind is as wide as its values need unless the user chose its width, and gives way to the
    // name only down to that, unless the name is below its own minimum.
    const bool kindChosen = wanted[2] != defaults[2];
    const int kindWidth = std::max({minimums[3], wanted[2], kindChosen ? 0 : content.kind});
    // The kind's floor in the first pass: its content width, held between its minimum and its own
    // width.
    const int kindKeeps = std::clamp(content.kind, minimums[3], kindWidth);
    Widths widths{0, std::max(minimums[1], wanted[0]), std::max(minimums[2], wanted[1]), kindWidth};
    const Widths floors{0, std::clamp(content.date, minimums[1], widths[1]),
                        std::clamp(content.size, minimums[2], widths[2]), kindKeeps};
    const auto giveTo = [&widths](int& deficit, int column, int floor) {
        // A column gives no more than it has above its floor and no more than the deficit left,
        // never a negative amount.
        const int give = std::clamp(widths[column] - floor, 0, std::max(deficit, 0));
        widths[column] -= give;
        deficit -= give;
    };
    const auto nameRoom = [&] { return available - (widths[1] + widths[2] + widths[3]); };
    // For example, available 600, default wants and content {name 250, kind 120, size 60, date
    // 150}: the narrow columns take 174 + 82 + 144, leaving 200, a deficit of 50; the date gives
    // 24, the size 22 and the kind 4, and the name gets 250.
    int deficit = std::max(minimums[0], content.name) - nameRoom();
    for (int column = 1; column < 4 && deficit > 0; ++column)
        giveTo(deficit, column, floors[column]);
    deficit = minimums[0] - nameRoom();
    for (const int column : {2, 3, 1}) {
        if (deficit > 0)
            giveTo(deficit, column, minimums[column]);
    }
    // When even the minimums do not fit, the name stays at its minimum and the widths add up to
    // more than `available`.
    widths[0] = std::max(minimums[0], nameRoom());
    return widths;
}

Wanted dragged(const Widths& shown, int section, int oldSize, int newSize)
{
    Widths widths = shown;
    // Only the dividers after name, date and size move anything; any other section leaves the
    // widths as shown.
    if (section >= 0 && section < 3) {
        const int next = section + 1;
        int delta = newSize - oldSize;
        // Growth is capped by what the right neighbour has above its minimum, and shrinking stops
        // at this column's minimum: a date dragged from 174 to 250 next to a size of 82 grows only
        // by 82 − 56 = 26.
        delta = std::min(delta, widths[next] - minimums[next]);
        delta = std::max(delta, minimums[section] - oldSize);
        widths[section] = oldSize + delta;
        widths[next] -= delta;
    }
    return {widths[1], widths[2], widths[3]};
}

} // namespace FolderTableColumns
