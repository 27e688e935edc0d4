#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class APIKeyStore;
class ModelAccessStore;
class ProviderKeyRow;
class SegmentedPicker;
class SettingsRow;
class SettingsRows;

// How model calls are paid for, and in own-key mode the two provider keys. Keys are secrets: they go
// only through the key store (keyring, or a private file), never into the settings file or a log.
class ModelsSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelsSection)

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    static inline const QUrl anthropicKeyPage{QStringLiteral("https://console.anthropic.com/settings/keys")};
    static inline const QUrl openAIKeyPage{QStringLiteral("https://platform.openai.com/api-keys")};

    ModelsSection(APIKeyStore& keys, ModelAccessStore& modelAccess, UrlOpener openURL,
                  QWidget* parent = nullptr);

    SegmentedPicker* accessPicker() const { return m_picker; }
    SettingsRow* accessRow() const { return m_accessRow; }
    SettingsRows* keyRows() const { return m_keyRows; }
    ProviderKeyRow* anthropicRow() const { return m_anthropic; }
    ProviderKeyRow* openAIRow() const { return m_openAI; }

private:
    void showMode();
    void showKeys();
    // The save rule: an equal text does nothing; otherwise store, persist and restart the engine after
    // the quiet period.
    void saveKey(const QString& storageKey, const QString& text);

    APIKeyStore& m_keys;
    ModelAccessStore& m_modelAccess;
    SegmentedPicker* m_picker;
    SettingsRow* m_accessRow;
    SettingsRows* m_keyRows;
    ProviderKeyRow* m_anthropic;
    ProviderKeyRow* m_openAI;
};
