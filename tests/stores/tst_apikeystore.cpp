/*
 * Tests the API key store and the model access store, each against its own temporary folder, so no
 * state crosses tests. Keys live in a SecretStore that writes files under that folder, and the
 * access mode lives in an AppSettings ini file. APIKeyStore holds both keys in memory and writes
 * them only when savePendingKeys runs after saveKey. It also exports the keys as engine
 * environment variables and delays its change callback through injected ManualTimers, so tests
 * move time by hand. ModelAccessStore reads model.accessMode from settings and accepts only exact
 * raw text.
 */
#include "platform/AppSettings.h"
#include "platform/ManualTimers.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "stores/ModelAccessStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Secrets go to a keys subfolder of the given folder with fileOnly set, which is what lets a later
// test find a saved key as the file keys/api.anthropic.
SecretStore::Options fileSecrets(const QTemporaryDir& dir)
{
    SecretStore::Options options;
    options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
    options.fileOnly = true;
    return options;
}
} // namespace

class TestAPIKeyStore : public QObject
{
    Q_OBJECT

private slots:
    // A key written before the store exists is picked up after construction, so the test waits
    // with waitForKeys before reading. The value comes back with its spaces and line break intact,
    // and the unset key is a null QString rather than an empty one.
    void creation_readsSavedKeys()
    {
        QTemporaryDir dir;
        SecretStore secrets(fileSecrets(dir));
        secrets.write(QStringLiteral("api.anthropic"), QStringLiteral("  a \n"));
        APIKeyStore store(secrets);
        QVERIFY(TestSupport::waitForKeys(store));
        QCOMPARE(store.anthropicAPIKey(), QStringLiteral("  a \n"));
        QCOMPARE(store.openaiAPIKey(), QString());
    }

    // saveKey only queues a write and savePendingKeys performs it. A whitespace-only key is stored
    // exactly as given, while an empty string deletes both the secret and its file. The settings
    // file in the same folder proves the key never lands there.
    void saveKey_storesUntrimmedAndRemovesEmpty()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        SecretStore secrets(fileSecrets(dir));
        APIKeyStore store(secrets);
        store.setAnthropicAPIKey(QStringLiteral("   "));
        store.saveKey(QStringLiteral("api.anthropic"), QStringLiteral("   "));
        store.savePendingKeys();
        QCOMPARE(TestSupport::readSecret(secrets, QStringLiteral("api.anthropic")), QStringLiteral("   "));
        store.saveKey(QStringLiteral("api.anthropic"), QString());
        store.savePendingKeys();
        QVERIFY(!TestSupport::readSecret(secrets, QStringLiteral("api.anthropic")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("keys/api.anthropic"))));
        // Keys never reach the settings file.
        settings.sync();
        QVERIFY(!settings.contains(QStringLiteral("api.anthropic")));
    }

    // Having a key needs non-whitespace text, but exporting only needs a non-empty string. So "
    // " is exported without counting as present, and the exported value is the untrimmed key, line
    // break included.
    void hasKeyAndEnvironment_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("has");
        QTest::addColumn<bool>("exported");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("three spaces") << "   " << false << true;
        QTest::newRow("trailing line break") << "sk-1\n" << true << true;
        QTest::newRow("plain") << "sk-2" << true << true;
    }
    void hasKeyAndEnvironment()
    {
        QFETCH(QString, key);
        QFETCH(bool, has);
        QFETCH(bool, exported);
        QTemporaryDir dir;
        SecretStore secrets(fileSecrets(dir));
        APIKeyStore store(secrets);
        store.setAnthropicAPIKey(key);
        store.setOpenaiAPIKey(key);
        QCOMPARE(store.hasAnthropicKey(), has);
        QCOMPARE(store.hasOpenAIKey(), has);
        const auto env = store.engineEnvironment();
        QCOMPARE(env.contains(QStringLiteral("ANTHROPIC_API_KEY")), exported);
        QCOMPARE(env.contains(QStringLiteral("OPENAI_API_KEY")), exported);
        if (exported) {
            QCOMPARE(env.value(QStringLiteral("ANTHROPIC_API_KEY")), key);
            QCOMPARE(env.value(QStringLiteral("OPENAI_API_KEY")), key);
        }
    }

    // A setter signals only when the value differs: null to null emits nothing, and setting "k"
    // twice emits once.
    void setKey_notifiesOnlyOnChange()
    {
        QTemporaryDir dir;
        SecretStore secrets(fileSecrets(dir));
        APIKeyStore store(secrets);
        QSignalSpy anthropic(&store, &APIKeyStore::anthropicAPIKeyChanged);
        QSignalSpy openai(&store, &APIKeyStore::openaiAPIKeyChanged);
        store.setAnthropicAPIKey(QString());
        QCOMPARE(anthropic.count(), 0);
        store.setAnthropicAPIKey(QStringLiteral("k"));
        store.setAnthropicAPIKey(QStringLiteral("k"));
        store.setOpenaiAPIKey(QStringLiteral("o"));
        QCOMPARE(anthropic.count(), 1);
        QCOMPARE(openai.count(), 1);
        // Setting alone neither saves nor announces.
        QVERIFY(!TestSupport::readSecret(secrets, QStringLiteral("api.anthropic")));
    }

    // Each schedule restarts the wait instead of adding another one.
    void burstOfEdits_callsListenerOnceAfterQuiet()
    {
        QTemporaryDir dir;
        SecretStore secrets(fileSecrets(dir));
        ManualTimers timers;
        APIKeyStore store(secrets);
        store.setKeysChangedTimers(&timers);
        // The listener runs only after the last edit (not after the first) and only once.
        constexpr int delayMs = 1500;
        store.setKeysChangedDelayMs(delayMs);
        int calls = 0;
        int editsBeforeCall = -1;
        int edits = 0;
        store.setOnKeysChanged([&] {
            ++calls;
            editsBeforeCall = edits;
        });
        // Each pass schedules and then advances 1499 ms, so after five passes 7495 ms have gone by
        // with no call. The next millisecond completes 1500 ms since the fifth schedule, and the
        // callback sees edits equal to 5.
        for (int i = 0; i < 5; ++i) {
            store.scheduleKeysChanged();
            ++edits;
            timers.advance(delayMs - 1);
        }
        QCOMPARE(calls, 0);
        timers.advance(1);
        QCOMPARE(calls, 1);
        QCOMPARE(editsBeforeCall, 5);
        // Advancing ten more delays proves no second, leftover timer was queued.
        timers.advance(10 * delayMs);
        QCOMPARE(calls, 1);
    }

    // Destroying the store removes its pending timer, so a callback that captured the dead store
    // never fires, even after 1000 ms passes the 20 ms delay.
    void pendingNotice_diesWithStore()
    {
        QTemporaryDir dir;
        SecretStore secrets(fileSecrets(dir));
        ManualTimers timers;
        int calls = 0;
        {
            APIKeyStore store(secrets);
            store.setKeysChangedTimers(&timers);
            store.setKeysChangedDelayMs(20);
            store.setOnKeysChanged([&] { ++calls; });
            store.scheduleKeysChanged();
            QCOMPARE(timers.pendingCount(), 1);
        }
        QCOMPARE(timers.pendingCount(), 0);
        timers.advance(1000);
        QCOMPARE(calls, 0);
    }

    // With a hosted service, only the exact text bringYourOwnKey gives own keys, and any other
    // case, spacing, value or absence gives kavri. Without a hosted service the mode is always own
    // keys.
    void accessMode_readsOnlyExactRawValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("hostedAvailable");
        QTest::addColumn<bool>("ownKeys");
        QTest::newRow("exact") << "bringYourOwnKey" << true << true;
        QTest::newRow("other case") << "BringYourOwnKey" << true << false;
        QTest::newRow("trailing space") << "bringYourOwnKey " << true << false;
        QTest::newRow("kavri") << "kavri" << true << false;
        QTest::newRow("absent") << QString() << true << false;
        // A build without a hosted deployment: own keys, whatever an older run stored.
        QTest::newRow("absent, no hosted service") << QString() << false << true;
        QTest::newRow("kavri stored, no hosted service") << "kavri" << false << true;
        QTest::newRow("unreadable stored, no hosted service") << "Kavri" << false << true;
        QTest::newRow("exact, no hosted service") << "bringYourOwnKey" << false << true;
    }
    void accessMode_readsOnlyExactRawValue()
    {
        QFETCH(QString, stored);
        QFETCH(bool, hostedAvailable);
        QFETCH(bool, ownKeys);
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        // A null row leaves the key unset, so absence is tested separately from an empty string.
        if (!stored.isNull())
            settings.setValue(QStringLiteral("model.accessMode"), stored);
        ModelAccessStore store(settings, hostedAvailable ? ModelAccessStore::Hosted::available
                                                         : ModelAccessStore::Hosted::unavailable);
        QCOMPARE(store.mode(), ownKeys ? ModelAccessMode::bringYourOwnKey : ModelAccessMode::kavri);
        // The stored text stays for a build that offers hosted credits.
        QCOMPARE(settings.string(QStringLiteral("model.accessMode")),
                 stored.isNull() ? std::nullopt : std::optional<QString>(stored));
    }

    // Without a hosted service, both selectMode and setMode ignore kavri: the mode stays, no
    // signal fires and nothing is written.
    void hostedCredits_cannotBeChosenWithoutAHostedService()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        ModelAccessStore store(settings, ModelAccessStore::Hosted::unavailable);
        QSignalSpy spy(&store, &ModelAccessStore::modeChanged);
        store.selectMode(ModelAccessMode::kavri);
        store.setMode(ModelAccessMode::kavri);
        QCOMPARE(store.mode(), ModelAccessMode::bringYourOwnKey);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(settings.string(QStringLiteral("model.accessMode")), std::nullopt);
    }

    // The default store starts in kavri because the setting is absent. selectMode persists even an
    // unchanged choice but signals only on a real change, while setMode changes and signals
    // without writing, so the stored text stays kavri until the last selectMode.
    void selectMode_writesEvenWithoutChange()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        ModelAccessStore store(settings);
        QSignalSpy spy(&store, &ModelAccessStore::modeChanged);
        store.selectMode(ModelAccessMode::kavri);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(settings.string(QStringLiteral("model.accessMode")), QStringLiteral("kavri"));
        store.setMode(ModelAccessMode::bringYourOwnKey);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings.string(QStringLiteral("model.accessMode")), QStringLiteral("kavri"));
        store.selectMode(ModelAccessMode::bringYourOwnKey);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(settings.string(QStringLiteral("model.accessMode")), QStringLiteral("bringYourOwnKey"));
    }

    // fromRawValue is case sensitive and gives an empty optional for unknown text. The enum hashes
    // like its raw string, so a mode and its text land in the same hash bucket.
    void modeRawValues_areExact()
    {
        QCOMPARE(ModelAccessModes::all(),
                 (QList<ModelAccessMode>{ModelAccessMode::kavri, ModelAccessMode::bringYourOwnKey}));
        QCOMPARE(ModelAccessModes::fromRawValue(QStringLiteral("kavri")), ModelAccessMode::kavri);
        QVERIFY(!ModelAccessModes::fromRawValue(QStringLiteral("Kavri")));
        QCOMPARE(qHash(ModelAccessMode::kavri), qHash(QStringLiteral("kavri")));
    }
};

QTEST_GUILESS_MAIN(TestAPIKeyStore)
#include "tst_apikeystore.moc"
