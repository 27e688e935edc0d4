#pragma once

// The width rules of the three panes (sidebar, chat, preview). Pure functions of the split view's
// width, the stored layout settings and the display's scale, so the window's layout can be checked
// without a window.
//
// Widths are logical pixels. The preview pane is always sized from the stored fraction (or the
// default share); the stored absolute preview width is written after drags but never read here.
#include "platform/StoredSettings.h"

class AppSettings;

namespace PaneLayout {

inline constexpr double dividerThickness = 8;
inline constexpr double sidebarMinimum = 240;
inline constexpr double sidebarMaximum = 320;
inline constexpr double chatMinimum = 520;
inline constexpr double previewMinimum = 520;
inline constexpr double defaultPreviewShare = 0.35;
inline constexpr double widthChangeThreshold = 0.5;
inline constexpr double fractionChangeThreshold = 0.001;
inline constexpr int settleDelayMs = 120;

// The stored layout settings, with the defaults of a fresh installation.
struct Settings
{
    double sidebarWidth = StoredSettings::sidebarWidth.fallback;
    double previewWidth = StoredSettings::previewWidth.fallback;
    double previewWidthFraction = StoredSettings::previewWidthFraction.fallback;
    bool previewWidthUserSet = StoredSettings::previewWidthUserSet.fallback;
    bool sidebarCollapsed = StoredSettings::sidebarCollapsed.fallback;
};

struct Widths
{
    double sidebar = 0;
    double chat = 0;
    double preview = 0;
};

// x on the display's pixel grid: scaled, rounded half away from zero, scaled back.
double pixelRound(double x, double scale);

// The width left for the panes once both dividers are placed.
double room(double totalWidth);

// The sidebar's width while shown: it shrinks towards its minimum before either 520-point pane
// gives way, and never exceeds the maximum or the stored width.
double sidebarWidthFor(double totalWidth, const Settings& s, double scale);

// The preview width the settings ask for, given the sidebar width actually used (0 when collapsed).
double preferredPreviewWidth(double totalWidth, double usedSidebar, const Settings& s, double scale);

// The three pane widths for a split view of the given width: the preview gives way first (down to
// its minimum), then the sidebar; below that the chat pane takes what is left.
Widths paneWidths(double totalWidth, const Settings& s, double scale);

// Where a divider may be dragged to. `currentSidebarWidth` is the sidebar pane's current width.
double constrainDivider(int dividerIndex, double proposed, double totalWidth, const Settings& s,
                        double currentSidebarWidth);

// The sidebar width to store after a drag left the sidebar pane `paneWidth` wide.
double storedSidebarWidth(double paneWidth, double scale);

// The preview width to store after a drag left the preview pane `paneWidth` wide.
double storedPreviewWidth(double paneWidth, double scale);

// The preview share of the room right of the sidebar for a stored preview width `previewWidth`,
// with the sidebar as `s` now describes it; in 0...1.
double previewFraction(double totalWidth, double previewWidth, const Settings& s, double scale);

// Once per user, at start-up: an earlier version stored the preview width with another meaning; its
// stored widths give way to the defaults and a marker keeps this from running again.
void migrateStoredWidths(AppSettings& settings);

} // namespace PaneLayout
