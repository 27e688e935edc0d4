#pragma once

#include "engine/SkillSummary.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>
#include <variant>

// Why a received engine message was refused. `description()` is the full text for the decode-error
// log line: the kind, where in the message, and what was wrong.
struct SidecarDecodeError
{
    enum class Kind
    {
        dataCorrupted, // not UTF-8, not JSON, or an unknown "type"
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a key (or the message itself) holds the wrong JSON type
    };

    Kind kind = Kind::dataCorrupted;
    QStringList codingPath; // keys and array positions leading to the fault, e.g. {"skills", "0", "name"}
    QString debugDescription;

    QString description() const;
};

// A message from the engine, decoded strictly: a required key that is missing, null or of the wrong
// JSON type fails the whole message, and so does an optional key of the wrong type; unknown keys are
// ignored. Optional values that were not given (missing or null) are absent.
class SidecarInbound
{
public:
    struct Ready
    {
        qint64 pid = 0;
    };
    struct Echo
    {
        QString text;
    };
    struct Configured
    {
        QString workspaceID;
        QString sessionID;
    };
    struct AssistantStart
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
    };
    struct AssistantDelta
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString text;
    };
    struct AssistantDone
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString fullText;
    };
    struct AssistantCancelled
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
    };
    struct ToolCall
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString toolCallID;
        QString tool;
        QString input; // the tool input as JSON text
        std::optional<QString> state;
        std::optional<QString> riskReason;
    };
    struct ToolProgress
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString toolCallID;
        QString tool;
        QString text;
        std::optional<QString> state;
    };
    struct ToolResult
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString toolCallID;
        QString tool;
        QString output;
        std::optional<QString> state;
        std::optional<QString> errorText;
        bool affectsFilesystem = false;
    };
    struct OpenPreview
    {
        QString workspaceID;
        QString sessionID;
        std::optional<QString> turnID;
        QString path;
    };
    struct SkillsList
    {
        QString requestID;
        QList<SkillSummary> skills;
    };
    struct Error
    {
        QString message;
        std::optional<QString> workspaceID;
        std::optional<QString> sessionID;
        std::optional<QString> turnID;
    };
    struct Pong
    {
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
