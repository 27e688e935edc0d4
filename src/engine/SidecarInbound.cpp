/*
 * Turns one received engine message into a typed SidecarInbound. The bytes are checked as strict
 * UTF-8 and parsed as one JSON object. Its "type" key then picks which payload struct reads the
 * remaining keys through a shared SidecarFieldReader. The reader holds any key failure, so decode
 * checks it once after the type word and again after the payload read, and copies its error out. A
 * compile-time check keeps the type words of the variant distinct, and type() maps a decoded
 * payload back to its word.
 */
#include "engine/SidecarInbound.h"

#include "engine/SidecarFieldReader.h"
#include "engine/StrictUtf8.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>
#include <utility>

namespace {

using Kind = SidecarDecodeError::Kind;
using Payload = SidecarInbound::Payload;

// Compares every pair of type words at compile time. With the 14 alternatives of Payload that is
// 14·13/2 = 91 comparisons, and one equal pair fails the static_assert below.
template <std::size_t... I> constexpr bool typeWordsDistinct(std::index_sequence<I...>)
{
    const std::array<std::string_view, sizeof...(I)> words{
        std::variant_alternative_t<I, Payload>::typeWord...};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            if (words[i] == words[j])
                return false;
        }
    }
    return true;
}
static_assert(typeWordsDistinct(std::make_index_sequence<std::variant_size_v<Payload>>()),
              "two inbound message types share one type word");

// The payload whose type word is `type`, read by that type's own reader; nothing for an unknown word.
template <std::size_t I = 0> std::optional<Payload> readPayload(const QString& type, SidecarFieldReader& r)
{
    // The recursion ends past the last alternative: no word matched, so decode reports an unknown
    // type.
    if constexpr (I == std::variant_size_v<Payload>) {
        return std::nullopt;
    } else {
        using Message = std::variant_alternative_t<I, Payload>;
        // The type words are ASCII, so a Latin-1 view compares correctly with the QString taken
        // from the message.
        const QLatin1String word(Message::typeWord.data(), qsizetype(Message::typeWord.size()));
        if (type == word)
            return Payload(std::in_place_index<I>, Message::read(r));
        return readPayload<I + 1>(type, r);
    }
}

// A null out pointer means the caller only wants success or failure, so the error is dropped.
void setError(SidecarDecodeError* out, SidecarDecodeError error)
{
    if (out)
        *out = std::move(error);
}

} // namespace

void SidecarInbound::SessionEnvelope::readEnvelope(SidecarFieldReader& r)
{
    workspaceID = r.string("workspaceId");
    sessionID = r.string("sessionId");
}

void SidecarInbound::TurnEnvelope::readEnvelope(SidecarFieldReader& r)
{
    // readEnvelope is not virtual and this one hides the base's, so the base ids are read
    // explicitly before the optional turn id.
    SessionEnvelope::readEnvelope(r);
    turnID = r.optionalString("turnId");
}

SidecarInbound::Ready SidecarInbound::Ready::read(SidecarFieldReader& r)
{
    return {.pid = r.integer("pid")};
}

SidecarInbound::Echo SidecarInbound::Echo::read(SidecarFieldReader& r)
{
    return {.text = r.string("text")};
}

SidecarInbound::Configured SidecarInbound::Configured::read(SidecarFieldReader& r)
{
    Configured m;
    // This resolves to SessionEnvelope::readEnvelope, so a configured message carries only the
    // workspace and session ids.
    m.readEnvelope(r);
    return m;
}

SidecarInbound::AssistantStart SidecarInbound::AssistantStart::read(SidecarFieldReader& r)
{
    AssistantStart m;
    m.readEnvelope(r);
    return m;
}

SidecarInbound::AssistantDelta SidecarInbound::AssistantDelta::read(SidecarFieldReader& r)
{
    AssistantDelta m;
    m.readEnvelope(r);
    m.text = r.string("text");
    return m;
}

SidecarInbound::AssistantDone SidecarInbound::AssistantDone::read(SidecarFieldReader& r)
{
    AssistantDone m;
    m.readEnvelope(r);
    m.fullText = r.string("fullText");
    return m;
}

SidecarInbound::AssistantCancelled SidecarInbound::AssistantCancelled::read(SidecarFieldReader& r)
{
    AssistantCancelled m;
    m.readEnvelope(r);
    return m;
}

SidecarInbound::ToolCall SidecarInbound::ToolCall::read(SidecarFieldReader& r)
{
    ToolCall m;
    m.readEnvelope(r);
    m.toolCallID = r.string("toolCallId");
    m.tool = r.string("tool");
    m.input = r.string("input");
    m.state = r.optionalString("state");
    m.riskReason = r.optionalString("riskReason");
    return m;
}

SidecarInbound::ToolProgress SidecarInbound::ToolProgress::read(SidecarFieldReader& r)
{
    ToolProgress m;
    m.readEnvelope(r);
    m.toolCallID = r.string("toolCallId");
    m.tool = r.string("tool");
    m.text = r.string("text");
    m.state = r.optionalString("state");
    return m;
}

SidecarInbound::ToolResult SidecarInbound::ToolResult::read(SidecarFieldReader& r)
{
    ToolResult m;
    m.readEnvelope(r);
    m.toolCallID = r.string("toolCallId");
    m.tool = r.string("tool");
    m.output = r.string("output");
    m.state = r.optionalString("state");
    m.errorText = r.optionalString("errorText");
    m.affectsFilesystem = r.optionalBool("affectsFilesystem");
    return m;
}

SidecarInbound::OpenPreview SidecarInbound::OpenPreview::read(SidecarFieldReader& r)
{
    OpenPreview m;
    m.readEnvelope(r);
    m.path = r.string("path");
    return m;
}

SidecarInbound::SkillsList SidecarInbound::SkillsList::read(SidecarFieldReader& r)
{
    SkillsList m;
    m.requestID = r.string("requestId");
    // Each element of "skills" is read through the nested reader given to the lambda and becomes
    // one SkillSummary.
    m.skills = r.objects("skills", [](SidecarFieldReader& skill) {
        return SkillSummary{skill.string("name"), skill.string("description")};
    });
    return m;
}

SidecarInbound::Error SidecarInbound::Error::read(SidecarFieldReader& r)
{
    Error m;
    m.message = r.string("message");
    // Unlike the envelope types, every id here is optional, so an error tied to no chat still
    // decodes.
    m.workspaceID = r.optionalString("workspaceId");
    m.sessionID = r.optionalString("sessionId");
    m.turnID = r.optionalString("turnId");
    return m;
}

std::optional<SidecarInbound> SidecarInbound::decode(QByteArrayView utf8, SidecarDecodeError* error)
{
    // The strict check runs before parsing, so bad bytes are reported as corrupted data before the
    // JSON parser sees them.
    if (!StrictUtf8::isValid(utf8)) {
        setError(error, {Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid UTF-8.")});
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(utf8.data(), utf8.size()), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        setError(error, {Kind::dataCorrupted,
                         {},
                         QStringLiteral("The given data was not valid JSON (%1 at offset %2).")
                             .arg(parseError.errorString())
                             .arg(parseError.offset)});
        return std::nullopt;
    }
    if (!document.isObject()) {
        setError(
            error,
            {Kind::typeMismatch, {}, QStringLiteral("Expected a JSON object but found an array instead.")});
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    SidecarFieldReader reader(object, {});
    // The type word is read first, so a missing or non-string "type" fails before any message
    // reader runs.
    const QString type = reader.string("type");
    if (reader.failed()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    std::optional<Payload> payload = readPayload(type, reader);
    if (!payload) {
        setError(error, {Kind::dataCorrupted,
                         {QStringLiteral("type")},
                         QStringLiteral("unknown sidecar message type: ") + type});
        return std::nullopt;
    }
    // This catches the keys read by the message's own reader, which leave their failure in the
    // shared reader.
    if (reader.failed()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    return SidecarInbound(std::move(*payload));
}

std::optional<SidecarInbound> SidecarInbound::decode(const QString& text, SidecarDecodeError* error)
{
    // toUtf8 yields a temporary that lives until the end of the full expression, which covers the
    // whole decode call.
    return decode(QByteArrayView(text.toUtf8()), error);
}

QString SidecarInbound::type() const
{
    return std::visit(
        [](const auto& message) {
            // decay_t strips the const reference so the alternative's own static typeWord can be
            // named.
            constexpr std::string_view word = std::decay_t<decltype(message)>::typeWord;
            return QString::fromLatin1(word.data(), qsizetype(word.size()));
        },
        m_payload);
}
