/*
 * Builds the string keys that stand for what the transcript shows and how it is laid out. Each
 * value that goes into a key is reduced first: texts to digests of their length and ends, widths
 * to 16-pixel buckets, and offsets and heights to half points. That way small changes below those
 * steps leave a key unchanged.
 */
#include "transcript/TranscriptIdentity.h"

#include <QHash>

#include <cmath>

namespace TranscriptIdentity {

size_t textDigest(const QString& text)
{
    constexpr qsizetype head = 64;
    constexpr qsizetype tail = 256;
    const QStringView view(text);
    // A text of up to 320 characters is hashed whole. A longer one hashes its length, its first 64
    // and its last 256 characters, so its cost does not grow with its length.
    if (view.size() <= head + tail)
        return qHashMulti(0, view.size(), view);
    return qHashMulti(0, view.size(), view.first(head), view.last(tail));
}

QString messageSignature(const ChatMessage& message)
{
    const auto& tool = message.toolInvocation;
    return message.id.toString(QUuid::WithoutBraces).toUpper() + u':' +
           QString::number(textDigest(message.content)) + u':' +
           (tool ? ToolInvocation::stateRawValue(tool->state) : QString()) + u':' +
           (tool ? QString::number(textDigest(tool->output)) : QStringLiteral("0")) + u':' +
           (tool && tool->errorText ? *tool->errorText : QString());
}

int widthBucket(double width)
{
    // A width of 700 gives 43.75, which rounds to bucket 44.
    return int(std::lround(width / 16.0));
}

QString halfPointKey(std::optional<double> value)
{
    // 12.3 doubles to 24.6 and rounds to "25"; no value gives "nil".
    return value ? QString::number(std::lround(*value * 2)) : QStringLiteral("nil");
}

QString layoutIdentity(const std::optional<QUuid>& pinnedID, std::optional<double> pinnedOffset,
                       double spacerHeight, double viewportHeight, double anchorY)
{
    return (pinnedID ? pinnedID->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("none")) + u'|' +
           halfPointKey(pinnedOffset) + u'|' + QString::number(std::lround(spacerHeight * 2)) + u'|' +
           QString::number(std::lround(viewportHeight * 2)) + u'|' +
           QString::number(std::lround(anchorY * 2));
}

} // namespace TranscriptIdentity
