#include "transcript/TranscriptItem.h"

bool TranscriptItem::isToolMessage(const ChatMessage& message)
{
    return message.toolInvocation.has_value() || message.role == ChatMessage::Role::toolCall ||
           message.role == ChatMessage::Role::toolResult;
}

QList<TranscriptItem> TranscriptItem::build(const QList<ChatMessage>& messages)
{
    QList<TranscriptItem> items;
    // At most one item a message: a long chat's list is made in one allocation, not grown through
    // copies (a few milliseconds for 20,000 messages, on the turn that shows the chat).
    items.reserve(messages.size());
    for (int i = 0; i < messages.size(); ++i)
        append(items, messages, i);
    return items;
}

void TranscriptItem::append(QList<TranscriptItem>& items, const QList<ChatMessage>& messages, int index)
{
    const ChatMessage& message = messages.at(index);
    const bool tool = isToolMessage(message);
    if (tool && !items.isEmpty() && items.last().kind == Kind::toolGroup &&
        items.last().first + items.last().count == index) {
        ++items.last().count;
        return;
    }
    items.append(TranscriptItem{tool ? Kind::toolGroup : Kind::message, index, 1, message.id});
}
