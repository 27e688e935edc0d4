/*
 * Stands in for the transcript's scroll host: a fixed viewport, and content that is only a height
 * the test sets. Changes to the document size, deferred jobs and timed jobs all wait in queues and
 * run only when the test drains them. runDeferred empties the deferred queue; runAll also runs
 * each timed job in turn and drains the deferred queue after each one. Only the latest animation
 * is kept, and a direct offset cancels it; finishAnimation lands it and calls its callback.
 * Whatever the controller reports is appended to lists for the test to check, so `controller` must
 * be set before any document-size job runs.
 */
#pragma once

#include "transcript/scroll/TranscriptScrollController.h"
#include "transcript/scroll/TranscriptScrollHost.h"

#include <QList>

#include <deque>
#include <functional>
#include <vector>

// A scroll host whose content is just a height. Deferred and timed work waits in queues until the test
// runs it; animations are recorded and arrive when the test finishes them.
class FakeScrollHost final : public TranscriptScrollHost
{
public:
    struct Animation
    {
        int target = 0;
        TranscriptScrollAnimation kind = TranscriptScrollAnimation::bottom;
        std::function<void()> finished;
    };

    QSize viewport{400, 600};
    QSize document{0, 0};
    int contentHeight = 100;
    int offset = 0;
    bool motionReduced = false;
    bool scrollerShown = false;
    int measures = 0;
    int rehosts = 0;
    std::vector<Animation> animations;
    std::deque<std::function<void()>> deferred;
    std::deque<std::function<void()>> timed;
    TranscriptScrollController* controller = nullptr;
    // What the controller reported.
    QList<TranscriptScrollMetrics> metrics;
    QList<bool> nearBottom;
    QList<int> offsets;
    int interrupts = 0;

    QSize viewportSize() const override { return viewport; }
    QSize documentSize() const override { return document; }
    void setDocumentSize(const QSize& size) override
    {
        // An unchanged size queues nothing, so re-reporting the same frame never calls
        // documentFrameDidChange again.
        if (size == document)
            return;
        document = size;
        deferred.push_back([this] { controller->documentFrameDidChange(); });
    }
    int fittingHeight(int) override
    {
        ++measures;
        // Clamped to at least 1, so a contentHeight of zero or below still measures as 1;
        // `measures` counts the calls.
        return std::max(1, contentHeight);
    }
    void rehostContent() override { ++rehosts; }
    void layoutSubtree() override {}
    int scrollOffset() const override { return offset; }
    void setScrollOffset(int value) override
    {
        // Setting the offset directly cancels any running animation, so scrollAnimationTarget is
        // empty afterwards.
        animations.clear();
        offset = value;
    }
    void animateScrollOffset(int value, TranscriptScrollAnimation kind,
                             std::function<void()> finished) override
    {
        // Only one animation is kept: a new one replaces the old, and the old one's callback is
        // never called.
        animations.clear();
        animations.push_back({value, kind, std::move(finished)});
    }
    std::optional<int> scrollAnimationTarget() const override
    {
        return animations.empty() ? std::nullopt : std::optional<int>(animations.back().target);
    }
    bool reduceMotion() const override { return motionReduced; }
    void setShowsVerticalScroller(bool shows) override { scrollerShown = shows; }
    void defer(std::function<void()> job) override { deferred.push_back(std::move(job)); }
    void after(int, std::function<void()> job) override { timed.push_back(std::move(job)); }
    void reportScrollMetrics(const TranscriptScrollMetrics& m) override { metrics.append(m); }
    void reportNearBottom(bool near) override { nearBottom.append(near); }
    void reportScrollOffset(int value) override { offsets.append(value); }
    void reportUserScroll() override { ++interrupts; }

    // Lands the running animation at its target.
    void finishAnimation()
    {
        if (animations.empty())
            return;
        // The animation is copied out before the list is cleared, so its callback may start a new
        // animation without losing it.
        Animation a = animations.back();
        animations.clear();
        offset = a.target;
        if (a.finished)
            a.finished();
    }
    void runDeferred()
    {
        while (!deferred.empty()) {
            // Each job is taken off the queue before it runs, so work it queues is run by this
            // same loop.
            auto job = std::move(deferred.front());
            deferred.pop_front();
            job();
        }
    }
    // Runs deferred work and then every timed pass, in order, until nothing is left; returns the number
    // of timed passes run.
    int runAll()
    {
        int passes = 0;
        runDeferred();
        while (!timed.empty()) {
            auto job = std::move(timed.front());
            timed.pop_front();
            job();
            ++passes;
            // Work a timed pass queues runs before the next timed pass does.
            runDeferred();
        }
        return passes;
    }
};
