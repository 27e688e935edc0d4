/*
 * Applies scroll rules through a host: keeping a conversation at its end, holding a pinned message
 * at a viewport anchor, keeping the view in place across layout changes, and carrying out one-time
 * scroll intents. update() compares each input set against stored identities and tokens to learn
 * what is new, then relays out through layoutDocument, which sizes the document to the viewport
 * width and its fitting height and clamps the offset. The host feeds later events back in through
 * layout, userDidScroll, clipBoundsDidChange and documentFrameDidChange. After a bottom restore,
 * settle passes remeasure on a timer until the height stops changing. Queued work checks the
 * shared m_alive flag, and settle passes also a generation counter, so it is dropped once the
 * controller is gone or superseded.
 */
#include "transcript/scroll/TranscriptScrollController.h"

#include "transcript/scroll/TranscriptScrollHost.h"

#include <QtMath>

#include <algorithm>
#include <cstdlib>

namespace {

// Two absent identities are equal; an absent one and a present one differ.
bool identityChanged(const std::optional<QString>& stored, const std::optional<QString>& input)
{
    if (!stored && !input)
        return false;
    if (!stored || !input)
        return true;
    return *stored != *input;
}

int clampTo(qint64 value, int high)
{
    // Clamps into [0, max(0, high)]: -5 with high 300 gives 0, 900 with high 300 gives 300, and
    // any value with high -20 gives 0. qint64 lets targets wider than int be passed.
    return int(std::clamp<qint64>(value, 0, std::max(0, high)));
}

} // namespace

// The initial identities and tokens are stored so an update with the same inputs finds nothing
// new.
TranscriptScrollController::TranscriptScrollController(TranscriptScrollHost& host,
                                                       const TranscriptScrollInputs& initial)
    : m_host(host), m_lastContentIdentity(initial.contentIdentity),
      m_lastBottomRestoreIdentity(initial.bottomRestoreIdentity),
      m_lastLayoutIdentity(initial.layoutIdentity), m_lastScrollIntentToken(initial.scrollIntentToken),
      m_maintainsPinnedScroll(initial.maintainsPinnedScroll)
{
    if (initial.layoutPreservation)
        m_lastLayoutPreservationToken = initial.layoutPreservation->token;
}

TranscriptScrollController::~TranscriptScrollController()
{
    *m_alive = false;
}

void TranscriptScrollController::update(const TranscriptScrollInputs& in)
{
    // The previous update's resize flag, read before it is overwritten; when set and the resize
    // has now ended, this forces a relayout below.
    const bool resizeJustEnded = m_isResizeActive;
    m_isResizeActive = in.isResizeActive;
    m_maintainsPinnedScroll = in.maintainsPinnedScroll;
    m_host.setShowsVerticalScroller(in.showsVerticalScroller);
    m_pinnedMessageOffset = in.pinnedMessageOffset;
    m_pinnedViewportAnchorY = in.pinnedViewportAnchorY;
    // The pin is cleared when it is not maintained or has no offset; the anchor is dropped only
    // when the offset is gone.
    if (!m_maintainsPinnedScroll || !m_pinnedMessageOffset) {
        clearPin();
        if (!m_pinnedMessageOffset)
            m_pinnedViewportAnchorY.reset();
    }
    // During a resize only state is copied; the intent token is not recorded, so a pending intent
    // still counts as new once the resize ends.
    if (m_isResizeActive)
        return;

    // An intent acts once per token; repeating the same token is ignored.
    const bool newIntent = in.scrollIntent && in.scrollIntentToken != m_lastScrollIntentToken;
    const bool restore = newIntent && *in.scrollIntent == TranscriptScrollIntent::restoreToBottom;
    const bool replace = newIntent && *in.scrollIntent == TranscriptScrollIntent::replacePinnedMessage;
    // Replacing the pinned message stops holding the old pin, so the relayout below keeps the
    // present offset instead.
    if (replace)
        m_shouldMaintainPinnedOffset = false;

    const bool preservationAccepted = acceptLayoutPreservation(in.layoutPreservation);

    const bool contentChanged = identityChanged(m_lastContentIdentity, in.contentIdentity);
    if (contentChanged)
        m_lastContentIdentity = in.contentIdentity;
    const bool layoutChanged = identityChanged(m_lastLayoutIdentity, in.layoutIdentity);
    if (layoutChanged)
        m_lastLayoutIdentity = in.layoutIdentity;
    const bool bottomRestoreChanged = identityChanged(m_lastBottomRestoreIdentity, in.bottomRestoreIdentity);
    if (bottomRestoreChanged)
        m_lastBottomRestoreIdentity = in.bottomRestoreIdentity;

    const bool contentOrLayout = contentChanged || layoutChanged;
    bool relayout = false;
    bool settle = false;
    // A new bottom-restore identity always relays out and settles; a restore intent settles and
    // relays out only if something changed; otherwise fresh input cancels pending settle passes.
    if (bottomRestoreChanged) {
        relayout = true;
        settle = true;
    } else if (restore) {
        settle = true;
        relayout =
            contentOrLayout || preservationAccepted || resizeJustEnded || viewportWidthNeedsRemeasure();
    } else {
        if (newIntent || contentOrLayout || preservationAccepted)
            cancelSettleRemeasure();
        relayout =
            contentOrLayout || preservationAccepted || resizeJustEnded || viewportWidthNeedsRemeasure();
    }

    if (relayout) {
        if (contentOrLayout)
            m_host.rehostContent();
        // Taken before the relayout, so a preservation target is clamped to the scroll range the
        // view had before.
        const int maxBefore = maxScrollOffset();
        m_host.layoutSubtree();
        layout();
        // Read after the container's own layout: when that was the first measurement it has just
        // moved a conversation to its end, and this layout must not undo it.
        const int present = m_host.scrollOffset();
        // Example: anchorOffset 1200 with viewportY 200 gives 1000, clamped to maxBefore.
        if (m_pendingLayoutPreservation) {
            const int target =
                clampTo(std::max(0, preservationTarget(*m_pendingLayoutPreservation)), maxBefore);
            m_isPreservingLayoutChange = true;
            layoutDocument(target);
            m_isPreservingLayoutChange = false;
            m_pendingLayoutPreservation.reset();
        } else {
            qint64 target = present;
            // layoutDocument clamps bottomTarget to the new bottom.
            if (restore || bottomRestoreChanged)
                target = bottomTarget;
            else if (replace)
                target = present;
            else if (m_maintainsPinnedScroll && m_shouldMaintainPinnedOffset && pinnedScrollTarget())
                target = *pinnedScrollTarget();
            layoutDocument(target);
        }
    }

    if (!newIntent) {
        // With no new intent, a held pin is reapplied after a relayout unless a preservation has
        // already placed the view.
        if (m_maintainsPinnedScroll && relayout && !preservationAccepted && m_shouldMaintainPinnedOffset)
            scrollToPinnedMessage(false);
    } else {
        // Recording the token here is what makes the intent act only once.
        m_lastScrollIntentToken = in.scrollIntentToken;
        m_host.layoutSubtree();
        switch (*in.scrollIntent) {
        case TranscriptScrollIntent::stickToBottom:
        case TranscriptScrollIntent::followBottom:
        case TranscriptScrollIntent::restoreToBottom:
            clearPin();
            scrollToBottom(*in.scrollIntent == TranscriptScrollIntent::stickToBottom);
            break;
        case TranscriptScrollIntent::pinSubmittedMessage:
        case TranscriptScrollIntent::replacePinnedMessage:
            // Pin intents wait in m_pendingPinIntent until scrollToPinnedMessage succeeds, that is
            // until the document is tall enough for the target.
            if (m_maintainsPinnedScroll) {
                m_pendingPinIntent = true;
                m_pendingPinShouldAnimate = true;
            }
            break;
        case TranscriptScrollIntent::pinSubmittedMessageInstantly:
            if (m_maintainsPinnedScroll) {
                m_pendingPinIntent = true;
                m_pendingPinShouldAnimate = false;
            }
            break;
        }
    }

    // A waiting pin is retried on each update here and on each document resize in
    // documentFrameDidChange.
    if (m_maintainsPinnedScroll && m_pendingPinIntent && m_pinnedMessageOffset && !preservationAccepted) {
        m_host.layoutSubtree();
        layoutDocument(m_host.scrollOffset());
        if (scrollToPinnedMessage(m_pendingPinShouldAnimate)) {
            m_pendingPinIntent = false;
            m_pendingPinShouldAnimate = false;
            m_shouldMaintainPinnedOffset = true;
        }
    }

    publishScrollMetrics();
    if (settle)
        scheduleSettleRemeasure(true);
}

bool TranscriptScrollController::acceptLayoutPreservation(
    const std::optional<TranscriptLayoutPreservation>& preservation)
{
    if (!preservation)
        return false;
    // The same token as the last accepted one is not applied again.
    if (m_lastLayoutPreservationToken && *m_lastLayoutPreservationToken == preservation->token)
        return false;
    m_lastLayoutPreservationToken = preservation->token;
    m_pendingLayoutPreservation = preservation;
    return true;
}

int TranscriptScrollController::preservationTarget(const TranscriptLayoutPreservation& p) const
{
    // Example: anchorOffset 1200 and viewportY 200 give 1000; with no anchor, fallbackScrollY is
    // used.
    return p.anchorOffset ? *p.anchorOffset - p.viewportY : p.fallbackScrollY;
}

void TranscriptScrollController::clearPin()
{
    m_pendingPinIntent = false;
    m_pendingPinShouldAnimate = false;
    m_shouldMaintainPinnedOffset = false;
}

void TranscriptScrollController::layoutDocument(qint64 target)
{
    const QSize viewport = m_host.viewportSize();
    const int w = viewport.width();
    const int h = viewport.height();
    // A hidden area reports an empty viewport, so nothing is measured until it is shown.
    if (w <= 0 || h <= 0)
        return;
    // Tells the first measurement apart, which decides whether a conversation opens at its end
    // below.
    const bool hadWidth = m_lastMeasuredViewportWidth.has_value();
    m_lastMeasuredViewportWidth = w;

    const QSize present = m_host.documentSize();
    // The document gets the viewport's width and at least its height before laying out, so
    // children are placed at the right width.
    if (present.width() != w || present.height() < h)
        m_host.setDocumentSize(QSize(w, std::max(present.height(), h)));
    m_host.layoutSubtree();

    // Never shorter than the viewport: a fitting height of 300 in a 600-pixel viewport gives 600
    // and a bottom of 0.
    const int height = std::max(m_host.fittingHeight(w), h);
    if (m_host.documentSize() != QSize(w, height))
        m_host.setDocumentSize(QSize(w, height));

    const int bottom = std::max(0, height - h);
    // Only a conversation opens at its end; a plain document (no bottom-restore identity) opens at
    // its top even when its content is there from the start.
    if (!hadWidth && target == 0 && m_lastBottomRestoreIdentity)
        target = bottom;
    const int final = clampTo(target, bottom);
    // Compared with settledOffset so an animation already heading to this place is not cut short.
    if (settledOffset() != final)
        m_host.setScrollOffset(final);
    publishScrollMetrics();
}

int TranscriptScrollController::settledOffset() const
{
    // An animation on its way to a place counts as being there, so re-applying the same place does
    // not cut it short.
    return m_host.scrollAnimationTarget().value_or(m_host.scrollOffset());
}

int TranscriptScrollController::maxScrollOffset() const
{
    return std::max(0, m_host.documentSize().height() - m_host.viewportSize().height());
}

std::optional<int> TranscriptScrollController::pinnedScrollTarget() const
{
    if (!m_pinnedMessageOffset)
        return std::nullopt;
    const double h = m_host.viewportSize().height();
    // Example: pinned offset 1500 with anchor 150 gives 1350; an anchor of 900 in a 600-pixel
    // viewport is clamped to 600, giving 900.
    double anchor = m_pinnedViewportAnchorY.value_or(defaultAnchorFraction * h);
    anchor = std::clamp(anchor, 0.0, std::max(0.0, h));
    return std::max(0, *m_pinnedMessageOffset - int(std::lround(anchor)));
}

bool TranscriptScrollController::scrollToPinnedMessage(bool animate)
{
    const std::optional<int> target = pinnedScrollTarget();
    // A target beyond the present maximum fails, so the caller keeps the pin waiting until the
    // document grows; target 1350 with max 1000 fails.
    if (!target || *target > maxScrollOffset())
        return false;
    scrollToOffset(*target, animate, TranscriptScrollAnimation::pin);
    return true;
}

void TranscriptScrollController::scrollToBottom(bool animate)
{
    scrollToOffset(maxScrollOffset(), animate, TranscriptScrollAnimation::bottom);
}

void TranscriptScrollController::scrollToOffset(qint64 target, bool animate,
                                                TranscriptScrollAnimation animation)
{
    const int final = clampTo(target, maxScrollOffset());
    // Already there or on the way there: only the metrics are republished.
    if (settledOffset() == final) {
        publishScrollMetrics();
        return;
    }
    if (animate && !m_host.reduceMotion()) {
        // The finished callback checks the alive flag, so it does nothing if the controller was
        // destroyed first.
        std::weak_ptr<bool> alive = m_alive;
        m_host.animateScrollOffset(final, animation, [this, alive] {
            if (auto a = alive.lock(); a && *a)
                publishScrollMetrics();
        });
        return;
    }
    m_host.setScrollOffset(final);
    publishScrollMetrics();
}

bool TranscriptScrollController::viewportWidthNeedsRemeasure() const
{
    const int w = m_host.viewportSize().width();
    if (w <= 0)
        return false;
    if (!m_lastMeasuredViewportWidth)
        return true;
    // Width changes below viewportRemeasureThreshold are ignored.
    return std::abs(*m_lastMeasuredViewportWidth - w) >= viewportRemeasureThreshold;
}

bool TranscriptScrollController::isNearBottom() const
{
    const int distance =
        m_host.documentSize().height() - (m_host.viewportSize().height() + m_host.scrollOffset());
    // The document height minus the viewport's bottom edge, e.g. 2000 - (600 + 1350) = 50.
    return distance < TranscriptScrollMetrics::nearBottomDistance;
}

void TranscriptScrollController::publishScrollMetrics()
{
    TranscriptScrollMetrics m;
    m.offsetY = m_host.scrollOffset();
    m.viewportHeight = m_host.viewportSize().height();
    m.documentHeight = m_host.documentSize().height();
    m.distanceFromBottom = m.documentHeight - (m.viewportHeight + m.offsetY);
    m.isNearBottom = m.distanceFromBottom < TranscriptScrollMetrics::nearBottomDistance;
    m_host.reportScrollMetrics(m);
    // The first publish always reports; later ones only on a change.
    if (!m_lastNearBottom || *m_lastNearBottom != m.isNearBottom) {
        m_lastNearBottom = m.isNearBottom;
        m_host.reportNearBottom(m.isNearBottom);
    }
    if (!m_lastPublishedScrollOffsetY || *m_lastPublishedScrollOffsetY != m.offsetY) {
        m_lastPublishedScrollOffsetY = m.offsetY;
        m_host.reportScrollOffset(m.offsetY);
    }
}

void TranscriptScrollController::layout()
{
    // Height changes alone never trigger this; only a width change past the threshold does, and
    // not during a resize.
    if (m_isResizeActive || !viewportWidthNeedsRemeasure())
        return;
    const bool holdPin = m_maintainsPinnedScroll && m_shouldMaintainPinnedOffset;
    const std::optional<int> pinned = holdPin ? pinnedScrollTarget() : std::nullopt;
    layoutDocument(pinned ? *pinned : m_host.scrollOffset());
    if (holdPin)
        scrollToPinnedMessage(false);
}

void TranscriptScrollController::userDidScroll()
{
    // Bumping the epoch stops earlier scheduled settle passes from sticking to the bottom.
    ++m_userScrollEpoch;
    // Any user scroll drops the pin and any waiting pin intent.
    if (m_pendingPinIntent || m_shouldMaintainPinnedOffset || m_pinnedMessageOffset)
        clearPin();
    m_host.reportUserScroll();
}

void TranscriptScrollController::clipBoundsDidChange()
{
    publishScrollMetrics();
}

void TranscriptScrollController::documentFrameDidChange()
{
    if (!m_isPreservingLayoutChange) {
        // A preservation still pending when the document resizes is applied once, without
        // animation.
        if (m_pendingLayoutPreservation) {
            const int target = clampTo(preservationTarget(*m_pendingLayoutPreservation), maxScrollOffset());
            scrollToOffset(target, false, TranscriptScrollAnimation::pin);
            m_pendingLayoutPreservation.reset();
        } else if (m_maintainsPinnedScroll) {
            if (m_pendingPinIntent) {
                if (scrollToPinnedMessage(m_pendingPinShouldAnimate)) {
                    m_pendingPinIntent = false;
                    m_pendingPinShouldAnimate = false;
                    m_shouldMaintainPinnedOffset = true;
                } else if (m_shouldMaintainPinnedOffset) {
                    scrollToPinnedMessage(false);
                }
            } else if (m_shouldMaintainPinnedOffset) {
                scrollToPinnedMessage(false);
            }
        }
    }
    publishScrollMetrics();
}

void TranscriptScrollController::scheduleSettleRemeasure(bool stick)
{
    if (m_isResizeActive)
        return;
    // The new generation invalidates any earlier settle chain.
    const int generation = ++m_settleGeneration;
    const int epoch = m_userScrollEpoch;
    m_settleRunning = true;
    std::weak_ptr<bool> alive = m_alive;
    m_host.defer([this, alive, generation, stick, epoch] {
        if (auto a = alive.lock(); a && *a)
            settlePass(generation, stick, epoch, 0, 0);
    });
}

void TranscriptScrollController::cancelSettleRemeasure()
{
    ++m_settleGeneration;
    m_settleRunning = false;
}

void TranscriptScrollController::settlePass(int generation, bool stick, int epoch, int pass,
                                            int previousHeight)
{
    if (generation != m_settleGeneration)
        return;
    // Sticks to the bottom only if the user has not scrolled since the chain was scheduled.
    const bool stickNow = stick && epoch == m_userScrollEpoch;
    const bool changed = remeasureForSettle(stickNow);
    const int height = m_host.documentSize().height();
    // Settled from the second pass on once the height stays within the threshold of the previous
    // pass and remeasuring changed nothing; otherwise the chain stops after settlePasses.
    const bool settled =
        pass > 0 && std::abs(height - previousHeight) <= documentHeightRemeasureThreshold && !changed;
    if (settled || pass + 1 >= settlePasses) {
        m_settleRunning = false;
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_host.after(settleIntervalMs, [this, alive, generation, stick, epoch, pass, height] {
        if (auto a = alive.lock(); a && *a)
            settlePass(generation, stick, epoch, pass + 1, height);
    });
}

bool TranscriptScrollController::remeasureForSettle(bool stick)
{
    const QSize viewport = m_host.viewportSize();
    // Skipped during resizes, preservations and while the viewport is empty, reporting no change.
    if (m_isResizeActive || m_isPreservingLayoutChange || m_pendingLayoutPreservation ||
        viewport.width() <= 0 || viewport.height() <= 0)
        return false;
    const int before = m_host.documentSize().height();
    const bool holdPin = m_maintainsPinnedScroll && m_shouldMaintainPinnedOffset;
    qint64 target = m_host.scrollOffset();
    if (stick)
        target = bottomTarget;
    else if (holdPin && pinnedScrollTarget())
        target = *pinnedScrollTarget();
    layoutDocument(target);
    if (!stick && holdPin)
        scrollToPinnedMessage(false);
    // True when the height moved by more than the threshold, which keeps the settle chain going.
    return std::abs(m_host.documentSize().height() - before) > documentHeightRemeasureThreshold;
}
