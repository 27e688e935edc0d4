#pragma once

#include "platform/DelayedJob.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class SecretStore;

// The user's two provider keys, kept exactly as typed in the secret store (never in the settings file,
// never in a log line) under "api.anthropic" and "api.openai". Setting a key neither saves it nor
// announces it: the settings view calls saveKey() and scheduleKeysChanged() itself, and the one
// listener hears of a burst of edits once, after a quiet period.
//
// The keys in memory follow every keystroke, but the secret store is written once per burst, after
// the same quiet period (a keyring write may raise a desktop prompt that takes the keyboard focus),
// or at once by savePendingKeys(). The stored keys are read in the background, one after the other:
// until both reads are back, keysLoaded() is false, and each key tells when its own read ends. A key
// whose read got no answer (a locked keyring that timed out or refused) is asked for again by
// rereadUnreadKeys() or readFirst(); a key typed meanwhile is never overwritten.
class APIKeyStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(APIKeyStore)
    Q_PROPERTY(
        QString anthropicAPIKey READ anthropicAPIKey WRITE setAnthropicAPIKey NOTIFY anthropicAPIKeyChanged)
    Q_PROPERTY(QString openaiAPIKey READ openaiAPIKey WRITE setOpenaiAPIKey NOTIFY openaiAPIKeyChanged)

public:
    static constexpr int kKeysChangedDelayMs = 750;

    // Starts reading both keys from `secrets`; an absent key reads as empty.
    explicit APIKeyStore(SecretStore& secrets, QObject* parent = nullptr);
    ~APIKeyStore() override;

    // Both stored keys have been read (or given up on).
    bool keysLoaded() const { return m_pendingReads == 0; }
    // Reads again the keys whose last read got no answer; `then` runs once those reads are back (at
    // once when there are none), while `context` exists.
    void rereadUnreadKeys(QObject* context = nullptr, std::function<void()> then = {});
    bool hasUnreadKeys() const { return !m_unread.isEmpty(); }
    // The read of `key` ("api.anthropic" or "api.openai") is under way or waiting its turn.
    bool isReading(const QString& key) const { return m_reading.contains(key); }
    // The last read of `key` got no answer (a locked keyring that timed out or refused): the key may be
    // stored and could not be had.
    bool isUnread(const QString& key) const { return m_unread.contains(key); }
    // The key a message needs: its read goes before any other still waiting, and a key whose last read
    // got no answer is read again, first.
    void readFirst(const QString& key);

    QString anthropicAPIKey() const { return m_anthropicAPIKey; }
    void setAnthropicAPIKey(const QString& key);
    QString openaiAPIKey() const { return m_openaiAPIKey; }
    void setOpenaiAPIKey(const QString& key);

    // True when the key, trimmed of white space and line breaks, is not empty.
    bool hasAnthropicKey() const;
    bool hasOpenAIKey() const;

    // Stores `value` untrimmed under `key` ("api.anthropic" or "api.openai"); empty removes it. The
    // write reaches the secret store after the quiet period.
    void saveKey(const QString& key, const QString& value);
    // Hands every key still waiting for its quiet period to the secret store now.
    void savePendingKeys();
    // Why the secret store could not keep the newest value of `key` ("api.anthropic" or "api.openai");
    // none once it is stored or the user cleared it. Until then the key lives in memory only.
    std::optional<QString> storeError(const QString& key) const
    {
        const auto it = m_storeErrors.constFind(key);
        return it == m_storeErrors.cend() ? std::nullopt : std::optional<QString>(*it);
    }

    // (Re)starts the quiet period after which the listener is called.
    void scheduleKeysChanged();

    // The keys as environment variables for the engine; an empty key contributes nothing.
    QMap<QString, QString> engineEnvironment() const;

    std::function<void()> onKeysChanged() const { return m_onKeysChanged; }
    void setOnKeysChanged(std::function<void()> callback) { m_onKeysChanged = std::move(callback); }

    // Tests shorten the quiet period.
    void setKeysChangedDelayMs(int delayMs)
    {
        m_debounce.setDelayMs(delayMs);
        m_saveDebounce.setDelayMs(delayMs);
    }
    void setKeysChangedTimers(ManualTimers* timers)
    {
        m_debounce.setTimers(timers);
        m_saveDebounce.setTimers(timers);
    }

Q_SIGNALS:
    void anthropicAPIKeyChanged();
    void openaiAPIKeyChanged();
    void keysLoadedChanged();
    // The read of one key has ended, answered or not.
    void keyReadFinished(const QString& key);
    void storeErrorChanged(const QString& key);

private:
    void readKey(const QString& key);
    void applyReadKey(const QString& key, const std::optional<QString>& value);
    void readFinished(const QString& key);
    void setStoreError(const QString& key, const std::optional<QString>& reason);

    SecretStore& m_secrets;
    QString m_anthropicAPIKey;
    QString m_openaiAPIKey;
    std::function<void()> m_onKeysChanged;
    DelayedJob m_debounce;
    DelayedJob m_saveDebounce;
    // Values saved but not yet handed to the secret store, by storage key.
    QMap<QString, QString> m_unsaved;
    // Keys the user set since their read started: a late read must not replace them.
    QSet<QString> m_editedSinceRead;
    QSet<QString> m_unread;
    QMap<QString, QString> m_storeErrors;
    QSet<QString> m_reading;
    int m_pendingReads = 0;
    bool m_everLoaded = false;
    struct Waiter
    {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> then;
    };
    QList<Waiter> m_rereadWaiters;
};
