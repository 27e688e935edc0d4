/*
 * Keeps the two provider keys in memory, fills them from the secret store with background reads
 * started here, and writes edits back through a delayed save. Each read is counted in
 * m_pendingReads and named in m_reading until its callback reaches readFinished, which frees the
 * waiters once no read is left. The secret store's stored and notStored signals keep m_storeErrors
 * current, and an edit made during a read is marked so the read's late answer cannot replace it.
 */
#include "stores/APIKeyStore.h"

#include "platform/SecretStore.h"
#include "platform/SettingsKeys.h"

APIKeyStore::APIKeyStore(SecretStore& secrets, QObject* parent)
    : QObject(parent), m_secrets(secrets), m_debounce(kKeysChangedDelayMs, this),
      m_saveDebounce(kKeysChangedDelayMs, this)
{
    readKey(SettingsKeys::apiAnthropic);
    readKey(SettingsKeys::apiOpenAI);
    connect(&m_secrets, &SecretStore::stored, this, [this](const QString& key) { setStoreError(key, {}); });
    // A failed store records its reason; setStoreError emits only when the recorded reason
    // actually changes.
    connect(&m_secrets, &SecretStore::notStored, this,
            [this](const QString& key, const QString& reason) { setStoreError(key, reason); });
}

void APIKeyStore::setStoreError(const QString& key, const std::optional<QString>& reason)
{
    // An absent error reads as nullopt, so clearing a key with no error, or repeating the same
    // reason, emits nothing.
    if (storeError(key) == reason)
        return;
    if (reason)
        m_storeErrors.insert(key, *reason);
    else
        m_storeErrors.remove(key);
    Q_EMIT storeErrorChanged(key);
}

APIKeyStore::~APIKeyStore()
{
    // Quitting right after typing: what was typed still reaches the secret store, whose own
    // destruction waits (bounded) for it.
    savePendingKeys();
}

void APIKeyStore::readKey(const QString& key)
{
    // Each started read adds one to m_pendingReads, so a key already being read must not be
    // counted twice.
    if (m_reading.contains(key))
        return;
    m_reading.insert(key);
    // An edit made before this read began must not block the read's answer.
    m_editedSinceRead.remove(key);
    ++m_pendingReads;
    m_secrets.read(key, this, [this, key](const SecretStore::ReadResult& result) {
        if (result.answered)
            m_unread.remove(key);
        else
            m_unread.insert(key);
        // A key the user typed while the read ran is newer than what the read found.
        const bool firstLoad = !m_everLoaded;
        // An unanswered read with no value leaves the key in memory as it is. An answered read of
        // an absent key still applies, as an empty string.
        if (!m_editedSinceRead.contains(key) && (result.answered || result.value)) {
            const QString before = key == SettingsKeys::apiAnthropic ? m_anthropicAPIKey : m_openaiAPIKey;
            applyReadKey(key, result.value);
            // A key found only by a later read reaches a running engine the way an edit does.
            const QString after = key == SettingsKeys::apiAnthropic ? m_anthropicAPIKey : m_openaiAPIKey;
            // Values found before the first full load do not call the listener; a later read that
            // changes a key does.
            if (!firstLoad && before != after)
                scheduleKeysChanged();
        }
        readFinished(key);
    });
}

void APIKeyStore::readFirst(const QString& key)
{
    if (m_reading.contains(key)) {
        m_secrets.readFirst(key);
        return;
    }
    if (!m_unread.contains(key))
        return;
    readKey(key);
    m_secrets.readFirst(key);
}

void APIKeyStore::applyReadKey(const QString& key, const std::optional<QString>& value)
{
    if (key == SettingsKeys::apiAnthropic)
        setAnthropicAPIKey(value.value_or(QString()));
    else if (key == SettingsKeys::apiOpenAI)
        setOpenaiAPIKey(value.value_or(QString()));
    // The setter marked the key as edited because its read is still running; this removes that
    // mark, since the value came from the read and not from the user.
    m_editedSinceRead.remove(key);
}

void APIKeyStore::readFinished(const QString& key)
{
    m_reading.remove(key);
    m_editedSinceRead.remove(key);
    // The state is taken before the decrement so that keysLoadedChanged fires only when the count
    // reaches zero, for example when it goes from 1 to 0.
    const bool wasLoaded = keysLoaded();
    --m_pendingReads;
    Q_EMIT keyReadFinished(key);
    if (!keysLoaded())
        return;
    m_everLoaded = true;
    if (!wasLoaded)
        Q_EMIT keysLoadedChanged();
    // The list is emptied before any callback runs, so a callback that queues a new waiter is kept
    // for the next load.
    const QList<Waiter> waiters = std::exchange(m_rereadWaiters, {});
    for (const Waiter& waiter : waiters) {
        // A waiter given no context always runs; one given a context runs only while that object
        // still exists.
        if (!waiter.hasContext || waiter.context)
            waiter.then();
    }
}

void APIKeyStore::rereadUnreadKeys(QObject* context, std::function<void()> then)
{
    // The loop works on a copy, so a read callback that edits m_unread cannot disturb it.
    const QSet<QString> unread = m_unread;
    for (const QString& key : unread)
        readKey(key);
    // The callback waits for every read in flight, not only for the reads started here.
    if (keysLoaded()) {
        if (then)
            then();
        return;
    }
    if (then)
        m_rereadWaiters.append(Waiter{context, context != nullptr, std::move(then)});
}

void APIKeyStore::setAnthropicAPIKey(const QString& key)
{
    if (m_anthropicAPIKey == key)
        return;
    m_anthropicAPIKey = key;
    // A key set while its read runs is marked, so the read's late answer will not replace it.
    if (m_reading.contains(SettingsKeys::apiAnthropic))
        m_editedSinceRead.insert(SettingsKeys::apiAnthropic);
    Q_EMIT anthropicAPIKeyChanged();
}

void APIKeyStore::setOpenaiAPIKey(const QString& key)
{
    if (m_openaiAPIKey == key)
        return;
    m_openaiAPIKey = key;
    if (m_reading.contains(SettingsKeys::apiOpenAI))
        m_editedSinceRead.insert(SettingsKeys::apiOpenAI);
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
    // A second save of the same key replaces the first, so only the newest value is written.
    m_unsaved.insert(key, value);
    // A saved key is known, whatever an unanswered read might have held.
    m_unread.remove(key);
    // A key the user cleared no longer waits to be stored.
    if (value.isEmpty())
        setStoreError(key, {});
    m_saveDebounce.schedule([this] { savePendingKeys(); });
}

void APIKeyStore::savePendingKeys()
{
    m_saveDebounce.cancel();
    // The map is emptied before the writes, so a save made during them waits for the next round.
    const QMap<QString, QString> unsaved = std::exchange(m_unsaved, {});
    for (auto it = unsaved.cbegin(); it != unsaved.cend(); ++it)
        m_secrets.write(it.key(), it.value());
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
