/*
 * Pure functions of widths and offsets, shared by the scroll view and its indicator. Several of
 * them compare with a 1-point slack, so content only a rounding step wider than the view shows no
 * scroller and no overflow.
 */
#include "components/HorizontalScrollGeometry.h"

#include <algorithm>
#include <cmath>

namespace HorizontalScrollGeometry {

WheelRoute route(double deltaX, double deltaY)
{
    // Equal magnitudes go to horizontal scrolling, so (3, -3) scrolls the block.
    return std::abs(deltaY) > std::abs(deltaX) ? WheelRoute::forwardToParent : WheelRoute::scrollHorizontally;
}

bool hasHorizontalScroller(double fittingWidth, double boundsWidth)
{
    return fittingWidth > boundsWidth + 1;
}

double documentWidth(double boundsWidth, double fittingWidth)
{
    return std::max(boundsWidth, fittingWidth);
}

bool showsTrailingOverflow(double contentWidth, double viewportWidth, double offsetX)
{
    const double overflow = std::max(contentWidth - viewportWidth, 0.0);
    return overflow > 1 && overflow - 1 > offsetX;
}

double clampedOffset(double requestedOffsetX, double contentWidth, double viewportWidth)
{
    return std::min(std::max(requestedOffsetX, 0.0), std::max(contentWidth - viewportWidth, 0.0));
}

bool showsOverflowIndicator(bool allowed, const HorizontalScrollMetrics& metrics)
{
    return allowed && metrics.contentWidth > metrics.viewportWidth + 1;
}

IndicatorThumb indicatorThumb(const HorizontalScrollMetrics& metrics, double offeredWidth)
{
    IndicatorThumb t;
    const double c = metrics.contentWidth;
    const double v = metrics.viewportWidth;
    t.trackWidth = std::max(offeredWidth, 1.0);
    // The visible share of the track, at least 36 and never wider than the track: content 1000,
    // viewport 250 and track 200 give 50, while content 4000 gives 12.5, raised to 36.
    t.width = c > 0 ? std::min(std::max(v / c * t.trackWidth, 36.0), t.trackWidth) : t.trackWidth;
    // At least 1, so dragOffset never divides by zero when the thumb fills the track.
    t.travel = std::max(t.trackWidth - t.width, 1.0);
    t.x = c - v > 0 ? metrics.offsetX / (c - v) * t.travel : 0;
    return t;
}

double dragOffset(const HorizontalScrollMetrics& metrics, double startOffsetX, double translationX,
                  double travel)
{
    const double maxOffset = std::max(metrics.contentWidth - metrics.viewportWidth, 0.0);
    return std::clamp(startOffsetX + translationX / travel * maxOffset, 0.0, maxOffset);
}

} // namespace HorizontalScrollGeometry
