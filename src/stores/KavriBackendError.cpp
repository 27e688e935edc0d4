#include "stores/KavriBackendError.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <optional>

namespace {

using Json = nlohmann::json;

// A key that is absent or null counts as absent; a present value of another type than text makes
// the body undecodable (nullopt in the outer optional).
std::optional<std::optional<QString>> optionalString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<QString>();
    if (!it->is_string())
        return std::nullopt;
    return std::optional<QString>(QString::fromStdString(it->get<std::string>()));
}

// The text of an "error" value: a string as it is, or the first present of an object's "message",
// "code" and "type". nullopt when the value is neither form.
std::optional<QString> payloadText(const Json& payload)
{
    if (payload.is_string())
        return QString::fromStdString(payload.get<std::string>());
    if (!payload.is_object())
        return std::nullopt;
    const auto message = optionalString(payload, "message");
    const auto type = optionalString(payload, "type");
    const auto code = optionalString(payload, "code");
    if (!message || !type || !code)
        return std::nullopt;
    if (*message)
        return **message;
    if (*code)
        return **code;
    if (*type)
        return **type;
    return QString();
}

std::optional<QString> decodedMessage(const QByteArray& body)
{
    const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto message = optionalString(json, "message");
    if (!message)
        return std::nullopt;
    std::optional<QString> errorText;
    const auto error = json.find("error");
    if (error != json.end() && !error->is_null()) {
        errorText = payloadText(*error);
        if (!errorText)
            return std::nullopt;
    }
    if (*message)
        return **message;
    return errorText.value_or(QString());
}

} // namespace

QString KavriBackendError::description() const
{
    if (!message.isEmpty())
        return message;
    return QStringLiteral("Kavri backend returned HTTP ") + QString::number(statusCode) + QLatin1Char('.');
}

QString KavriBackendError::messageFromBody(const QByteArray& body)
{
    if (const auto message = decodedMessage(body))
        return *message;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    return decoder.hasError() ? QString() : text;
}
