#pragma once

#include <QtGlobal>

// What a horizontal scroll view last measured, in points.
struct HorizontalScrollMetrics
{
    double contentWidth = 0;  // width of the document
    double viewportWidth = 0; // width of the visible area
    double offsetX = 0;       // how far the content is scrolled to the left

    friend bool operator==(const HorizontalScrollMetrics& a, const HorizontalScrollMetrics& b)
    {
        return a.contentWidth == b.contentWidth && a.viewportWidth == b.viewportWidth &&
               a.offsetX == b.offsetX;
    }
    friend bool operator!=(const HorizontalScrollMetrics& a, const HorizontalScrollMetrics& b)
    {
        return !(a == b);
    }
};

// A wish to scroll to `offsetX`; each id is applied once.
struct HorizontalScrollRequest
{
    qint64 id = 0;
    double offsetX = 0;

    friend bool operator==(const HorizontalScrollRequest& a, const HorizontalScrollRequest& b)
    {
        return a.id == b.id && a.offsetX == b.offsetX;
    }
};

// The rules of the wheel-forwarding horizontal scroll view and its overflow indicator, apart from any
// widget.
namespace HorizontalScrollGeometry {

enum class WheelRoute
{
    forwardToParent,   // more vertical than horizontal: the enclosing page scrolls
    scrollHorizontally // at least as horizontal as vertical (a zero event included): the block scrolls
};
WheelRoute route(double deltaX, double deltaY);

// The view shows a horizontal scroller only when the content is more than 1 point wider than it.
bool hasHorizontalScroller(double fittingWidth, double boundsWidth);
// The document is never narrower than the view.
double documentWidth(double boundsWidth, double fittingWidth);
// More than 1 point of content lies beyond the trailing edge.
bool showsTrailingOverflow(double contentWidth, double viewportWidth, double offsetX);
// A requested offset clamped to the scrollable range.
double clampedOffset(double requestedOffsetX, double contentWidth, double viewportWidth);
// The overflow indicator shows when allowed and the content is more than 1 point wider than the view.
bool showsOverflowIndicator(bool allowed, const HorizontalScrollMetrics& metrics);

// The overflow indicator's thumb in a track `offeredWidth` wide.
struct IndicatorThumb
{
    double trackWidth = 1; // W
    double width = 0;      // T
    double travel = 1;     // R
    double x = 0;          // X
};
IndicatorThumb indicatorThumb(const HorizontalScrollMetrics& metrics, double offeredWidth);
// The offset a drag asks for: the offset at the drag's start moved by the translation scaled from
// the thumb's travel to the scrollable width, clamped.
double dragOffset(const HorizontalScrollMetrics& metrics, double startOffsetX, double translationX,
                  double travel);

} // namespace HorizontalScrollGeometry
