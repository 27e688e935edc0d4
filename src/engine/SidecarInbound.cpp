#include "engine/SidecarInbound.h"

#include "engine/StrictUtf8.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <array>
#include <iterator>

namespace {

using Kind = SidecarDecodeError::Kind;

// The known "type" words, in the order they are tried.
constexpr std::array<const char*, 14> typeWords{
    "ready",
    "pong",
    "echo",
    "configured",
    "assistant_start",
    "assistant_delta",
    "assistant_done",
    "assistant_cancelled",
    "tool_call",
    "tool_progress",
    "tool_result",
    "open_preview",
    "skills_list",
    "error",
};

QString jsonTypeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Reads the keys of one object and remembers the first fault; once failed, every read gives an empty
// value and the caller checks `failed()` at the end.
class Reader
{
public:
    Reader(const QJsonObject& object, QStringList path) : m_object(object), m_path(std::move(path)) {}

    bool failed() const { return m_error.has_value(); }
    const SidecarDecodeError& error() const { return *m_error; }

    QString string(const char* key)
    {
        const QJsonValue value = required(key, QStringLiteral("a string"));
        if (failed())
            return QString();
        if (!value.isString()) {
            mismatch(key, QStringLiteral("a string"), value);
            return QString();
        }
        return value.toString();
    }

    std::optional<QString> optionalString(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (failed() || value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString()) {
            mismatch(key, QStringLiteral("a string"), value);
            return std::nullopt;
        }
        return value.toString();
    }

    qint64 integer(const char* key)
    {
        const QJsonValue value = required(key, QStringLiteral("an integer"));
        if (failed())
            return 0;
        // toInteger() gives its fallback for fractions and numbers out of range: two different
        // fallbacks agree only for a real integer.
        const qint64 number = value.toInteger(0);
        if (!value.isDouble() || number != value.toInteger(1)) {
            mismatch(key, QStringLiteral("an integer"), value);
            return 0;
        }
        return number;
    }

    bool optionalBool(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (failed() || value.isUndefined() || value.isNull())
            return false;
        if (!value.isBool()) {
            mismatch(key, QStringLiteral("a boolean"), value);
            return false;
        }
        return value.toBool();
    }

    QJsonArray array(const char* key)
    {
        const QJsonValue value = required(key, QStringLiteral("an array"));
        if (failed())
            return QJsonArray();
        if (!value.isArray()) {
            mismatch(key, QStringLiteral("an array"), value);
            return QJsonArray();
        }
        return value.toArray();
    }

    void fail(SidecarDecodeError error)
    {
        if (!m_error)
            m_error = std::move(error);
    }

    QStringList pathTo(const char* key) const { return m_path + QStringList{QString::fromLatin1(key)}; }

private:
    QJsonValue required(const char* key, const QString& expected)
    {
        if (failed())
            return QJsonValue();
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined()) {
            fail({Kind::keyNotFound, pathTo(key),
                  QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key))});
        } else if (value.isNull()) {
            fail({Kind::valueNotFound, pathTo(key),
                  QStringLiteral("Expected %1 but found null instead.").arg(expected)});
        }
        return value;
    }

    void mismatch(const char* key, const QString& expected, const QJsonValue& found)
    {
        fail({Kind::typeMismatch, pathTo(key),
              QStringLiteral("Expected %1 but found %2 instead.").arg(expected, jsonTypeName(found))});
    }

    const QJsonObject& m_object;
    QStringList m_path;
    std::optional<SidecarDecodeError> m_error;
};

// Reads the payload of the message whose "type" is typeWords[wordIndex].
SidecarInbound::Payload readPayload(std::size_t wordIndex, Reader& r)
{
    using In = SidecarInbound;
    switch (wordIndex) {
    case 0:
        return In::Ready{r.integer("pid")};
    case 1:
        return In::Pong{};
    case 2:
        return In::Echo{r.string("text")};
    case 3: {
        In::Configured m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        return m;
    }
    case 4: {
        In::AssistantStart m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        return m;
    }
    case 5: {
        In::AssistantDelta m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.text = r.string("text");
        return m;
    }
    case 6: {
        In::AssistantDone m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.fullText = r.string("fullText");
        return m;
    }
    case 7: {
        In::AssistantCancelled m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        return m;
    }
    case 8: {
        In::ToolCall m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.toolCallID = r.string("toolCallId");
        m.tool = r.string("tool");
        m.input = r.string("input");
        m.state = r.optionalString("state");
        m.riskReason = r.optionalString("riskReason");
        return m;
    }
    case 9: {
        In::ToolProgress m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.toolCallID = r.string("toolCallId");
        m.tool = r.string("tool");
        m.text = r.string("text");
        m.state = r.optionalString("state");
        return m;
    }
    case 10: {
        In::ToolResult m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.toolCallID = r.string("toolCallId");
        m.tool = r.string("tool");
        m.output = r.string("output");
        m.state = r.optionalString("state");
        m.errorText = r.optionalString("errorText");
        m.affectsFilesystem = r.optionalBool("affectsFilesystem");
        return m;
    }
    case 11: {
        In::OpenPreview m;
        m.workspaceID = r.string("workspaceId");
        m.sessionID = r.string("sessionId");
        m.turnID = r.optionalString("turnId");
        m.path = r.string("path");
        return m;
    }
    case 12: {
        In::SkillsList m;
        m.requestID = r.string("requestId");
        const QJsonArray skills = r.array("skills");
        m.skills.reserve(skills.size());
        for (qsizetype i = 0; i < skills.size() && !r.failed(); ++i) {
            const QJsonValue element = skills.at(i);
            QStringList path = r.pathTo("skills");
            path.append(QString::number(i));
            if (!element.isObject()) {
                r.fail(
                    {Kind::typeMismatch, path,
                     QStringLiteral("Expected an object but found %1 instead.").arg(jsonTypeName(element))});
                break;
            }
            const QJsonObject object = element.toObject();
            Reader skill(object, path);
            SkillSummary summary{skill.string("name"), skill.string("description")};
            if (skill.failed()) {
                r.fail(skill.error());
                break;
            }
            m.skills.append(std::move(summary));
        }
        return m;
    }
    case 13: {
        In::Error m;
        m.message = r.string("message");
        m.workspaceID = r.optionalString("workspaceId");
        m.sessionID = r.optionalString("sessionId");
        m.turnID = r.optionalString("turnId");
        return m;
    }
    }
    Q_UNREACHABLE();
    return In::Pong{};
}

void setError(SidecarDecodeError* out, SidecarDecodeError error)
{
    if (out)
        *out = std::move(error);
}

} // namespace

QString SidecarDecodeError::description() const
{
    QString kindName;
    switch (kind) {
    case Kind::dataCorrupted:
        kindName = QStringLiteral("dataCorrupted");
        break;
    case Kind::keyNotFound:
        kindName = QStringLiteral("keyNotFound");
        break;
    case Kind::valueNotFound:
        kindName = QStringLiteral("valueNotFound");
        break;
    case Kind::typeMismatch:
        kindName = QStringLiteral("typeMismatch");
        break;
    }
    const QString where = codingPath.isEmpty()
                              ? QStringLiteral("the message")
                              : QLatin1Char('"') + codingPath.join(QLatin1Char('.')) + QLatin1Char('"');
    return kindName + QStringLiteral(" at ") + where + QStringLiteral(": ") + debugDescription;
}

std::optional<SidecarInbound> SidecarInbound::decode(QByteArrayView utf8, SidecarDecodeError* error)
{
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
    Reader reader(object, {});
    const QString type = reader.string("type");
    if (reader.failed()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    std::size_t wordIndex = typeWords.size();
    for (std::size_t i = 0; i < typeWords.size(); ++i) {
        if (type == QLatin1String(typeWords[i])) {
            wordIndex = i;
            break;
        }
    }
    if (wordIndex == typeWords.size()) {
        setError(error, {Kind::dataCorrupted,
                         {QStringLiteral("type")},
                         QStringLiteral("unknown sidecar message type: ") + type});
        return std::nullopt;
    }
    Payload payload = readPayload(wordIndex, reader);
    if (reader.failed()) {
        setError(error, reader.error());
        return std::nullopt;
    }
    return SidecarInbound(std::move(payload));
}

std::optional<SidecarInbound> SidecarInbound::decode(const QString& text, SidecarDecodeError* error)
{
    return decode(QByteArrayView(text.toUtf8()), error);
}

QString SidecarInbound::type() const
{
    static constexpr std::array<const char*, 14> wordsByPayload{
        "ready",           "echo",           "configured",          "assistant_start",
        "assistant_delta", "assistant_done", "assistant_cancelled", "tool_call",
        "tool_progress",   "tool_result",    "open_preview",        "skills_list",
        "error",           "pong",
    };
    return QString::fromLatin1(wordsByPayload[m_payload.index()]);
}
