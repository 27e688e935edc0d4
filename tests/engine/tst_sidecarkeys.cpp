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

    // A key in the keyring before the test, written while the keyring answers at once.
    void storeKey(const QTemporaryDir& dir, const QString& name, const QString& value)
    {
        m_keyring.setReadReplyDelayMs(0);
        SecretStore writer(options(dir));
        writer.write(name, value);
        if (writer.hasPendingWrites()) {
            QSignalSpy settled(&writer, &SecretStore::writesSettled);
            QVERIFY(settled.wait(20000));
        }
    }

    // The stores and the engine's controller over `dir`, as the application makes them, the stand-in
    // engine writing its environment to `dump` as it starts. The timers are made first, so they
    // outlive the key store and the controller, whose jobs stop on them as they go.
    struct Engine
    {
        explicit Engine(const QTemporaryDir& dir)
            : settings(dir.filePath(QStringLiteral("settings.ini"))), secrets(options(dir)), keys(secrets),
              workspaces(settings), sessions(settings), controller(sessions, keys, workspaces, navigation),
              dump(dir.filePath(QStringLiteral("env.json")))
        {
            controller.setTimers(&timers);
            controller.setEngineExecutable(StandinScript::enginePath());
            controller.setLoginShell(QStringLiteral("/bin/true"));
            qputenv("KAVRI_STANDIN_SCRIPT",
                    StandinScript::write(dir, {{"startup", QJsonArray{QJsonObject{{"dumpEnv", dump}},
                                                                      QJsonObject{{"port", true}}}}})
                        .toUtf8());
        }
        ~Engine() { qunsetenv("KAVRI_STANDIN_SCRIPT"); }
        Q_DISABLE_COPY_MOVE(Engine)

        // Restarts the engine whenever the keys change, counting the restarts.
        void restartWhenTheKeysChange()
        {
            keys.setKeysChangedDelayMs(10);
            keys.setOnKeysChanged([this] {
                ++restarts;
                controller.stop();
                controller.start();
            });
        }

        ManualTimers timers;
        AppSettings settings;
        SecretStore secrets; // a keyring call may take a minute
        APIKeyStore keys;
        WorkspaceStore workspaces;
        SessionManager sessions;
        AppNavigationStore navigation;
        SidecarController controller;
        const QString dump;
        int restarts = 0;
    };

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
        storeKey(dir, QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-late"));
        QCOMPARE(m_keyring.secretWithAttributeValue(QStringLiteral("api.anthropic")),
                 QStringLiteral("sk-ant-late"));
        // Each of the two reads (one after the other) is answered this late.
        m_keyring.setReadReplyDelayMs(1500);

        Engine engine(dir);
        engine.restartWhenTheKeysChange();

        engine.controller.start();
        QVERIFY(!engine.keys.keysLoaded());
        QVERIFY(engine.controller.awaitsKeys());
        engine.timers.advance(SidecarController::defaultKeysWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return engine.controller.state().isConnected(); }, 5000));
        QVERIFY2(!engine.keys.keysLoaded(), "the engine should not have waited for the keys");
        QVERIFY(!readJson(engine.dump).contains(QStringLiteral("ANTHROPIC_API_KEY")));
        QVERIFY(engine.controller.awaitsKeys());

        QSignalSpy awaits(&engine.controller, &SidecarController::awaitsKeysChanged);
        QVERIFY(QTest::qWaitFor([&] { return engine.keys.keysLoaded(); }, 20000));
        QVERIFY(engine.controller.awaitsKeys()); // read, but the engine has not got them yet
        QVERIFY(QTest::qWaitFor([&] { return !engine.controller.awaitsKeys(); }, 10000));
        QVERIFY(engine.controller.state().isConnected());
        QCOMPARE(engine.restarts, 1);
        QCOMPARE(awaits.count(), 1);
        QCOMPARE(readJson(engine.dump).value(QStringLiteral("ANTHROPIC_API_KEY")).toString(),
                 QStringLiteral("sk-ant-late"));
        engine.controller.stop();
    }

    // Keys that come within the wait go to the first engine, which is then never restarted.
    void start_withTheKeysReadInTime_launchesOnceWithThem()
    {
        QTemporaryDir dir;
        storeKey(dir, QStringLiteral("api.openai"), QStringLiteral("sk-soon"));
        m_keyring.setReadReplyDelayMs(200);
        // The wait for the keys never ends by itself here.
        Engine engine(dir);
        engine.keys.setKeysChangedTimers(&engine.timers);
        engine.keys.setOnKeysChanged([&engine] { ++engine.restarts; });

        engine.controller.start();
        QVERIFY(QTest::qWaitFor([&] { return engine.controller.state().isConnected(); }, 10000));
        QVERIFY(engine.keys.keysLoaded());
        QVERIFY(!engine.controller.awaitsKeys());
        QCOMPARE(readJson(engine.dump).value(QStringLiteral("OPENAI_API_KEY")).toString(),
                 QStringLiteral("sk-soon"));
        QCOMPARE(engine.timers.pendingCount(), 0); // no restart on its way
        QCOMPARE(engine.restarts, 0);
        engine.controller.stop();
    }

    // A message waits for the key it needs only: with the other key's read never answered, the engine
    // starts once the wait for the keys is over, takes the needed key when its read comes back late
    // (one restart), and a message needing that key goes while the other read still waits.
    // (Last: the unanswered read holds the keyring's one job queue for a while after it.)
    void awaitsKey_waitsForTheKeyItNeedsOnly()
    {
        QTemporaryDir dir;
        storeKey(dir, QStringLiteral("api.anthropic"), QStringLiteral("sk-ant-late"));
        m_keyring.setReadReplyDelayMs(1500);
        m_keyring.setUnansweredAttributeValue(QStringLiteral("api.openai"));
        const auto answerAgain = qScopeGuard([this] {
            m_keyring.setUnansweredAttributeValue(QString());
            m_keyring.setReadReplyDelayMs(0);
        });
        Engine engine(dir);
        engine.restartWhenTheKeysChange();

        const QString anthropic = QStringLiteral("api.anthropic");
        engine.controller.start();
        QVERIFY(engine.controller.awaitsKey(anthropic));
        engine.timers.advance(SidecarController::defaultKeysWaitMs);
        QVERIFY(QTest::qWaitFor([&] { return engine.controller.state().isConnected(); }, 5000));
        QVERIFY(engine.controller.awaitsKey(anthropic)); // still being read

        // The key comes: the engine restarts to take it, without waiting for the other key.
        QVERIFY(QTest::qWaitFor([&] { return engine.restarts == 1; }, 10000));
        engine.timers.advance(SidecarController::defaultKeysWaitMs); // the restart's own wait for the keys
        QVERIFY(QTest::qWaitFor([&] { return !engine.controller.awaitsKey(anthropic); }, 10000));
        QVERIFY(engine.controller.state().isConnected());
        QCOMPARE(readJson(engine.dump).value(QStringLiteral("ANTHROPIC_API_KEY")).toString(),
                 QStringLiteral("sk-ant-late"));
        QVERIFY(engine.keys.isReading(QStringLiteral("api.openai")));
        QVERIFY(engine.controller.awaitsKeys());
        QVERIFY(engine.controller.awaitsKey(QStringLiteral("api.openai")));
        QCOMPARE(engine.restarts, 1);
        engine.controller.stop();
    }
};

QTEST_GUILESS_MAIN(TestSidecarKeys)
#include "tst_sidecarkeys.moc"
