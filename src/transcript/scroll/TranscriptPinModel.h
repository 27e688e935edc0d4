#pragma once

#include "transcript/scroll/TranscriptScrollTypes.h"

#include <QUuid>

#include <functional>
#include <optional>

// Where the transcript scrolls: the pin of the message the user just sent (armed on submit, pending
// until its row is measured, then pinned at an anchor line with a spacer below the content that makes
// room for it), following the bottom while near it, the user's pause of that following, the
// scroll-to-latest button's rule and the layout preservation of a tool group that opens or closes.
// Plain values and rules only; the pane hands it the facts of each layout and the container's scroll
// reports, the model works out what changed since it last looked, and the pane turns its requests into
// scrolling.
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

    // What the pane knows after a layout: the geometry it measured and the messages it shows.
    struct LayoutFacts
    {
        double tailY = 0;
        double viewportHeight = 0;
        std::optional<QUuid> lastMessageID;
        bool lastIsUser = false;
        size_t lastContentHash = 0;
        bool turnActive = false;
    };

    // State, read-only: the model changes it through its operations and handlers alone.
    bool scrollViewIsNearBottom() const { return m_scrollViewIsNearBottom; }
    bool pendingPinUserMessage() const { return m_pendingPinUserMessage; }
    std::optional<QUuid> pendingSubmittedPinMessageID() const { return m_pendingSubmittedPinMessageID; }
    std::optional<QUuid> pinnedMessageID() const { return m_pinnedMessageID; }
    std::optional<double> pinnedViewportAnchorFraction() const { return m_pinnedViewportAnchorFraction; }
    std::optional<double> frozenPinnedSpacerHeight() const { return m_frozenPinnedSpacerHeight; }
    std::optional<TranscriptScrollIntent> transcriptScrollIntent() const { return m_transcriptScrollIntent; }
    int transcriptScrollToken() const { return m_transcriptScrollToken; }
    double transcriptViewportHeight() const { return m_transcriptViewportHeight; }
    double transcriptScrollOffsetY() const { return m_transcriptScrollOffsetY; }
    int transcriptLayoutPreservationToken() const { return m_transcriptLayoutPreservationToken; }
    bool userPausedTranscriptAutoScroll() const { return m_userPausedTranscriptAutoScroll; }

    // Geometry inputs on their own (takeLayout sets both and reacts to them).
    void setTranscriptTailY(double y) { m_transcriptTailY = y; }
    void setTranscriptViewportHeight(double height) { m_transcriptViewportHeight = height; }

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
    // Ends the user's pause of bottom following.
    void resumeAutoScroll();
    // Pins the user message appended next.
    void armForNextUserMessage();
    // The submit step: un-pause and arm, just before the message is handed to the engine.
    void armForSubmit();
    // Pins the user message `id` once its row is measured (what an armed model does with the user
    // message appended next).
    void pinSubmittedMessage(const QUuid& id);
    void tryPinSubmittedMessage();
    void animatePinnedSpacer();
    void setFrozenPinnedSpacerHeight(double height) { m_frozenPinnedSpacerHeight = height; }
    void clearPinState();
    void scrollToLatest(bool sessionHasMessages);
    void resetTranscript(bool sessionHasMessages);
    void preserveTranscriptLayout(const QUuid& groupID);

    // The messages the change handlers take as already seen (a first session's history is no change).
    void seedSeenMessages(const std::optional<QUuid>& lastID, size_t lastContentHash, bool turnActive);
    // After each layout: takes the pane's facts and runs, in this order, the handlers of what changed
    // since the last layout.
    void takeLayout(const LayoutFacts& facts);

    // Change handlers.
    void handleLastMessageChange(const std::optional<QUuid>& lastID, bool lastIsUser);
    void lastMessageContentChanged();
    void refreshPinAfterLayoutChange();
    void contentBelowChanged();
    void viewportHeightChanged();
    void scrollOffsetChanged();
    void turnActivityChanged(bool active);

    // Container callbacks. Returns whether the offset or the near-bottom state moved.
    bool handleTranscriptScrollMetrics(const TranscriptScrollMetrics& metrics);
    void handleUserScrollInterrupt(bool turnIsReady);

    // The spacer animation requested since the last call, if any.
    std::optional<SpacerAnimation> takeSpacerAnimation();

private:
    // The tests seed a pinned message without the submit path's scroll request.
    friend class TestTranscriptPinModel;

    OffsetLookup m_offsets;
    HeightLookup m_heights;
    std::optional<SpacerAnimation> m_spacerAnimation;

    bool m_scrollViewIsNearBottom = true;
    bool m_pendingPinUserMessage = false;
    std::optional<QUuid> m_pendingSubmittedPinMessageID;
    std::optional<QUuid> m_pinnedMessageID;
    std::optional<double> m_pinnedViewportAnchorFraction;
    std::optional<double> m_frozenPinnedSpacerHeight;
    bool m_pendingPinnedSpacerAnimation = false;
    std::optional<TranscriptScrollIntent> m_transcriptScrollIntent;
    int m_transcriptScrollToken = 0;
    double m_transcriptTailY = 0;
    double m_transcriptViewportHeight = 0;
    double m_transcriptScrollOffsetY = 0;
    int m_transcriptLayoutPreservationToken = 0;
    std::optional<QUuid> m_transcriptLayoutPreservationAnchorID;
    double m_transcriptLayoutPreservationViewportY = 0;
    double m_transcriptLayoutPreservationScrollY = 0;
    bool m_userPausedTranscriptAutoScroll = false;

    // What the change handlers last saw.
    std::optional<QUuid> m_seenLastID;
    size_t m_seenLastContent = 0;
    std::optional<int> m_seenPinnedOffset;
    double m_seenContentBelow = 0;
    double m_seenViewportHeight = 0;
    double m_seenScrollOffset = 0;
    bool m_seenTurnActive = false;
};
