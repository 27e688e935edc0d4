#pragma once

// Whether the tab strip is scrolled to either end; a fade shows on a side that is not.
struct ScrollEdges
{
    bool atLeading = true;
    bool atTrailing = true;

    friend bool operator==(const ScrollEdges&, const ScrollEdges&) = default;
};

// The tab strip's sizing and scroll-edge rules, apart from any widget.
namespace ChatTabsGeometry {

constexpr double minTabWidth = 100;
constexpr double maxTabWidth = 220;
// The new-chat button (28) and the space before it (4) at the end of the strip.
constexpr double newChatSpace = 32;
constexpr double expandedInset = 8;

// The leading space before the first tab: none while the sidebar toggle sits in front of the strip.
double leadingInset(bool sidebarCollapsed);
// The width every tab gets in a strip `stripWidth` wide holding `tabCount` tabs: the room left by the
// inset and the new-chat button shared out, kept between 100 and 220; 220 without tabs. Below 100 per
// tab the row grows wider than the strip and scrolls.
double tabWidth(double stripWidth, bool sidebarCollapsed, int tabCount);
// A half-point tolerance keeps sub-pixel offsets from showing a fade.
ScrollEdges scrollEdges(double offsetX, double visibleWidth, double contentWidth);

} // namespace ChatTabsGeometry
