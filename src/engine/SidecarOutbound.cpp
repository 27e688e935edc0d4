/*
 * Serializes a SidecarOutbound into compact JSON. A Writer visitor fills one JSON object for
 * whichever payload the message holds, and encode dumps that object to UTF-8 bytes. type() maps
 * the variant's index to the same wire words the Writer writes.
 */
#include "engine/SidecarOutbound.h"

#include <nlohmann/json.hpp>

#include <iterator>

namespace {

using Json = nlohmann::ordered_json;

// toStdString converts to UTF-8, the encoding the JSON writer requires for its strings.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// std::visit needs an overload for every alternative, so a payload added without one does not
// compile. The object is an nlohmann::ordered_json, which keeps insertion order: "type" comes out
// first and the other keys follow in the order each overload sets them.
struct Writer
{
    Json& object;

    void operator()(const SidecarOutbound::Echo& m) const
    {
        object["type"] = "echo";
        object["text"] = utf8(m.text);
    }
    void operator()(const SidecarOutbound::Configure& m) const
    {
        object["type"] = "configure";
        object["workspaceId"] = utf8(m.workspaceID);
        object["sessionId"] = utf8(m.sessionID);
        object["cwd"] = utf8(m.cwd);
    }
    void operator()(const SidecarOutbound::UserMessage& m) const
    {
        object["type"] = "user_message";
        object["workspaceId"] = utf8(m.workspaceID);
        object["sessionId"] = utf8(m.sessionID);
        object["turnId"] = utf8(m.turnID);
        object["text"] = utf8(m.text);
        object["modelId"] = utf8(m.modelID);
        // The "hosted" object is written last and only when present; an absent value adds no key
        // at all, not a null.
        if (m.hosted) {
            Json hosted = Json::object();
            hosted["baseURL"] = utf8(m.hosted->baseURL);
            hosted["accessToken"] = utf8(m.hosted->accessToken);
            object["hosted"] = std::move(hosted);
        }
    }
    void operator()(const SidecarOutbound::CancelTurn& m) const
    {
        object["type"] = "cancel_turn";
        object["sessionId"] = utf8(m.sessionID);
        object["turnId"] = utf8(m.turnID);
    }
    void operator()(const SidecarOutbound::ApproveToolCall& m) const
    {
        object["type"] = "approve_tool_call";
        object["sessionId"] = utf8(m.sessionID);
        object["toolCallId"] = utf8(m.toolCallID);
    }
    void operator()(const SidecarOutbound::DenyToolCall& m) const
    {
        object["type"] = "deny_tool_call";
        object["sessionId"] = utf8(m.sessionID);
        object["toolCallId"] = utf8(m.toolCallID);
    }
    void operator()(const SidecarOutbound::ListSkills& m) const
    {
        object["type"] = "list_skills";
        object["requestId"] = utf8(m.requestID);
        object["cwd"] = utf8(m.cwd);
    }
    void operator()(const SidecarOutbound::Ping&) const { object["type"] = "ping"; }
};

} // namespace

QString SidecarOutbound::type() const
{
    // The array is indexed by m_payload.index(), so the words must follow Payload's alternative
    // order; the assertion below checks only their count.
    static constexpr const char* words[] = {
        "echo",           "configure",   "user_message", "cancel_turn", "approve_tool_call",
        "deny_tool_call", "list_skills", "ping"};
    static_assert(std::size(words) == std::variant_size_v<Payload>);
    return QString::fromLatin1(words[m_payload.index()]);
}

std::optional<QByteArray> SidecarOutbound::encode(QString* error) const
{
    Json object = Json::object();
    std::visit(Writer{object}, m_payload);
    try {
        // dump() throws a type error for a string that is not valid UTF-8, which becomes a failed
        // encode with its message in error.
        return QByteArray::fromStdString(object.dump());
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}
