/*
 * Implements the transcript's scroll and pin rules on plain fields the pane keeps current
 * (viewport height, scroll offset, tail line, near-bottom flag), using lookups for a row's
 * measured top and height. Queries derive the anchor line, the pinned line, the spacer below the
 * content and the scroll-to-latest rule from those fields. armForSubmit arms a pin,
 * handleLastMessageChange turns a user message into a pending pin, and tryPinSubmittedMessage pins
 * it once its row is measured and the viewport has height. Scroll requests are left as an intent
 * plus a bumped token for the pane to act on. Spacer animations wait in a one-shot slot that
 * takeSpacerAnimation empties.
 */
#include "transcript/TranscriptPinModel.h"

#include <algorithm>
#include <cmath>

std::optional<double> TranscriptPinModel::messageOffset(const QUuid& id) const
{
    // With no lookup set, every row counts as unmeasured, so nothing can be pinned or used as an
    // anchor.
    return m_offsets ? m_offsets(id) : std::nullopt;
}

std::optional<double> TranscriptPinModel::pinnedLineOffset() const
{
    if (!pinnedMessageID)
        return std::nullopt;
    const std::optional<double> top = messageOffset(*pinnedMessageID);
    if (!top)
        return std::nullopt;
    const std::optional<double> height = m_heights ? m_heights(*pinnedMessageID) : std::nullopt;
    // For example, a viewport of 600 with the default fraction puts the anchor at 204, which
    // leaves 396 below it and a share of 198. A 300-tall message then holds the line at top + 102.
    const double share = maxPinnedMessageShare * std::max(0.0, transcriptViewportHeight - pinAnchorY());
    if (!height || *height <= share)
        return top;
    return *top + (*height - share);
}

double TranscriptPinModel::pinAnchorY() const
{
    // The fraction is stored when a message is pinned; otherwise 0.34 applies, so a 600-tall
    // viewport anchors at 204.
    return std::max(0.0,
                    transcriptViewportHeight * pinnedViewportAnchorFraction.value_or(defaultAnchorFraction));
}

double TranscriptPinModel::pinAnchorFraction(double rowOffset) const
{
    const double y = rowOffset - transcriptScrollOffsetY;
    const double h = std::max(transcriptViewportHeight, 1.0);
    // A row above the viewport, or below 75% of it, falls back to the default. With viewport 600
    // and scroll 1000, a row at 1150 gives y = 150, which is at most 450, so the fraction is 0.25.
    // The max with 1 keeps the division defined when the viewport has no height.
    if (y < 0 || y > keepPositionFraction * h)
        return defaultAnchorFraction;
    return std::clamp(y / h, 0.0, 1.0);
}

double TranscriptPinModel::pinnedSpacerHeight() const
{
    if (!pinnedMessageID || transcriptViewportHeight <= 0 || transcriptTailY <= 0)
        return 0;
    const std::optional<double> pinned = pinnedLineOffset();
    if (!pinned)
        return 0;
    const double base = std::max(0.0, transcriptViewportHeight - pinAnchorY());
    const double below = transcriptTailY - *pinned;
    if (below < 0)
        return base;
    return std::max(0.0, base - below);
}

double TranscriptPinModel::spacerHeight() const
{
    // The frozen height wins until clearPinState resets it, so the pane decides when a new height
    // shows.
    return frozenPinnedSpacerHeight ? *frozenPinnedSpacerHeight : pinnedSpacerHeight();
}

double TranscriptPinModel::distanceFromTranscriptTail() const
{
    // Positive when the tail lies below the viewport's bottom edge.
    return transcriptTailY - (transcriptScrollOffsetY + transcriptViewportHeight);
}

double TranscriptPinModel::contentBelowPinnedMessage() const
{
    if (!pinnedMessageID)
        return 0;
    const std::optional<double> pinned = pinnedLineOffset();
    return pinned ? std::max(0.0, transcriptTailY - *pinned) : 0;
}

bool TranscriptPinModel::autoScrollAllowed() const
{
    return !pinnedMessageID && !pendingSubmittedPinMessageID && scrollViewIsNearBottom &&
           !userPausedTranscriptAutoScroll;
}

bool TranscriptPinModel::showsScrollToBottomButton(bool sessionHasMessages) const
{
    if (!sessionHasMessages)
        return false;
    // When the geometry is known, the button shows beyond 70 points from the tail; otherwise it
    // falls back to the near-bottom flag.
    if (transcriptTailY > 0 && transcriptViewportHeight > 0)
        return distanceFromTranscriptTail() > scrollToLatestDistance;
    return !scrollViewIsNearBottom;
}

std::optional<int> TranscriptPinModel::pinnedMessageOffset() const
{
    const std::optional<double> offset = pinnedLineOffset();
    return offset ? std::optional<int>(int(std::lround(*offset))) : std::nullopt;
}

std::optional<TranscriptLayoutPreservation> TranscriptPinModel::layoutPreservation() const
{
    // A token of 0 means no preservation has been asked for, because preserveTranscriptLayout only
    // increments it. An unmeasured anchor leaves anchorOffset at its default.
    if (transcriptLayoutPreservationToken <= 0)
        return std::nullopt;
    TranscriptLayoutPreservation p;
    p.token = transcriptLayoutPreservationToken;
    if (transcriptLayoutPreservationAnchorID) {
        if (const std::optional<double> offset = messageOffset(*transcriptLayoutPreservationAnchorID))
            p.anchorOffset = int(std::lround(*offset));
    }
    p.viewportY = int(std::lround(transcriptLayoutPreservationViewportY));
    p.fallbackScrollY = int(std::lround(transcriptLayoutPreservationScrollY));
    return p;
}

int TranscriptPinModel::spacerAnimationMs(double from, double to)
{
    // Smaller changes get longer animations: a distance of 0 gives 420 ms, 120 gives 330, and 240
    // or more gives 240.
    const double ms = 240 + 180 * (1 - std::min(1.0, std::abs(to - from) / 240));
    return int(std::lround(ms));
}

void TranscriptPinModel::requestTranscriptScroll(TranscriptScrollIntent intent)
{
    transcriptScrollIntent = intent;
    // The token changes even for a repeated intent, so the pane can tell a new request from the
    // old one.
    ++transcriptScrollToken;
}

void TranscriptPinModel::armForSubmit()
{
    userPausedTranscriptAutoScroll = false;
    pendingPinUserMessage = true;
}

void TranscriptPinModel::tryPinSubmittedMessage()
{
    if (!pendingSubmittedPinMessageID)
        return;
    const std::optional<double> offset = messageOffset(*pendingSubmittedPinMessageID);
    // Until the row is measured, the pin stays pending and the layout and scroll handlers retry
    // it.
    if (!offset || transcriptViewportHeight <= 0)
        return;
    const QUuid id = *pendingSubmittedPinMessageID;
    pendingSubmittedPinMessageID.reset();
    if (!frozenPinnedSpacerHeight)
        frozenPinnedSpacerHeight = pinnedSpacerHeight();
    pendingPinnedSpacerAnimation = true;
    // Measured at the current scroll, so a message already in the upper three quarters keeps its
    // place on screen.
    pinnedViewportAnchorFraction = pinAnchorFraction(*offset);
    pinnedMessageID = id;
    requestTranscriptScroll(TranscriptScrollIntent::pinSubmittedMessageInstantly);
}

void TranscriptPinModel::animatePinnedSpacer()
{
    // Runs only once after each pin, and only once the pinned row, the viewport and the tail all
    // have measurements.
    if (!pinnedMessageID || !pendingPinnedSpacerAnimation || !messageOffset(*pinnedMessageID) ||
        transcriptViewportHeight <= 0 || transcriptTailY <= 0)
        return;
    pendingPinnedSpacerAnimation = false;
    const double target = pinnedSpacerHeight();
    const double current = frozenPinnedSpacerHeight.value_or(0);
    // The frozen height stays until the pane stores the animation's end through
    // setFrozenPinnedSpacerHeight.
    m_spacerAnimation = SpacerAnimation{current, target, spacerAnimationMs(current, target)};
}

void TranscriptPinModel::clearPinState()
{
    pendingSubmittedPinMessageID.reset();
    pinnedMessageID.reset();
    pinnedViewportAnchorFraction.reset();
    frozenPinnedSpacerHeight.reset();
    pendingPinnedSpacerAnimation = false;
    m_spacerAnimation.reset();
}

void TranscriptPinModel::scrollToLatest(bool sessionHasMessages)
{
    if (!sessionHasMessages)
        return;
    clearPinState();
    // An armed submit is dropped too, so the next user message will not pin.
    pendingPinUserMessage = false;
    userPausedTranscriptAutoScroll = false;
    requestTranscriptScroll(TranscriptScrollIntent::followBottom);
}

void TranscriptPinModel::resetTranscript(bool sessionHasMessages)
{
    clearPinState();
    pendingPinUserMessage = false;
    userPausedTranscriptAutoScroll = false;
    scrollViewIsNearBottom = true;
    transcriptScrollOffsetY = 0;
    if (sessionHasMessages)
        requestTranscriptScroll(TranscriptScrollIntent::restoreToBottom);
}

void TranscriptPinModel::preserveTranscriptLayout(const QUuid& groupID)
{
    transcriptLayoutPreservationAnchorID = groupID;
    transcriptLayoutPreservationScrollY = transcriptScrollOffsetY;
    const std::optional<double> offset = messageOffset(groupID);
    transcriptLayoutPreservationViewportY = offset ? *offset - transcriptScrollOffsetY : 0;
    ++transcriptLayoutPreservationToken;
}

void TranscriptPinModel::handleLastMessageChange(const std::optional<QUuid>& lastID, bool lastIsUser)
{
    if (!lastID)
        return;
    // Only a user message consumes the arm; any other last message leaves it armed for a later
    // one.
    if (pendingPinUserMessage && lastIsUser) {
        pendingPinUserMessage = false;
        pendingSubmittedPinMessageID = *lastID;
        pendingPinnedSpacerAnimation = false;
        tryPinSubmittedMessage();
        return;
    }
    // While a message is pinned, new messages never move the scroll.
    if (pinnedMessageID)
        return;
    if (autoScrollAllowed())
        requestTranscriptScroll(TranscriptScrollIntent::stickToBottom);
}

void TranscriptPinModel::lastMessageContentChanged()
{
    if (!pinnedMessageID && autoScrollAllowed())
        requestTranscriptScroll(TranscriptScrollIntent::followBottom);
}

void TranscriptPinModel::refreshPinAfterLayoutChange()
{
    tryPinSubmittedMessage();
    animatePinnedSpacer();
}

void TranscriptPinModel::contentBelowChanged()
{
    animatePinnedSpacer();
}

void TranscriptPinModel::viewportHeightChanged()
{
    tryPinSubmittedMessage();
    animatePinnedSpacer();
}

void TranscriptPinModel::scrollOffsetChanged()
{
    tryPinSubmittedMessage();
}

void TranscriptPinModel::turnActivityChanged(bool active)
{
    if (!active)
        return;
    tryPinSubmittedMessage();
    animatePinnedSpacer();
}

void TranscriptPinModel::handleTranscriptScrollMetrics(const TranscriptScrollMetrics& metrics)
{
    if (metrics.isNearBottom != scrollViewIsNearBottom)
        scrollViewIsNearBottom = metrics.isNearBottom;
    if (metrics.offsetY != transcriptScrollOffsetY)
        transcriptScrollOffsetY = metrics.offsetY;
}

void TranscriptPinModel::handleUserScrollInterrupt(bool turnIsReady)
{
    // Scrolling pauses following only while a turn is running. A pending pin is abandoned only if
    // nothing is pinned yet.
    if (!turnIsReady)
        userPausedTranscriptAutoScroll = true;
    if (!pinnedMessageID) {
        pendingSubmittedPinMessageID.reset();
        pendingPinUserMessage = false;
    }
}

std::optional<TranscriptPinModel::SpacerAnimation> TranscriptPinModel::takeSpacerAnimation()
{
    // One-shot: a second call returns none until animatePinnedSpacer queues another.
    std::optional<SpacerAnimation> a = m_spacerAnimation;
    m_spacerAnimation.reset();
    return a;
}
