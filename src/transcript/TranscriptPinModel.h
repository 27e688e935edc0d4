#pragma once

#include "components/TranscriptScrollTypes.h"

#include <QUuid>

#include <functional>
#include <optional>

// Where the transcript scrolls: the pin of the message the user just sent (armed on submit, pending
// until its row is measured, then pinned at an anchor line with a spacer below the content that makes
// room for it), following the bottom while near it, the user's pause of that following, the
// scroll-to-latest button's rule and the layout preservation of a tool group that opens or closes.
// Plain values and rules only; the pane feeds it geometry and turns its requests into scrolling.
//
// It never requests a bottom-following scroll while a message is pinned or the user has paused.
class TranscriptPinModel final
{
public:
    static constexpr double defaultAnchorFraction = 0.34;
    static constexpr double keepPositionFraction = 0.75;
    static constexpr double scrollToLatestDistance = 70;
    // The most of the room below the anchor line a pinned message may fill; the rest is the reply's.
    static constexpr double maxPinnedMessageShare = 0.5;

    // A spacer height change for the pane to animate (ease-in-out), then store with
    // setFrozenPinnedSpacerHeight.
    struct SpacerAnimation
    {
        double from = 0;
        double to = 0;
        int durationMs = 0;
    };

    // The measured top of a row in the content's coordinates, or none.
    using OffsetLookup = std::function<std::optional<double>(const QUuid&)>;
    // The measured height of a row, or none (then a row counts as short).
    using HeightLookup = std::function<std::optional<double>(const QUuid&)>;
    explicit TranscriptPinModel(OffsetLookup offsets = {}) : m_offsets(std::move(offsets)) {}
    void setOffsetLookup(OffsetLookup offsets) { m_offsets = std::move(offsets); }
    void setHeightLookup(HeightLookup heights) { m_heights = std::move(heights); }

    // Fields.
    bool scrollViewIsNearBottom = true;
    bool pendingPinUserMessage = false;
    std::optional<QUuid> pendingSubmittedPinMessageID;
    std::optional<QUuid> pinnedMessageID;
    std::optional<double> pinnedViewportAnchorFraction;
    std::optional<double> frozenPinnedSpacerHeight;
    bool pendingPinnedSpacerAnimation = false;
    std::optional<TranscriptScrollIntent> transcriptScrollIntent;
    int transcriptScrollToken = 0;
    double transcriptTailY = 0;
    double transcriptViewportHeight = 0;
    double transcriptScrollOffsetY = 0;
    int transcriptLayoutPreservationToken = 0;
    std::optional<QUuid> transcriptLayoutPreservationAnchorID;
    double transcriptLayoutPreservationViewportY = 0;
    double transcriptLayoutPreservationScrollY = 0;
    bool userPausedTranscriptAutoScroll = false;

    // Queries.
    std::optional<double> messageOffset(const QUuid& id) const;
    // The line of the pinned message held at the anchor: its top, or, for a message taller than its
    // share of the room below the anchor, the line from which its last part fills that share, so the
    // reply streams in view below it rather than under the fold.
    std::optional<double> pinnedLineOffset() const;
    double pinAnchorY() const;
    double pinAnchorFraction(double rowOffset) const;
    double pinnedSpacerHeight() const;
    // The spacer the content shows now: the frozen height, else the computed one.
    double spacerHeight() const;
    double distanceFromTranscriptTail() const;
    double contentBelowPinnedMessage() const;
    bool autoScrollAllowed() const;
    bool showsScrollToBottomButton(bool sessionHasMessages) const;
    std::optional<int> pinnedMessageOffset() const;
    std::optional<TranscriptLayoutPreservation> layoutPreservation() const;
    static int spacerAnimationMs(double from, double to);

    // Operations.
    void requestTranscriptScroll(TranscriptScrollIntent intent);
    // The submit step: un-pause and arm, just before the message is handed to the engine.
    void armForSubmit();
    void tryPinSubmittedMessage();
    void animatePinnedSpacer();
    void setFrozenPinnedSpacerHeight(double height) { frozenPinnedSpacerHeight = height; }
    void clearPinState();
    void scrollToLatest(bool sessionHasMessages);
    void resetTranscript(bool sessionHasMessages);
    void preserveTranscriptLayout(const QUuid& groupID);

    // Change handlers, called by the pane in this order after each layout.
    void handleLastMessageChange(const std::optional<QUuid>& lastID, bool lastIsUser);
    void lastMessageContentChanged();
    void refreshPinAfterLayoutChange();
    void contentBelowChanged();
    void viewportHeightChanged();
    void scrollOffsetChanged();
    void turnActivityChanged(bool active);

    // Container callbacks.
    void handleTranscriptScrollMetrics(const TranscriptScrollMetrics& metrics);
    void handleUserScrollInterrupt(bool turnIsReady);

    // The spacer animation requested since the last call, if any.
    std::optional<SpacerAnimation> takeSpacerAnimation();

private:
    OffsetLookup m_offsets;
    HeightLookup m_heights;
    std::optional<SpacerAnimation> m_spacerAnimation;
};
