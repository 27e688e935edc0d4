#pragma once

#include "engine/ChatMessage.h"

#include <QString>
#include <QUuid>

#include <optional>

// The cheap strings that tell the scroll container whether the transcript's content or layout inputs
// changed: ids, hashes and integers, never whole texts.
namespace TranscriptIdentity {

// id (upper-case canonical) : content digest : tool state raw value or "" : output digest or "0" : error.
QString messageSignature(const ChatMessage& message);
// A text's length and its two ends, hashed: the cost is the same however long the text is, so a
// streamed reply (or a tool's growing output) is not hashed whole on every delta. The transcript's texts
// grow at their end or are replaced whole; a change that keeps the length and both ends is not seen.
size_t textDigest(const QString& text);
// The width in 16-pixel steps, halves away from zero.
int widthBucket(double width);
// "nil" for none, else the value in half pixels, rounded.
QString halfPointKey(std::optional<double> value);
// pinned id or "none" | pinned offset key | spacer, viewport height and anchor line in half pixels.
QString layoutIdentity(const std::optional<QUuid>& pinnedID, std::optional<double> pinnedOffset,
                       double spacerHeight, double viewportHeight, double anchorY);

} // namespace TranscriptIdentity
