#pragma once

#include "engine/ChatMessage.h"

#include <QList>
#include <QUuid>

// One row of the transcript: a message, or a run of consecutive tool messages shown as one group. An
// item names its messages by their positions in the session's list (a run is contiguous); its id is
// the message's id, or the group's first message's id.
struct TranscriptItem
{
    enum class Kind
    {
        message,
        toolGroup,
    };

    Kind kind = Kind::message;
    int first = 0;
    int count = 1;
    QUuid id;

    friend bool operator==(const TranscriptItem&, const TranscriptItem&) = default;

    // A message joins a tool run when it carries a tool call or has a tool role.
    static bool isToolMessage(const ChatMessage& message);
    // The items of a whole message list, in order.
    static QList<TranscriptItem> build(const QList<ChatMessage>& messages);
    // Adds the message at `index` (just appended) to `items` built from the list before it: it extends
    // a trailing run or starts a new item.
    static void append(QList<TranscriptItem>& items, const QList<ChatMessage>& messages, int index);
};
