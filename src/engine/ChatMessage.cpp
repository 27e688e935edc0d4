/*
 * Builds new transcript entries, each with a fresh random id and the current UTC time.
 */
#include "engine/ChatMessage.h"

ChatMessage ChatMessage::make(Role role, const QString& content, std::optional<ToolInvocation> toolInvocation)
{
    ChatMessage message;
    message.id = QUuid::createUuid();
    message.role = role;
    message.content = content;
    message.createdAt = QDateTime::currentDateTimeUtc();
    // Moved into the message, since the parameter is already a copy.
    message.toolInvocation = std::move(toolInvocation);
    return message;
}
