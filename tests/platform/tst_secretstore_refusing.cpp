#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "support/FakeSecretService.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs inside a private session bus whose Secret Service is our own fake: a keyring that has no
// default collection (every write asks to create one, and the user cancels), that refuses reads, or
// that answers late.
class TestSecretStoreRefusing : public QObject
{
    Q_OBJECT

private:
    FakeSecretService m_keyring;

    SecretStore::Options options(const QTemporaryDir& dir) const
    {
        SecretStore::Options options;
        options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        return options;
    }

    // Types `text` into the key as the settings field does: one setter, save and notice per character.
    static void typeOpenAIKey(APIKeyStore& store, const QString& text)
    {
        for (qsizetype i = 1; i <= text.size(); ++i) {
            const QString prefix = text.left(i);
            store.setOpenaiAPIKey(prefix);
            store.saveKey(QStringLiteral("api.openai"), prefix);
            store.scheduleKeysChanged();
        }
    }

    static void waitForKeys(APIKeyStore& store)
    {
        if (!store.keysLoaded()) {
            QSignalSpy loaded(&store, &APIKeyStore::keysLoadedChanged);
            QVERIFY(loaded.wait(20000));
        }
        QVERIFY(store.keysLoaded());
    }

    static void waitForWrites(SecretStore& secrets)
    {
        if (secrets.hasPendingWrites()) {
            QSignalSpy settled(&secrets, &SecretStore::writesSettled);
            QVERIFY(settled.wait(20000));
        }
        QVERIFY(!secrets.hasPendingWrites());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_keyring.start());
    }

    void init()
    {
        m_keyring.setHasDefaultCollection(true);
        m_keyring.setRefusesReads(false);
        m_keyring.setReadReplyDelayMs(0);
    }

    void typing_writesKeyringOncePerBurst()
    {
        QTemporaryDir dir;
        SecretStore secrets(options(dir));
        APIKeyStore store(secrets);
        waitForKeys(store);
        const int writesBefore = m_keyring.acceptedWriteCount();
        store.setKeysChangedDelayMs(100);
        int notices = 0;
        store.setOnKeysChanged([&] { ++notices; });
        typeOpenAIKey(store, QStringLiteral("sk-proj-once-per-burst"));
        // Memory follows every keystroke at once.
        QCOMPARE(store.openaiAPIKey(), QStringLiteral("sk-proj-once-per-burst"));
        QTRY_COMPARE_WITH_TIMEOUT(notices, 1, 20000);
        waitForWrites(secrets);
        QCOMPARE(m_keyring.acceptedWriteCount() - writesBefore, 1);
        QCOMPARE(m_keyring.secretWithAttributeValue(QStringLiteral("api.openai")),
                 QStringLiteral("sk-proj-once-per-burst"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("keys/api.openai"))));
    }

    void cancelledPrompt_keepsKeyInPrivateFile()
    {
        m_keyring.setHasDefaultCollection(false);
        QTemporaryDir dir;
        TestSupport::captureLog();
        const int promptsBefore = m_keyring.promptCount();
        {
            SecretStore secrets(options(dir));
            APIKeyStore store(secrets);
            waitForKeys(store);
            store.setKeysChangedDelayMs(100);
            typeOpenAIKey(store, QStringLiteral("sk-cancelled-prompt"));
            store.savePendingKeys();
            waitForWrites(secrets);
            // A second burst after the refusal goes to the file without asking the desktop again.
            typeOpenAIKey(store, QStringLiteral("sk-cancelled-prompt-2"));
            store.savePendingKeys();
            waitForWrites(secrets);
        }
        QCOMPARE(m_keyring.promptCount() - promptsBefore, 1);
        const QString file = dir.filePath(QStringLiteral("keys/api.openai"));
        QCOMPARE(TestSupport::fileMode(dir.filePath(QStringLiteral("keys"))), 0700);
        QCOMPARE(TestSupport::fileMode(file), 0600);

        const QStringList lines = TestSupport::capturedLog();
        TestSupport::releaseLog();
        int saveFailures = 0;
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1String("sk-cancelled")), qPrintable(line));
            if (line.contains(QLatin1String("could not save api.openai")))
                ++saveFailures;
        }
        QCOMPARE(saveFailures, 1);

        // The next run finds the key, although the keyring never took it.
        SecretStore secrets(options(dir));
        APIKeyStore store(secrets);
        waitForKeys(store);
        QCOMPARE(store.openaiAPIKey(), QStringLiteral("sk-cancelled-prompt-2"));
        QVERIFY(!store.hasUnreadKeys());
    }

    void keyringWriteAfterFallback_removesFileCopy()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("keys/api.anthropic"));
        m_keyring.setHasDefaultCollection(false);
        {
            SecretStore secrets(options(dir));
            secrets.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-in-file"));
            waitForWrites(secrets);
        }
        QVERIFY(QFile::exists(file));
        m_keyring.setHasDefaultCollection(true);
        SecretStore secrets(options(dir));
        secrets.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-in-keyring"));
        waitForWrites(secrets);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(m_keyring.secretWithAttributeValue(QStringLiteral("api.anthropic")),
                 QStringLiteral("sk-ant-in-keyring"));
    }

    void fileCopy_winsOverOlderKeyringEntry()
    {
        // The keyring took an old key; a newer one it refused lives in the file and must be the one read.
        QTemporaryDir dir;
        {
            SecretStore secrets(options(dir));
            secrets.write(QStringLiteral("api.openai"), QStringLiteral("sk-old"));
            waitForWrites(secrets);
        }
        m_keyring.setHasDefaultCollection(false);
        {
            SecretStore secrets(options(dir));
            secrets.write(QStringLiteral("api.openai"), QStringLiteral("sk-new"));
            secrets.remove(QStringLiteral("api.anthropic"));
            waitForWrites(secrets);
        }
        m_keyring.setHasDefaultCollection(true);
        SecretStore secrets(options(dir));
        APIKeyStore store(secrets);
        waitForKeys(store);
        QCOMPARE(store.openaiAPIKey(), QStringLiteral("sk-new"));
        QCOMPARE(store.anthropicAPIKey(), QString());
    }

    void unansweredRead_isAskedAgain_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("refused") << true;
        QTest::newRow("timed out") << false;
    }
    void unansweredRead_isAskedAgain()
    {
        QFETCH(bool, refuse);
        QTemporaryDir dir;
        {
            SecretStore secrets(options(dir));
            secrets.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-locked"));
            waitForWrites(secrets);
        }
        if (refuse)
            m_keyring.setRefusesReads(true);
        else
            m_keyring.setReadReplyDelayMs(3000);
        SecretStore::Options shortWait = options(dir);
        shortWait.keyringTimeoutMs = 300;
        SecretStore secrets(shortWait);
        APIKeyStore store(secrets);
        waitForKeys(store);
        QCOMPARE(store.anthropicAPIKey(), QString());
        QVERIFY(store.hasUnreadKeys());

        // The user unlocks the keyring; the next ask finds the key.
        m_keyring.setRefusesReads(false);
        m_keyring.setReadReplyDelayMs(0);
        // (A read that timed out may still hold the keyring for a while: ask as a user who opens the
        // settings again would.)
        QTRY_VERIFY_WITH_TIMEOUT((store.rereadUnreadKeys(), !store.hasUnreadKeys()), 20000);
        QCOMPARE(store.anthropicAPIKey(), QStringLiteral("sk-ant-locked"));
        QVERIFY(store.hasAnthropicKey());
        QVERIFY(!store.hasUnreadKeys());
    }

    // The key a message needs moves ahead of reads still waiting their turn.
    void readFirst_movesAWaitingReadAhead()
    {
        QTemporaryDir dir;
        m_keyring.setReadReplyDelayMs(3000);
        SecretStore::Options shortWait = options(dir);
        shortWait.keyringTimeoutMs = 300;
        SecretStore secrets(shortWait);
        QStringList answered;
        for (const char* key : {"api.first", "api.second", "api.third"}) {
            const QString name = QString::fromLatin1(key);
            secrets.read(name, this, [&answered, name](const SecretStore::ReadResult&) { answered << name; });
        }
        QVERIFY(secrets.isReadQueued(QStringLiteral("api.third")));
        secrets.readFirst(QStringLiteral("api.third"));
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 3, 20000);
        QCOMPARE(answered, (QStringList{"api.first", "api.third", "api.second"}));
        QVERIFY(!secrets.isReadQueued(QStringLiteral("api.third")));
    }

    void keyTypedDuringSlowRead_isKept()
    {
        QTemporaryDir dir;
        {
            SecretStore secrets(options(dir));
            secrets.write(QStringLiteral("api.openai"), QStringLiteral("sk-stored"));
            waitForWrites(secrets);
        }
        m_keyring.setReadReplyDelayMs(1000);
        SecretStore secrets(options(dir));
        APIKeyStore store(secrets);
        // The store is created without waiting for the keyring.
        QVERIFY(!store.keysLoaded());
        store.setOpenaiAPIKey(QStringLiteral("sk-typed"));
        waitForKeys(store);
        QCOMPARE(store.openaiAPIKey(), QStringLiteral("sk-typed"));
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreRefusing)
#include "tst_secretstore_refusing.moc"
