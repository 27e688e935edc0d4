#pragma once

#include "engine/SidecarDecodeError.h"
#include "engine/SkillSummary.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

class SidecarFieldReader;

// A message from the engine, decoded strictly: a required key that is missing, null or of the wrong
// JSON type fails the whole message, and so does an optional key of the wrong type; unknown keys are
// ignored. Optional values that were not given (missing or null) are absent.
//
// Each message type names its own "type" word and reads its own keys; the ids that tie a message to a
// chat are read once, by the envelope it derives from. A type added to the variant without a word or
// a reader does not compile, and two types with the same word do not either.
class SidecarInbound
{
public:
    // Where a message belongs: the workspace and the chat session.
    struct SessionEnvelope
    {
        QString workspaceID;
        QString sessionID;

        void readEnvelope(SidecarFieldReader& r);
    };
    // ...and the turn of that chat, when the engine names one.
    struct TurnEnvelope : SessionEnvelope
    {
        std::optional<QString> turnID;

        void readEnvelope(SidecarFieldReader& r);
    };

    struct Ready
    {
        static constexpr std::string_view typeWord = "ready";
        qint64 pid = 0;
        static Ready read(SidecarFieldReader& r);
    };
    struct Echo
    {
        static constexpr std::string_view typeWord = "echo";
        QString text;
        static Echo read(SidecarFieldReader& r);
    };
    struct Configured : SessionEnvelope
    {
        static constexpr std::string_view typeWord = "configured";
        static Configured read(SidecarFieldReader& r);
    };
    struct AssistantStart : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "assistant_start";
        static AssistantStart read(SidecarFieldReader& r);
    };
    struct AssistantDelta : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "assistant_delta";
        QString text;
        static AssistantDelta read(SidecarFieldReader& r);
    };
    struct AssistantDone : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "assistant_done";
        QString fullText;
        static AssistantDone read(SidecarFieldReader& r);
    };
    struct AssistantCancelled : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "assistant_cancelled";
        static AssistantCancelled read(SidecarFieldReader& r);
    };
    struct ToolCall : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "tool_call";
        QString toolCallID;
        QString tool;
        QString input; // the tool input as JSON text
        std::optional<QString> state;
        std::optional<QString> riskReason;
        static ToolCall read(SidecarFieldReader& r);
    };
    struct ToolProgress : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "tool_progress";
        QString toolCallID;
        QString tool;
        QString text;
        std::optional<QString> state;
        static ToolProgress read(SidecarFieldReader& r);
    };
    struct ToolResult : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "tool_result";
        QString toolCallID;
        QString tool;
        QString output;
        std::optional<QString> state;
        std::optional<QString> errorText;
        bool affectsFilesystem = false;
        static ToolResult read(SidecarFieldReader& r);
    };
    struct OpenPreview : TurnEnvelope
    {
        static constexpr std::string_view typeWord = "open_preview";
        QString path;
        static OpenPreview read(SidecarFieldReader& r);
    };
    struct SkillsList
    {
        static constexpr std::string_view typeWord = "skills_list";
        QString requestID;
        QList<SkillSummary> skills;
        static SkillsList read(SidecarFieldReader& r);
    };
    // An error may or may not belong to a chat, so its ids are each optional.
    struct Error
    {
        static constexpr std::string_view typeWord = "error";
        QString message;
        std::optional<QString> workspaceID;
        std::optional<QString> sessionID;
        std::optional<QString> turnID;
        static Error read(SidecarFieldReader& r);
    };
    struct Pong
    {
        static constexpr std::string_view typeWord = "pong";
        static Pong read(SidecarFieldReader&) { return {}; }
    };

    using Payload = std::variant<Ready, Echo, Configured, AssistantStart, AssistantDelta, AssistantDone,
                                 AssistantCancelled, ToolCall, ToolProgress, ToolResult, OpenPreview,
                                 SkillsList, Error, Pong>;

    template <typename Message>
    requires std::is_constructible_v<Payload, Message> SidecarInbound(Message message)
        : m_payload(std::move(message))
    {}

    // Decodes the UTF-8 bytes of one received message. Bytes that are not valid UTF-8 or not one JSON
    // object, and objects of an unknown "type", fail with `error` set.
    static std::optional<SidecarInbound> decode(QByteArrayView utf8, SidecarDecodeError* error = nullptr);
    static std::optional<SidecarInbound> decode(const QString& text, SidecarDecodeError* error = nullptr);

    const Payload& payload() const { return m_payload; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_payload); }

    // The wire word of this message ("assistant_delta").
    QString type() const;

private:
    Payload m_payload;
};
