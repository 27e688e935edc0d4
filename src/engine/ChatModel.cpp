/*
 * Holds the built-in model catalogue as a function-local static list and answers lookups against
 * it: by catalogue id, by two older stored forms, and by the stored default setting, which falls
 * back to the fixed default model. Models also convert to and from a JSON object whose provider is
 * written in its raw text form. The same raw provider text builds one of the older stored forms,
 * so both paths share `providerRawValue`.
 */
#include "engine/ChatModel.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

// Builds one entry from UTF-8 literals, with the arguments in the struct's field order.
ChatModel entry(const char* id, ChatModel::Provider provider, const char* modelID, const char* kavriModelID,
                const char* shortTitle, const char* menuTitle, const char* icon)
{
    return ChatModel{QString::fromUtf8(id),         provider,
                     QString::fromUtf8(modelID),    QString::fromUtf8(kavriModelID),
                     QString::fromUtf8(shortTitle), QString::fromUtf8(menuTitle),
                     QString::fromUtf8(icon)};
}

} // namespace

const QList<ChatModel>& ChatModel::all()
{
    using P = ChatModel::Provider;
    // A function-local static, built on the first call under C++'s thread-safe initialisation and
    // never rebuilt.
    static const QList<ChatModel> catalogue{
        entry("claude-haiku-4.5", P::anthropic, "claude-haiku-4-5", "kavri:anthropic/claude-haiku-4.5",
              "Haiku 4.5", "Claude Haiku 4.5", "sparkle"),
        entry("claude-sonnet-4.6", P::anthropic, "claude-sonnet-4-6", "kavri:anthropic/claude-sonnet-4.6",
              "Sonnet 4.6", "Claude Sonnet 4.6", "sparkle"),
        entry("claude-opus-4.7", P::anthropic, "claude-opus-4-7", "kavri:anthropic/claude-opus-4.7",
              "Opus 4.7", "Claude Opus 4.7", "sparkles"),
        entry("gpt-5.5", P::openaiCompatible, "gpt-5.5", "kavri:openai/gpt-5.5", "GPT-5.5", "GPT-5.5",
              "sparkle"),
    };
    return catalogue;
}

const ChatModel& ChatModel::defaultModel()
{
    // Found by its id, so reordering the catalogue's menu cannot change which model new chats take.
    static const ChatModel& model = *std::find_if(
        all().cbegin(), all().cend(), [](const ChatModel& entry) { return entry.id == defaultModelID; });
    return model;
}

std::optional<ChatModel> ChatModel::lookup(const QString& storedID)
{
    // Catalogue ids are tried on every entry before any older form, so a catalogue id always wins
    // over an older form naming another entry.
    for (const ChatModel& model : all()) {
        if (model.id == storedID)
            return model;
    }
    for (const ChatModel& model : all()) {
        // The older form joins the raw provider text, a colon and the vendor model id.
        if (providerRawValue(model.provider) + QLatin1Char(':') + model.modelID == storedID)
            return model;
        if (QLatin1String("kavriHosted:") + model.kavriModelID == storedID)
            return model;
    }
    return std::nullopt;
}

ChatModel ChatModel::storedDefault(const AppSettings& settings)
{
    if (auto model = lookup(settings.value(StoredSettings::chatDefaultModel)))
        return *model;
    return defaultModel();
}

QString ChatModel::providerRawValue(Provider provider)
{
    switch (provider) {
    case Provider::anthropic:
        return QStringLiteral("anthropic");
    case Provider::openaiCompatible:
        return QStringLiteral("openaiCompatible");
    }
    // Reached only for a value outside the enum, giving an empty string that neither lookup nor
    // `fromJson` accepts.
    return QString();
}

std::optional<ChatModel::Provider> ChatModel::providerFromRawValue(QStringView raw)
{
    if (raw == u"anthropic")
        return Provider::anthropic;
    if (raw == u"openaiCompatible")
        return Provider::openaiCompatible;
    return std::nullopt;
}

QByteArray ChatModel::toJson() const
{
    nlohmann::ordered_json object;
    object["id"] = id.toStdString();
    object["provider"] = providerRawValue(provider).toStdString();
    object["modelID"] = modelID.toStdString();
    object["kavriModelID"] = kavriModelID.toStdString();
    object["shortTitle"] = shortTitle.toStdString();
    object["menuTitle"] = menuTitle.toStdString();
    object["icon"] = icon.toStdString();
    // Compact output with no ASCII escaping; the replace handler substitutes invalid UTF-8 instead
    // of throwing.
    return QByteArray::fromStdString(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<ChatModel> ChatModel::fromJson(const QJsonObject& object)
{
    // A missing key reads as undefined and a non-string value counts as absent, so either rejects
    // the object.
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    const auto id = text("id");
    const auto providerText = text("provider");
    const auto modelID = text("modelID");
    const auto kavriModelID = text("kavriModelID");
    const auto shortTitle = text("shortTitle");
    const auto menuTitle = text("menuTitle");
    const auto icon = text("icon");
    if (!id || !providerText || !modelID || !kavriModelID || !shortTitle || !menuTitle || !icon)
        return std::nullopt;
    // A provider text other than the two raw values rejects the whole object.
    const auto provider = providerFromRawValue(*providerText);
    if (!provider)
        return std::nullopt;
    return ChatModel{*id, *provider, *modelID, *kavriModelID, *shortTitle, *menuTitle, *icon};
}
