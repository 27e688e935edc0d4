/*
 * Pure arithmetic behind the tab strip's sizing and fade rules, which the strip's widgets call
 * with their current sizes.
 */
#include "chat/tabs/ChatTabsGeometry.h"

#include <algorithm>

double ChatTabsGeometry::leadingInset(bool sidebarCollapsed)
{
    return sidebarCollapsed ? 0 : expandedInset;
}

double ChatTabsGeometry::tabWidth(double stripWidth, bool sidebarCollapsed, int tabCount)
{
    if (tabCount <= 0)
        return maxTabWidth;
    // Example: a 500 wide expanded strip leaves 500 − 8 − 32 = 460, so 3 tabs get about 153.3
    // each, while 10 tabs would get 46 and are raised to 100.
    const double avail = std::max(0.0, stripWidth - leadingInset(sidebarCollapsed) - newChatSpace);
    return std::min(std::max(avail / tabCount, minTabWidth), maxTabWidth);
}

ScrollEdges ChatTabsGeometry::scrollEdges(double offsetX, double visibleWidth, double contentWidth)
{
    return ScrollEdges{offsetX <= 0.5, offsetX + visibleWidth >= contentWidth - 0.5};
}
