#pragma once

#include <QString>

#include <optional>

// The values that pass between a scrolled view's owner and its scroll container: the scroll requests,
// the metrics the container reports back and the request to hold an anchor in place across one
// layout change. Offsets and heights are whole pixels, as the scroll bar has them.

enum class TranscriptScrollIntent
{
    stickToBottom,
    followBottom,
    restoreToBottom,
    pinSubmittedMessage,
    pinSubmittedMessageInstantly,
    replacePinnedMessage,
};

// The animation a programmatic scroll runs with.
enum class TranscriptScrollAnimation
{
    bottom, // 180 ms ease-out
    pin,    // 320 ms ease-in-out
};

struct TranscriptScrollMetrics
{
    static constexpr int nearBottomDistance = 70;

    int offsetY = 0;
    int viewportHeight = 0;
    int documentHeight = 0;
    int distanceFromBottom = 0;
    bool isNearBottom = true;

    friend bool operator==(const TranscriptScrollMetrics&, const TranscriptScrollMetrics&) = default;
};

struct TranscriptLayoutPreservation
{
    int token = 0;
    std::optional<int> anchorOffset;
    int viewportY = 0;
    int fallbackScrollY = 0;

    friend bool operator==(const TranscriptLayoutPreservation&,
                           const TranscriptLayoutPreservation&) = default;
};

// One complete set of what the owner hands the container on each update.
struct TranscriptScrollInputs
{
    bool isResizeActive = false;
    std::optional<QString> contentIdentity;
    std::optional<QString> bottomRestoreIdentity;
    std::optional<QString> layoutIdentity;
    bool showsVerticalScroller = true;
    std::optional<TranscriptScrollIntent> scrollIntent;
    int scrollIntentToken = 0;
    std::optional<TranscriptLayoutPreservation> layoutPreservation;
    std::optional<int> pinnedMessageOffset;
    std::optional<double> pinnedViewportAnchorY;
    bool maintainsPinnedScroll = true;
};
