#pragma once

#include "platform/DelayedJob.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class SecretStore;

// The user's two provider keys, kept exactly as typed in the secret store (never in the settings file,
// never in a log line) under "api.anthropic" and "api.openai". Setting a key neither saves it nor
// announces it: the settings view calls saveKey() and scheduleKeysChanged() itself, and the one
// listener hears of a burst of edits once, after a quiet period.
class APIKeyStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(APIKeyStore)
    Q_PROPERTY(
        QString anthropicAPIKey READ anthropicAPIKey WRITE setAnthropicAPIKey NOTIFY anthropicAPIKeyChanged)
    Q_PROPERTY(QString openaiAPIKey READ openaiAPIKey WRITE setOpenaiAPIKey NOTIFY openaiAPIKeyChanged)

public:
    static constexpr int kKeysChangedDelayMs = 750;

    // Reads both keys from `secrets`; an absent key reads as empty.
    explicit APIKeyStore(SecretStore& secrets, QObject* parent = nullptr);

    QString anthropicAPIKey() const { return m_anthropicAPIKey; }
    void setAnthropicAPIKey(const QString& key);
    QString openaiAPIKey() const { return m_openaiAPIKey; }
    void setOpenaiAPIKey(const QString& key);

    // True when the key, trimmed of white space and line breaks, is not empty.
    bool hasAnthropicKey() const;
    bool hasOpenAIKey() const;

    // Stores `value` untrimmed under `key` ("api.anthropic" or "api.openai"); empty removes it.
    void saveKey(const QString& key, const QString& value);

    // (Re)starts the quiet period after which the listener is called.
    void scheduleKeysChanged();

    // The keys as environment variables for the engine; an empty key contributes nothing.
    QMap<QString, QString> engineEnvironment() const;

    std::function<void()> onKeysChanged() const { return m_onKeysChanged; }
    void setOnKeysChanged(std::function<void()> callback) { m_onKeysChanged = std::move(callback); }

    // Tests shorten the quiet period.
    void setKeysChangedDelayMs(int delayMs) { m_debounce.setDelayMs(delayMs); }

Q_SIGNALS:
    void anthropicAPIKeyChanged();
    void openaiAPIKeyChanged();

private:
    SecretStore& m_secrets;
    QString m_anthropicAPIKey;
    QString m_openaiAPIKey;
    std::function<void()> m_onKeysChanged;
    DelayedJob m_debounce;
};
