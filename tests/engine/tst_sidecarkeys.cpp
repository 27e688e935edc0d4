#include "StandinScript.h"

#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "platform/ManualTimers.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "support/FakeSecretService.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The engine and a keyring that is slow to give the provider keys (as one waiting for its unlock
// prompt is), on a private session bus with our own Secret Service.
class TestSidecarKeys : public QObject
{
    Q_OBJECT

private:
    FakeSecretService m_keyring;

    static SecretStore::Options options(const QTemporaryDir& dir)
    {
        SecretStore::Options options;
        options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        return options;
    }

    static QJsonObject readJson(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_keyring.start());
        m_keyring.setHasDefaultCollection(true);
    }

    // The engine does not wait a minute for a locked keyring: it starts without the keys once the
    // wait for them is over, and the keys read later reach it through one restart. Until that
    // restart has connected, a message would reach an engine without them.
    void start_withTheKeysStillBeingRead_startsWithoutThemThenRestartsOnceWithThem()
    {
        QTemporaryDir dir;
        m_keyring.setReadReplyDelayMs(0);
        {
            SecretStore writer(options(dir));
            writer.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-late"));
            if (writer.hasPendingWrites()) {
                QSignalSpy settled(&writer, &SecretStore::writesSettled);
                QVERIFY(settled.wait(20000));
            }
        }
        QCOMPARE(m_keyring.secretWithAttributeValue(QStringLiteral("api.anthropic")),
                 QStringLiteral("sk-ant-late"));
        // Each of the two reads (one after the other) is answered this late.
        m_keyring.setReadReplyDelayMs(1500);

        // Made first, so it outlives the controller, whose jobs stop on it as they go.
        ManualTimers timers;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        SecretStore secrets(options(dir));
        APIKeyStore keys(secrets);
        WorkspaceStore workspaces(settings);
        SessionManager sessions(settings);
        AppNavigationStore navigation;
        SidecarController controller(sessions, keys, workspaces, navigation);
        controller.setTimers(&timers);
        controller.setEngineExecutable(StandinScript::enginePath());
        controller.setLoginShell(QStringLiteral("/bin/true"));
        keys.setKeysChangedDelayMs(10);
        int restarts = 0;
        keys.setOnKeysChanged([&] {
            ++restarts;
            controller.stop();
            controller.start();
        });
        const QString dump = dir.filePath(QStringLiteral("env.json"));
        qputenv("KAVRI_STANDIN_SCRIPT",
                StandinScript::write(dir, {{"startup", QJsonArray{QJsonObject{{"dumpEnv", dump}},
                                                                  QJsonObject{{"port", true}}}}})
                    .toUtf8());
        const auto unsetScript = qScopeGuard([] { qunsetenv("KAVRI_STANDIN_SCRIPT"); });

        controller.start();
        QVERIFY(!keys.keysLoaded());
        QVERIFY(controller.awaitsKeys());
        timers.advance(SidecarController::defaultKeysWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return controller.state().isConnected(); }, 5000));
        QVERIFY2(!keys.keysLoaded(), "the engine should not have waited for the keys");
        QVERIFY(!readJson(dump).contains(QStringLiteral("ANTHROPIC_API_KEY")));
        QVERIFY(controller.awaitsKeys());

        QSignalSpy awaits(&controller, &SidecarController::awaitsKeysChanged);
        QVERIFY(QTest::qWaitFor([&] { return keys.keysLoaded(); }, 20000));
        QVERIFY(controller.awaitsKeys()); // read, but the engine has not got them yet
        QVERIFY(QTest::qWaitFor([&] { return !controller.awaitsKeys(); }, 10000));
        QVERIFY(controller.state().isConnected());
        QCOMPARE(restarts, 1);
        QCOMPARE(awaits.count(), 1);
        QCOMPARE(readJson(dump).value(QStringLiteral("ANTHROPIC_API_KEY")).toString(),
                 QStringLiteral("sk-ant-late"));
        controller.stop();
    }

    // Keys that come within the wait go to the first engine, which is then never restarted.
    void start_withTheKeysReadInTime_launchesOnceWithThem()
    {
        QTemporaryDir dir;
        m_keyring.setReadReplyDelayMs(0);
        {
            SecretStore writer(options(dir));
            writer.write(QStringLiteral("api.openai"), QStringLiteral("sk-soon"));
            if (writer.hasPendingWrites()) {
                QSignalSpy settled(&writer, &SecretStore::writesSettled);
                QVERIFY(settled.wait(20000));
            }
        }
        m_keyring.setReadReplyDelayMs(200);
        // The wait for the keys never ends by itself here. Made first, so it outlives the key store
        // and the controller, whose jobs stop on it as they go.
        ManualTimers timers;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        SecretStore secrets(options(dir));
        APIKeyStore keys(secrets);
        WorkspaceStore workspaces(settings);
        SessionManager sessions(settings);
        AppNavigationStore navigation;
        SidecarController controller(sessions, keys, workspaces, navigation);
        controller.setTimers(&timers);
        controller.setEngineExecutable(StandinScript::enginePath());
        controller.setLoginShell(QStringLiteral("/bin/true"));
        keys.setKeysChangedTimers(&timers);
        int restarts = 0;
        keys.setOnKeysChanged([&] { ++restarts; });
        const QString dump = dir.filePath(QStringLiteral("env.json"));
        qputenv("KAVRI_STANDIN_SCRIPT",
                StandinScript::write(dir, {{"startup", QJsonArray{QJsonObject{{"dumpEnv", dump}},
                                                                  QJsonObject{{"port", true}}}}})
                    .toUtf8());
        const auto unsetScript = qScopeGuard([] { qunsetenv("KAVRI_STANDIN_SCRIPT"); });

        controller.start();
        QVERIFY(QTest::qWaitFor([&] { return controller.state().isConnected(); }, 10000));
        QVERIFY(keys.keysLoaded());
        QVERIFY(!controller.awaitsKeys());
        QCOMPARE(readJson(dump).value(QStringLiteral("OPENAI_API_KEY")).toString(),
                 QStringLiteral("sk-soon"));
        QCOMPARE(timers.pendingCount(), 0); // no restart on its way
        QCOMPARE(restarts, 0);
        controller.stop();
    }

    // A message waits for the key it needs only: with the other key's read never answered, the engine
    // starts once the wait for the keys is over, takes the needed key when its read comes back late
    // (one restart), and a message needing that key goes while the other read still waits.
    // (Last: the unanswered read holds the keyring's one job queue for a while after it.)
    void awaitsKey_waitsForTheKeyItNeedsOnly()
    {
        QTemporaryDir dir;
        m_keyring.setReadReplyDelayMs(0);
        {
            SecretStore writer(options(dir));
            writer.write(QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-late"));
            if (writer.hasPendingWrites()) {
                QSignalSpy settled(&writer, &SecretStore::writesSettled);
                QVERIFY(settled.wait(20000));
            }
        }
        m_keyring.setReadReplyDelayMs(1500);
        m_keyring.setUnansweredAttributeValue(QStringLiteral("api.openai"));
        const auto answerAgain = qScopeGuard([this] {
            m_keyring.setUnansweredAttributeValue(QString());
            m_keyring.setReadReplyDelayMs(0);
        });
        // Made before the controller: its last stop, when it goes, cancels its jobs on them.
        ManualTimers timers;
        AppSettings settings(dir.filePath(QStringLiteral("settings.ini")));
        SecretStore secrets(options(dir)); // a keyring call may take a minute
        APIKeyStore keys(secrets);
        WorkspaceStore workspaces(settings);
        SessionManager sessions(settings);
        AppNavigationStore navigation;
        SidecarController controller(sessions, keys, workspaces, navigation);
        controller.setTimers(&timers);
        controller.setEngineExecutable(StandinScript::enginePath());
        controller.setLoginShell(QStringLiteral("/bin/true"));
        keys.setKeysChangedDelayMs(10);
        int restarts = 0;
        keys.setOnKeysChanged([&] {
            ++restarts;
            controller.stop();
            controller.start();
        });
        const QString dump = dir.filePath(QStringLiteral("env.json"));
        qputenv("KAVRI_STANDIN_SCRIPT",
                StandinScript::write(dir, {{"startup", QJsonArray{QJsonObject{{"dumpEnv", dump}},
                                                                  QJsonObject{{"port", true}}}}})
                    .toUtf8());
        const auto unsetScript = qScopeGuard([] { qunsetenv("KAVRI_STANDIN_SCRIPT"); });

        const QString anthropic = QStringLiteral("api.anthropic");
        controller.start();
        QVERIFY(controller.awaitsKey(anthropic));
        timers.advance(SidecarController::defaultKeysWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return controller.state().isConnected(); }, 5000));
        QVERIFY(controller.awaitsKey(anthropic)); // still being read

        // The key comes: the engine restarts to take it, without waiting for the other key.
        QVERIFY(QTest::qWaitFor([&] { return restarts == 1; }, 10000));
        timers.advance(SidecarController::defaultKeysWaitMs); // the restart's own wait for the keys
        QVERIFY(QTest::qWaitFor([&] { return !controller.awaitsKey(anthropic); }, 10000));
        QVERIFY(controller.state().isConnected());
        QCOMPARE(readJson(dump).value(QStringLiteral("ANTHROPIC_API_KEY")).toString(),
                 QStringLiteral("sk-ant-late"));
        QVERIFY(keys.isReading(QStringLiteral("api.openai")));
        QVERIFY(controller.awaitsKeys());
        QVERIFY(controller.awaitsKey(QStringLiteral("api.openai")));
        QCOMPARE(restarts, 1);
        controller.stop();
    }
};

QTEST_GUILESS_MAIN(TestSidecarKeys)
#include "tst_sidecarkeys.moc"
