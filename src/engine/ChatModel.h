#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

class AppSettings;

// One selectable language model of the fixed catalogue. Only a model's `id` is ever stored (under
// "chat.defaultModel"); the catalogue itself is built in.
struct ChatModel
{
    enum class Provider
    {
        anthropic,
        openaiCompatible
    };

    QString id; // catalogue id, the stored value
    Provider provider = Provider::anthropic;
    QString modelID;      // vendor model id, sent with the user's own keys
    QString kavriModelID; // hosted-credits model id
    QString shortTitle;
    QString menuTitle;
    QString icon; // symbol name

    // The four catalogue entries in menu order; built once and never changed.
    static const QList<ChatModel>& all();
    // Claude Sonnet 4.6.
    static inline const QString defaultModelID = QStringLiteral("claude-sonnet-4.6");
    static const ChatModel& defaultModel();
    // The entry a stored id names: by catalogue id first, then by the two older stored forms
    // ("<provider>:<modelID>", "kavriHosted:<kavriModelID>"). Exact comparison.
    static std::optional<ChatModel> lookup(const QString& storedID);
    // The model a new chat starts with: the stored "chat.defaultModel" when it names an entry, else the
    // default. Reads the settings on every call and never writes them.
    static ChatModel storedDefault(const AppSettings& settings);

    static QString providerRawValue(Provider provider);
    static std::optional<Provider> providerFromRawValue(QStringView raw);

    // The JSON object form: the seven keys in field order, all strings (compact UTF-8). Reading
    // requires all seven as strings and a known provider.
    QByteArray toJson() const;
    static std::optional<ChatModel> fromJson(const QJsonObject& object);

    friend bool operator==(const ChatModel&, const ChatModel&) = default;
};

inline size_t qHash(const ChatModel& model, size_t seed = 0)
{
    return qHashMulti(seed, model.id, static_cast<int>(model.provider), model.modelID, model.kavriModelID,
                      model.shortTitle, model.menuTitle, model.icon);
}

Q_DECLARE_METATYPE(ChatModel)
