#pragma once

#include "engine/KavriHostedRequest.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

// A message from the application to the engine: one JSON object per WebSocket text message, "type"
// first and then the keys in a fixed order. Every key is always written, even when its text is empty,
// except "hosted", which a "user_message" carries last and only when routed through hosted credits.
class SidecarOutbound
{
public:
    struct Echo
    {
        QString text;
    };
    struct Configure
    {
        QString workspaceID;
        QString sessionID;
        QString cwd;
    };
    struct UserMessage
    {
        QString workspaceID;
        QString sessionID;
        QString turnID;
        QString text;
        QString modelID;
        std::optional<KavriHostedRequest> hosted;
    };
    struct CancelTurn
    {
        QString sessionID;
        QString turnID;
    };
    struct ApproveToolCall
    {
        QString sessionID;
        QString toolCallID;
    };
    struct DenyToolCall
    {
        QString sessionID;
        QString toolCallID;
    };
    struct ListSkills
    {
        QString requestID;
        QString cwd;
    };
    struct Ping
    {
    };

    using Payload = std::variant<Echo, Configure, UserMessage, CancelTurn, ApproveToolCall, DenyToolCall,
                                 ListSkills, Ping>;

    template <typename Message>
    requires std::is_constructible_v<Payload, Message> SidecarOutbound(Message message)
        : m_payload(std::move(message))
    {}

    static SidecarOutbound echo(const QString& text) { return Echo{text}; }
    static SidecarOutbound configure(const QString& workspaceID, const QString& sessionID, const QString& cwd)
    {
        return Configure{workspaceID, sessionID, cwd};
    }
    static SidecarOutbound userMessage(const QString& workspaceID, const QString& sessionID,
                                       const QString& turnID, const QString& text, const QString& modelID,
                                       const std::optional<KavriHostedRequest>& hosted = std::nullopt)
    {
        return UserMessage{workspaceID, sessionID, turnID, text, modelID, hosted};
    }
    static SidecarOutbound cancelTurn(const QString& sessionID, const QString& turnID)
    {
        return CancelTurn{sessionID, turnID};
    }
    static SidecarOutbound approveToolCall(const QString& sessionID, const QString& toolCallID)
    {
        return ApproveToolCall{sessionID, toolCallID};
    }
    static SidecarOutbound denyToolCall(const QString& sessionID, const QString& toolCallID)
    {
        return DenyToolCall{sessionID, toolCallID};
    }
    static SidecarOutbound listSkills(const QString& requestID, const QString& cwd)
    {
        return ListSkills{requestID, cwd};
    }
    static SidecarOutbound ping() { return Ping{}; }

    const Payload& payload() const { return m_payload; }
    // The wire word of this message ("user_message").
    QString type() const;

    // The compact JSON text of the message as UTF-8 bytes. Returns nullopt and sets `error` when the
    // writer refuses the text (it cannot with text that came from QString, which always converts to
    // valid UTF-8; the sender still treats a refusal as a failed send).
    std::optional<QByteArray> encode(QString* error = nullptr) const;

private:
    Payload m_payload;
};
