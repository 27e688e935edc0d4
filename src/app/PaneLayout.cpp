/*
 * Computes pane widths and divider limits from the split view's width, the stored settings and the
 * display scale, snapped to the pixel grid. In paneWidths, sidebarWidthFor gives the sidebar and
 * preferredPreviewWidth the preview, and the chat gets the rest. When the chat is below its
 * minimum, width is then borrowed back from the preview and then from the sidebar. The storing and
 * fraction helpers turn widths left by a drag back into settings, and migrateStoredWidths resets
 * the stored preview widths once.
 */
#include "app/PaneLayout.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"

#include <algorithm>
#include <cmath>

namespace PaneLayout {

double pixelRound(double x, double scale)
{
    // A zero, negative or NaN scale falls back to 2, so the division below never divides by zero.
    if (!(scale > 0))
        scale = 2;
    return std::round(x * scale) / scale;
}

double room(double totalWidth)
{
    // Clamped at zero so a view narrower than the two dividers yields no negative room.
    return std::max(totalWidth - 2 * dividerThickness, 0.0);
}

double sidebarWidthFor(double totalWidth, const Settings& s, double scale)
{
    // Example: a total of 1400 gives room 1384, and 1384 - 1040 = 344 is capped to 320; a total of
    // 1200 gives room 1184, and 144 is raised to 240.
    const double cap =
        std::min(std::max(room(totalWidth) - chatMinimum - previewMinimum, sidebarMinimum), sidebarMaximum);
    const double wanted = std::max(sidebarMinimum, s.sidebarWidth);
    return pixelRound(std::min(cap, wanted), scale);
}

double preferredPreviewWidth(double totalWidth, double usedSidebar, const Settings& s, double scale)
{
    // The share is taken of the room beside the shown sidebar even while it is collapsed, so
    // collapsing the sidebar widens the chat pane rather than the preview.
    const double rest = std::max(room(totalWidth) - sidebarWidthFor(totalWidth, s, scale), 0.0);
    double preferred;
    if (s.previewWidthUserSet) {
        if (s.previewWidthFraction <= 0)
            preferred = 0;
        else if (s.previewWidthFraction > 1)
            preferred = rest;
        else
            preferred = rest * s.previewWidthFraction;
    } else {
        preferred = rest * defaultPreviewShare;
    }
    // The result is never below previewMinimum: with room 1184 and sidebar 240 the limit 1184 -
    // 240 - 520 = 424 is raised to 520.
    return std::min(std::max(room(totalWidth) - usedSidebar - chatMinimum, previewMinimum),
                    std::max(previewMinimum, preferred));
}

Widths paneWidths(double totalWidth, const Settings& s, double scale)
{
    const double r = room(totalWidth);
    Widths w;
    w.sidebar = s.sidebarCollapsed ? 0 : sidebarWidthFor(totalWidth, s, scale);
    w.preview = pixelRound(preferredPreviewWidth(totalWidth, w.sidebar, s, scale), scale);
    // This can be below the chat minimum, or even negative, on a narrow view; the two steps below
    // take width back.
    w.chat = r - w.sidebar - w.preview;
    if (w.chat < chatMinimum) {
        // Only the preview's width above its minimum can be taken. Example: room 1184, sidebar 240
        // and preview 520 leave the chat 424, and the preview has nothing spare, so 0 is taken.
        const double take = pixelRound(std::min(chatMinimum - w.chat, w.preview - previewMinimum), scale);
        w.preview -= take;
        w.chat += take;
    }
    if (w.chat < chatMinimum) {
        // While collapsed the sidebar is 0 wide, so nothing is spare; while shown it may shrink to
        // its minimum. In the example above the sidebar is already 240, so the chat stays at 424.
        const double spare = std::max(s.sidebarCollapsed ? w.sidebar : w.sidebar - sidebarMinimum, 0.0);
        const double take = pixelRound(std::min(chatMinimum - w.chat, spare), scale);
        w.sidebar -= take;
        w.chat += take;
    }
    if (w.chat < chatMinimum)
        w.chat = std::max(r - w.sidebar - w.preview, 0.0);
    w.chat = pixelRound(w.chat, scale);
    return w;
}

double constrainDivider(int dividerIndex, double proposed, double totalWidth, const Settings& s,
                        double currentSidebarWidth)
{
    // With no known width, no limits apply and the drag goes where it was proposed.
    if (totalWidth <= 0)
        return proposed;
    if (dividerIndex == 0) {
        if (s.sidebarCollapsed)
            return 0;
        // The same cap as in sidebarWidthFor, without pixel rounding.
        const double cap = std::min(
            std::max(totalWidth - 2 * dividerThickness - chatMinimum - previewMinimum, sidebarMinimum),
            sidebarMaximum);
        return std::min(std::max(sidebarMinimum, proposed), cap);
    }
    const double sidebar = s.sidebarCollapsed ? 0 : currentSidebarWidth;
    // When the bounds cross, the upper one wins: the chat pane keeps its minimum before the preview.
    return std::min(std::max(proposed, sidebar + dividerThickness + chatMinimum),
                    totalWidth - dividerThickness - previewMinimum);
}

double storedSidebarWidth(double paneWidth, double scale)
{
    // Rounded first, then clamped to 240...320.
    return std::min(sidebarMaximum, std::max(sidebarMinimum, pixelRound(paneWidth, scale)));
}

double storedPreviewWidth(double paneWidth, double scale)
{
    return std::max(pixelRound(paneWidth, scale), previewMinimum);
}

double previewFraction(double totalWidth, double previewWidth, const Settings& s, double scale)
{
    const double d = (totalWidth - 2 * dividerThickness) - sidebarWidthFor(totalWidth, s, scale);
    // Less than one point of room right of the sidebar counts as the full share, so the division
    // never goes by zero or a tiny number.
    if (d < 1)
        return 1;
    const double f = previewWidth / d;
    if (f <= 0)
        return 0;
    return std::min(f, 1.0);
}

void migrateStoredWidths(AppSettings& settings)
{
    if (settings.value(StoredSettings::previewWidthSemanticMigrated))
        return;
    // The stored user flag and both widths go back to their fallbacks, and both migration markers
    // are set.
    settings.setValue(StoredSettings::previewWidthUserSet, false);
    settings.setValue(StoredSettings::previewWidth, StoredSettings::previewWidth.fallback);
    settings.setValue(StoredSettings::previewWidthFraction, StoredSettings::previewWidthFraction.fallback);
    settings.setValue(StoredSettings::previewWidthRatioMigrated, true);
    settings.setValue(StoredSettings::previewWidthSemanticMigrated, true);
}

} // namespace PaneLayout
