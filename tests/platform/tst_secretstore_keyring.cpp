#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

// Runs inside a private session bus with an unlocked gnome-keyring: secrets go to the keyring.
class TestSecretStoreKeyring : public QObject
{
    Q_OBJECT

private slots:
    void keyring_roundTripsAndKeepsWriteOrder()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        {
            SecretStore store;
            QVERIFY(!TestSupport::readSecret(store, QStringLiteral("api.openai")));
            // Writes are queued; the store answers reads from the newest pending value.
            store.write(QStringLiteral("api.openai"), QStringLiteral("first"));
            store.write(QStringLiteral("api.openai"), QStringLiteral("second"));
            store.remove(QStringLiteral("api.openai"));
            store.write(QStringLiteral("api.openai"), QStringLiteral("sk-final "));
            QVERIFY(store.hasPendingWrites());
            QSignalSpy settled(&store, &SecretStore::writesSettled);
            QCOMPARE(TestSupport::readSecret(store, QStringLiteral("api.openai")),
                     QStringLiteral("sk-final "));
            QVERIFY(!settled.isEmpty() || settled.wait(5000));
            QVERIFY(!store.hasPendingWrites());
            // Nothing went to the file fallback.
            QVERIFY(!QFileInfo::exists(store.fallbackFolder()));
        }
        SecretStore reopened;
        QCOMPARE(TestSupport::readSecret(reopened, QStringLiteral("api.openai")),
                 QStringLiteral("sk-final "));
    }

    void destruction_waitsForPendingWrites()
    {
        {
            SecretStore store;
            store.write(QStringLiteral("api.anthropic"), QStringLiteral("typed-just-before-quit"));
        }
        SecretStore reopened;
        QCOMPARE(TestSupport::readSecret(reopened, QStringLiteral("api.anthropic")),
                 QStringLiteral("typed-just-before-quit"));
        reopened.write(QStringLiteral("api.anthropic"), QString());
        reopened.flush();
        SecretStore third;
        QVERIFY(!TestSupport::readSecret(third, QStringLiteral("api.anthropic")));
    }

    void providerKeys_surviveRestartThroughKeyring()
    {
        TestSupport::captureLog();
        {
            SecretStore secrets;
            APIKeyStore store(secrets);
            QVERIFY(TestSupport::waitForKeys(store));
            store.setOpenaiAPIKey(QStringLiteral("sk-openai-typed"));
            store.saveKey(QStringLiteral("api.openai"), store.openaiAPIKey());
        }
        SecretStore secrets;
        APIKeyStore store(secrets);
        QVERIFY(TestSupport::waitForKeys(store));
        QCOMPARE(store.openaiAPIKey(), QStringLiteral("sk-openai-typed"));
        QVERIFY(store.hasOpenAIKey());
        const QStringList lines = TestSupport::capturedLog();
        TestSupport::releaseLog();
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QLatin1String("sk-openai")), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestSecretStoreKeyring)
#include "tst_secretstore_keyring.moc"
