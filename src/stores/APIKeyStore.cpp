#include "stores/APIKeyStore.h"

#include "platform/SecretStore.h"
#include "platform/SettingsKeys.h"

APIKeyStore::APIKeyStore(SecretStore& secrets, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_debounce(kKeysChangedDelayMs, this)
{
    m_anthropicAPIKey = secrets.read(SettingsKeys::apiAnthropic).value_or(QString());
    m_openaiAPIKey = secrets.read(SettingsKeys::apiOpenAI).value_or(QString());
}

void APIKeyStore::setAnthropicAPIKey(const QString& key)
{
    if (m_anthropicAPIKey == key)
        return;
    m_anthropicAPIKey = key;
    Q_EMIT anthropicAPIKeyChanged();
}

void APIKeyStore::setOpenaiAPIKey(const QString& key)
{
    if (m_openaiAPIKey == key)
        return;
    m_openaiAPIKey = key;
    Q_EMIT openaiAPIKeyChanged();
}

bool APIKeyStore::hasAnthropicKey() const
{
    return !m_anthropicAPIKey.trimmed().isEmpty();
}

bool APIKeyStore::hasOpenAIKey() const
{
    return !m_openaiAPIKey.trimmed().isEmpty();
}

void APIKeyStore::saveKey(const QString& key, const QString& value)
{
    m_secrets.write(key, value);
}

void APIKeyStore::scheduleKeysChanged()
{
    // The job belongs to this store, so it dies with it; a superseded job is simply replaced.
    m_debounce.schedule([this] {
        if (m_onKeysChanged)
            m_onKeysChanged();
    });
}

QMap<QString, QString> APIKeyStore::engineEnvironment() const
{
    QMap<QString, QString> environment;
    if (!m_anthropicAPIKey.isEmpty())
        environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), m_anthropicAPIKey);
    if (!m_openaiAPIKey.isEmpty())
        environment.insert(QStringLiteral("OPENAI_API_KEY"), m_openaiAPIKey);
    return environment;
}
