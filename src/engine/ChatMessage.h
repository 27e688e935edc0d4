#pragma once

#include "engine/ToolInvocation.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of a chat transcript. Equality compares every field, so observers notice when a streamed
// reply or a tool message changes; lists and views identify an entry by `id` alone.
struct ChatMessage
{
    enum class Role
    {
        user,
        assistant,
        system,
        error,
        toolCall,
        toolResult
    };

    QUuid id;
    Role role = Role::user;
    QString content;
    QDateTime createdAt;
    std::optional<ToolInvocation> toolInvocation; // present on tool messages (role toolCall) only

    // A new entry: fresh random id, created now.
    static ChatMessage make(Role role, const QString& content,
                            std::optional<ToolInvocation> toolInvocation = std::nullopt);

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

Q_DECLARE_METATYPE(ChatMessage)
