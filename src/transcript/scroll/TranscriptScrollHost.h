#pragma once

#include "transcript/scroll/TranscriptScrollTypes.h"

#include <QSize>

#include <functional>
#include <optional>

// What the scroll controller needs of the widget that shows the scrolled document. The widget calls
// back into the controller for its own layout, for user scrolling and for the document or offset
// changes it notices (those two deferred to after the current event).
class TranscriptScrollHost
{
public:
    virtual ~TranscriptScrollHost() = default;

    virtual QSize viewportSize() const = 0;
    virtual QSize documentSize() const = 0;
    // Resizes the document; the host then tells the controller of the frame change, deferred.
    virtual void setDocumentSize(const QSize& size) = 0;
    // The content's height when laid out at `width` (at least 1).
    virtual int fittingHeight(int width) = 0;
    // The content was replaced: drop what was measured of it.
    virtual void rehostContent() = 0;
    // Applies pending layout of the document at once.
    virtual void layoutSubtree() = 0;

    virtual int scrollOffset() const = 0;
    // Stops a running scroll animation, then moves at once.
    virtual void setScrollOffset(int offset) = 0;
    // Stops a running scroll animation, then animates to `offset`; `finished` runs once it arrives.
    virtual void animateScrollOffset(int offset, TranscriptScrollAnimation animation,
                                     std::function<void()> finished) = 0;
    // Where a running scroll animation is heading, or none.
    virtual std::optional<int> scrollAnimationTarget() const = 0;
    virtual bool reduceMotion() const = 0;
    virtual void setShowsVerticalScroller(bool shows) = 0;

    // What the controller reports: the metrics after every layout or scroll, whether the view is near
    // the bottom and its offset when either changes, and a scroll by the user (before it moves).
    virtual void reportScrollMetrics(const TranscriptScrollMetrics& metrics) = 0;
    virtual void reportNearBottom(bool nearBottom) = 0;
    virtual void reportScrollOffset(int offset) = 0;
    virtual void reportUserScroll() = 0;

    // Runs `job` after the current event; `after` runs it `ms` milliseconds later. Neither runs once
    // the host is gone.
    virtual void defer(std::function<void()> job) = 0;
    virtual void after(int ms, std::function<void()> job) = 0;
};
