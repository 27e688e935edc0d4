#pragma once

#include "transcript/scroll/TranscriptScrollTypes.h"

#include <QtGlobal>

#include <limits>
#include <memory>
#include <optional>

class TranscriptScrollHost;

// The rules of the transcript's scroll container, apart from any widget: which requests are new (each
// intent and each preservation acted on once per token; those present at creation never), when the
// document is measured again, where each layout leaves the offset, the pin (requested, maintained,
// dropped by the user's scrolling), the few re-measures after a conversation is shown while its
// content still grows, and the metrics reported back. The host does the measuring and scrolling.
//
// It never measures during a divider drag, never scrolls beyond the bottom and reports to its host
// from inside the owner's own update only the metrics it publishes.
class TranscriptScrollController final
{
    Q_DISABLE_COPY_MOVE(TranscriptScrollController)

public:
    static constexpr double defaultAnchorFraction = 0.34;
    static constexpr int viewportRemeasureThreshold = 16;
    static constexpr int documentHeightRemeasureThreshold = 1;
    static constexpr int settlePasses = 5;
    static constexpr int settleIntervalMs = 16;
    // Any target at or beyond the bottom; layouts clamp it.
    static constexpr int bottomTarget = std::numeric_limits<int>::max();

    // The identities, intent token and preservation token of `initial` count as already seen.
    TranscriptScrollController(TranscriptScrollHost& host, const TranscriptScrollInputs& initial);
    ~TranscriptScrollController();

    void update(const TranscriptScrollInputs& inputs);

    // The host's reactions: its own resize/layout, a vertical user scroll (before the host scrolls),
    // and the deferred notices of offset and document-size changes.
    void layout();
    void userDidScroll();
    void clipBoundsDidChange();
    void documentFrameDidChange();

    int maxScrollOffset() const;
    std::optional<int> pinnedScrollTarget() const;
    bool viewportWidthNeedsRemeasure() const;
    bool isNearBottom() const;

    // State, for the host's tests and for inspection.
    bool pendingPinIntent() const { return m_pendingPinIntent; }
    bool shouldMaintainPinnedOffset() const { return m_shouldMaintainPinnedOffset; }
    int lastScrollIntentToken() const { return m_lastScrollIntentToken; }
    bool isSettling() const { return m_settleRunning; }
    int userScrollEpoch() const { return m_userScrollEpoch; }

private:
    bool acceptLayoutPreservation(const std::optional<TranscriptLayoutPreservation>& preservation);
    void layoutDocument(qint64 target);
    void publishScrollMetrics();
    bool scrollToPinnedMessage(bool animate);
    void scrollToBottom(bool animate);
    void scrollToOffset(qint64 target, bool animate, TranscriptScrollAnimation animation);
    int preservationTarget(const TranscriptLayoutPreservation& preservation) const;
    void clearPin();
    int settledOffset() const;

    void scheduleSettleRemeasure(bool stick);
    void cancelSettleRemeasure();
    void settlePass(int generation, bool stick, int epoch, int pass, int previousHeight);
    bool remeasureForSettle(bool stick);

    TranscriptScrollHost& m_host;
    bool m_isResizeActive = false;
    std::optional<QString> m_lastContentIdentity;
    std::optional<QString> m_lastBottomRestoreIdentity;
    std::optional<QString> m_lastLayoutIdentity;
    std::optional<int> m_lastLayoutPreservationToken;
    std::optional<TranscriptLayoutPreservation> m_pendingLayoutPreservation;
    bool m_isPreservingLayoutChange = false;
    std::optional<int> m_lastMeasuredViewportWidth;
    int m_lastScrollIntentToken = 0;
    bool m_pendingPinIntent = false;
    bool m_pendingPinShouldAnimate = false;
    bool m_shouldMaintainPinnedOffset = false;
    std::optional<int> m_pinnedMessageOffset;
    std::optional<double> m_pinnedViewportAnchorY;
    bool m_maintainsPinnedScroll = true;
    std::optional<bool> m_lastNearBottom;
    std::optional<int> m_lastPublishedScrollOffsetY;
    bool m_settleRunning = false;
    int m_settleGeneration = 0;
    int m_userScrollEpoch = 0;
    // Deferred work holds this and checks it, so nothing runs into a destroyed controller.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
