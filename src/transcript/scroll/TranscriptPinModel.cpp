/*
 * Holds the transcript's scroll and pin rules as plain state. Queries derive the pinned line, the
 * anchor, the spacer and the button's visibility from the stored geometry and the row lookups.
 * takeLayout compares each layout's facts with what it last saw and runs only the handlers whose
 * inputs changed, in a fixed order. A scroll request only sets an intent and bumps a token, so the
 * pane can notice a repeated intent. A submitted message goes from armed, to pending until its row
 * and the viewport are measured, to pinned with a frozen spacer that animatePinnedSpacer later
 * turns into an animation.
 */
#include "transcript/scroll/TranscriptPinModel.h"

#include <algorithm>
#include <cmath>

std::optional<double> TranscriptPinModel::messageOffset(const QUuid& id) const
{
    // With no lookup set, no row counts as measured, so nothing can pin.
    return m_offsets ? m_offsets(id) : std::nullopt;
}

std::optional<double> TranscriptPinModel::pinnedLineOffset() const
{
    if (!m_pinnedMessageID)
        return std::nullopt;
    const std::optional<double> top = messageOffset(*m_pinnedMessageID);
    if (!top)
        return std::nullopt;
    const std::optional<double> height = m_heights ? m_heights(*m_pinnedMessageID) : std::nullopt;
    // Example: a viewport of 800 at fraction 0.34 puts the anchor at 272, leaving 528 below it, so
    // the share is 264. A 400-pixel message pins at top + 136, so its last 264 pixels fill half
    // that room.
    const double share = maxPinnedMessageShare * std::max(0.0, m_transcriptViewportHeight - pinAnchorY());
    if (!height || *height <= share)
        return top;
    return *top + (*height - share);
}

double TranscriptPinModel::pinAnchorY() const
{
    // The fraction captured when the message was pinned wins over the default.
    return std::max(0.0, m_transcriptViewportHeight *
                             m_pinnedViewportAnchorFraction.value_or(defaultAnchorFraction));
}

double TranscriptPinModel::pinAnchorFraction(double rowOffset) const
{
    // Example: in a viewport of 1000, a row 500 pixels below the scroll top keeps its place at
    // 0.5. A row above the top, or more than 750 below it, falls back to 0.34.
    const double y = rowOffset - m_transcriptScrollOffsetY;
    // The height is held at 1 or more, so an unmeasured viewport never divides by zero.
    const double h = std::max(m_transcriptViewportHeight, 1.0);
    if (y < 0 || y > keepPositionFraction * h)
        return defaultAnchorFraction;
    return std::clamp(y / h, 0.0, 1.0);
}

double TranscriptPinModel::pinnedSpacerHeight() const
{
    // There is no spacer until there is a pin, a viewport height and a measured tail.
    if (!m_pinnedMessageID || m_transcriptViewportHeight <= 0 || m_transcriptTailY <= 0)
        return 0;
    const std::optional<double> pinned = pinnedLineOffset();
    if (!pinned)
        return 0;
    const double base = std::max(0.0, m_transcriptViewportHeight - pinAnchorY());
    // The spacer fills whatever room below the anchor the content under the pinned line leaves.
    // With a base of 528 and 200 below, it is 328; from 528 below upwards it is 0. A tail above
    // the line gets the full base.
    const double below = m_transcriptTailY - *pinned;
    if (below < 0)
        return base;
    return std::max(0.0, base - below);
}

double TranscriptPinModel::spacerHeight() const
{
    // A frozen height, set at pin time or by the pane after animating, overrides the computed one.
    return m_frozenPinnedSpacerHeight ? *m_frozenPinnedSpacerHeight : pinnedSpacerHeight();
}

double TranscriptPinModel::distanceFromTranscriptTail() const
{
    // Positive when the tail lies below the viewport's bottom edge: tail 3000, offset 2000 and
    // height 800 give 200.
    return m_transcriptTailY - (m_transcriptScrollOffsetY + m_transcriptViewportHeight);
}

double TranscriptPinModel::contentBelowPinnedMessage() const
{
    if (!m_pinnedMessageID)
        return 0;
    const std::optional<double> pinned = pinnedLineOffset();
    return pinned ? std::max(0.0, m_transcriptTailY - *pinned) : 0;
}

bool TranscriptPinModel::autoScrollAllowed() const
{
    return !m_pinnedMessageID && !m_pendingSubmittedPinMessageID && m_scrollViewIsNearBottom &&
           !m_userPausedTranscriptAutoScroll;
}

bool TranscriptPinModel::showsScrollToBottomButton(bool sessionHasMessages) const
{
    if (!sessionHasMessages)
        return false;
    // Once the geometry is measured, the 70-pixel distance decides. Before that, the container's
    // near-bottom flag does.
    if (m_transcriptTailY > 0 && m_transcriptViewportHeight > 0)
        return distanceFromTranscriptTail() > scrollToLatestDistance;
    return !m_scrollViewIsNearBottom;
}

std::optional<int> TranscriptPinModel::pinnedMessageOffset() const
{
    const std::optional<double> offset = pinnedLineOffset();
    return offset ? std::optional<int>(int(std::lround(*offset))) : std::nullopt;
}

std::optional<TranscriptLayoutPreservation> TranscriptPinModel::layoutPreservation() const
{
    // Token 0 means no preservation was ever requested; each preserveTranscriptLayout call raises
    // it.
    if (m_transcriptLayoutPreservationToken <= 0)
        return std::nullopt;
    TranscriptLayoutPreservation p;
    p.token = m_transcriptLayoutPreservationToken;
    if (m_transcriptLayoutPreservationAnchorID) {
        // When the anchor row is not measured, anchorOffset is not set here, and the pane has
        // fallbackScrollY instead.
        if (const std::optional<double> offset = messageOffset(*m_transcriptLayoutPreservationAnchorID))
            p.anchorOffset = int(std::lround(*offset));
    }
    p.viewportY = int(std::lround(m_transcriptLayoutPreservationViewportY));
    p.fallbackScrollY = int(std::lround(m_transcriptLayoutPreservationScrollY));
    return p;
}

int TranscriptPinModel::spacerAnimationMs(double from, double to)
{
    // Shorter moves take longer: a change of 0 gets 420 ms, 120 gets 330 ms, and 240 or more gets
    // 240 ms.
    const double ms = 240 + 180 * (1 - std::min(1.0, std::abs(to - from) / 240));
    return int(std::lround(ms));
}

void TranscriptPinModel::requestTranscriptScroll(TranscriptScrollIntent intent)
{
    m_transcriptScrollIntent = intent;
    // The token changes even when the same intent repeats, so each request is seen as new.
    ++m_transcriptScrollToken;
}

void TranscriptPinModel::resumeAutoScroll()
{
    m_userPausedTranscriptAutoScroll = false;
}

void TranscriptPinModel::armForNextUserMessage()
{
    m_pendingPinUserMessage = true;
}

void TranscriptPinModel::armForSubmit()
{
    resumeAutoScroll();
    armForNextUserMessage();
}

void TranscriptPinModel::pinSubmittedMessage(const QUuid& id)
{
    m_pendingPinUserMessage = false;
    m_pendingSubmittedPinMessageID = id;
    // Cleared so an animation armed for an earlier pin does not run before this message is pinned.
    m_pendingPinnedSpacerAnimation = false;
    tryPinSubmittedMessage();
}

void TranscriptPinModel::tryPinSubmittedMessage()
{
    if (!m_pendingSubmittedPinMessageID)
        return;
    const std::optional<double> offset = messageOffset(*m_pendingSubmittedPinMessageID);
    // The id stays pending until its row is measured and the viewport has a height. takeLayout and
    // the change handlers call this again.
    if (!offset || m_transcriptViewportHeight <= 0)
        return;
    const QUuid id = *m_pendingSubmittedPinMessageID;
    m_pendingSubmittedPinMessageID.reset();
    // The spacer shown before the pin is frozen as the animation's start, unless a frozen height
    // is already held.
    if (!m_frozenPinnedSpacerHeight)
        m_frozenPinnedSpacerHeight = pinnedSpacerHeight();
    m_pendingPinnedSpacerAnimation = true;
    // The fraction is taken from the row's place before the pin's scroll moves it.
    m_pinnedViewportAnchorFraction = pinAnchorFraction(*offset);
    m_pinnedMessageID = id;
    requestTranscriptScroll(TranscriptScrollIntent::pinSubmittedMessageInstantly);
}

void TranscriptPinModel::animatePinnedSpacer()
{
    // This runs once per pin, and only after the row, the viewport and the tail are all measured.
    if (!m_pinnedMessageID || !m_pendingPinnedSpacerAnimation || !messageOffset(*m_pinnedMessageID) ||
        m_transcriptViewportHeight <= 0 || m_transcriptTailY <= 0)
        return;
    m_pendingPinnedSpacerAnimation = false;
    const double target = pinnedSpacerHeight();
    const double current = m_frozenPinnedSpacerHeight.value_or(0);
    // The pane collects this with takeSpacerAnimation.
    m_spacerAnimation = SpacerAnimation{current, target, spacerAnimationMs(current, target)};
}

void TranscriptPinModel::clearPinState()
{
    m_pendingSubmittedPinMessageID.reset();
    m_pinnedMessageID.reset();
    m_pinnedViewportAnchorFraction.reset();
    m_frozenPinnedSpacerHeight.reset();
    m_pendingPinnedSpacerAnimation = false;
    m_spacerAnimation.reset();
}

void TranscriptPinModel::scrollToLatest(bool sessionHasMessages)
{
    if (!sessionHasMessages)
        return;
    clearPinState();
    // Scrolling to the latest also disarms a pending pin and ends the user's pause.
    m_pendingPinUserMessage = false;
    m_userPausedTranscriptAutoScroll = false;
    requestTranscriptScroll(TranscriptScrollIntent::followBottom);
}

void TranscriptPinModel::resetTranscript(bool sessionHasMessages)
{
    clearPinState();
    m_pendingPinUserMessage = false;
    m_userPausedTranscriptAutoScroll = false;
    m_scrollViewIsNearBottom = true;
    m_transcriptScrollOffsetY = 0;
    // The seen offset is zeroed with the offset, so the next takeLayout does not report the reset
    // as a scroll.
    m_seenScrollOffset = 0;
    if (sessionHasMessages)
        requestTranscriptScroll(TranscriptScrollIntent::restoreToBottom);
}

void TranscriptPinModel::preserveTranscriptLayout(const QUuid& groupID)
{
    m_transcriptLayoutPreservationAnchorID = groupID;
    m_transcriptLayoutPreservationScrollY = m_transcriptScrollOffsetY;
    const std::optional<double> offset = messageOffset(groupID);
    // This is the anchor row's height in the viewport, or 0 when the row is unmeasured.
    m_transcriptLayoutPreservationViewportY = offset ? *offset - m_transcriptScrollOffsetY : 0;
    ++m_transcriptLayoutPreservationToken;
}

void TranscriptPinModel::seedSeenMessages(const std::optional<QUuid>& lastID, size_t lastContentHash,
                                          bool turnActive)
{
    m_seenLastID = lastID;
    // Without a last message the content is recorded as 0, the same value takeLayout computes for
    // that case.
    m_seenLastContent = lastID ? lastContentHash : 0;
    m_seenTurnActive = turnActive;
}

void TranscriptPinModel::takeLayout(const LayoutFacts& facts)
{
    m_transcriptTailY = facts.tailY;
    m_transcriptViewportHeight = facts.viewportHeight;
    // The pin is first retried with the new geometry, before any change checks run.
    tryPinSubmittedMessage();

    if (facts.lastMessageID != m_seenLastID) {
        m_seenLastID = facts.lastMessageID;
        handleLastMessageChange(facts.lastMessageID, facts.lastMessageID && facts.lastIsUser);
    }
    // Content with no last message is folded to 0, so an empty transcript compares equal to its
    // seed.
    const size_t lastContent = facts.lastMessageID ? facts.lastContentHash : 0;
    if (lastContent != m_seenLastContent) {
        m_seenLastContent = lastContent;
        lastMessageContentChanged();
    }
    const std::optional<int> pinnedOffset = pinnedMessageOffset();
    if (pinnedOffset != m_seenPinnedOffset) {
        m_seenPinnedOffset = pinnedOffset;
        refreshPinAfterLayoutChange();
    }
    const double below = contentBelowPinnedMessage();
    if (below != m_seenContentBelow) {
        m_seenContentBelow = below;
        contentBelowChanged();
    }
    if (m_transcriptViewportHeight != m_seenViewportHeight) {
        m_seenViewportHeight = m_transcriptViewportHeight;
        viewportHeightChanged();
    }
    if (m_transcriptScrollOffsetY != m_seenScrollOffset) {
        m_seenScrollOffset = m_transcriptScrollOffsetY;
        scrollOffsetChanged();
    }
    if (facts.turnActive != m_seenTurnActive) {
        m_seenTurnActive = facts.turnActive;
        turnActivityChanged(facts.turnActive);
    }
}

void TranscriptPinModel::handleLastMessageChange(const std::optional<QUuid>& lastID, bool lastIsUser)
{
    if (!lastID)
        return;
    if (m_pendingPinUserMessage && lastIsUser) {
        pinSubmittedMessage(*lastID);
        return;
    }
    if (m_pinnedMessageID)
        return;
    if (autoScrollAllowed())
        requestTranscriptScroll(TranscriptScrollIntent::stickToBottom);
}

void TranscriptPinModel::lastMessageContentChanged()
{
    if (!m_pinnedMessageID && autoScrollAllowed())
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

bool TranscriptPinModel::handleTranscriptScrollMetrics(const TranscriptScrollMetrics& metrics)
{
    // Moved is worked out before the new metrics are stored.
    const bool moved =
        metrics.isNearBottom != m_scrollViewIsNearBottom || metrics.offsetY != m_transcriptScrollOffsetY;
    m_scrollViewIsNearBottom = metrics.isNearBottom;
    m_transcriptScrollOffsetY = metrics.offsetY;
    return moved;
}

void TranscriptPinModel::handleUserScrollInterrupt(bool turnIsReady)
{
    // A user scroll during a turn that is not ready pauses bottom following. With nothing pinned
    // yet, it also drops an armed or pending pin.
    if (!turnIsReady)
        m_userPausedTranscriptAutoScroll = true;
    if (!m_pinnedMessageID) {
        m_pendingSubmittedPinMessageID.reset();
        m_pendingPinUserMessage = false;
    }
}

std::optional<TranscriptPinModel::SpacerAnimation> TranscriptPinModel::takeSpacerAnimation()
{
    // Each requested animation is handed out once and then cleared.
    std::optional<SpacerAnimation> a = m_spacerAnimation;
    m_spacerAnimation.reset();
    return a;
}
