#include "preview/folder/FolderTableColumns.h"

#include <algorithm>

namespace FolderTableColumns {

Widths fit(int available, const Wanted& wanted)
{
    Widths widths{0, std::max(minimums[1], wanted[0]), std::max(minimums[2], wanted[1]),
                  std::max(minimums[3], wanted[2])};
    const int narrow = widths[1] + widths[2] + widths[3];
    const int deficit = minimums[0] - (available - narrow);
    if (deficit > 0) {
        int spare = 0;
        for (int i = 1; i < 4; ++i)
            spare += widths[i] - minimums[i];
        const int taken = std::min(deficit, spare);
        // Each gives in proportion to its spare width; the remainder of the rounding comes from the
        // last one that has any.
        int left = taken;
        for (int i = 1; i < 4 && spare > 0; ++i) {
            const int share = i == 3 ? left : taken * (widths[i] - minimums[i]) / spare;
            const int give = std::min(share, widths[i] - minimums[i]);
            widths[i] -= give;
            left -= give;
        }
        for (int i = 3; i >= 1 && left > 0; --i) {
            const int give = std::min(left, widths[i] - minimums[i]);
            widths[i] -= give;
            left -= give;
        }
    }
    widths[0] = std::max(minimums[0], available - (widths[1] + widths[2] + widths[3]));
    return widths;
}

Wanted dragged(const Widths& shown, int section, int oldSize, int newSize)
{
    Widths widths = shown;
    if (section >= 0 && section < 3) {
        const int next = section + 1;
        int delta = newSize - oldSize;
        delta = std::min(delta, widths[next] - minimums[next]);
        delta = std::max(delta, minimums[section] - oldSize);
        widths[section] = oldSize + delta;
        widths[next] -= delta;
    }
    return {widths[1], widths[2], widths[3]};
}

} // namespace FolderTableColumns
