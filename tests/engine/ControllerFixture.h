#pragma once

#include "StandinScript.h"

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "engine/SidecarOutbound.h"
#include "platform/AppSettings.h"
#include "platform/Clock.h"
#include "platform/ManualTimers.h"
#include "platform/SecretStore.h"
#include "platform/TurnNotifier.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

// QTRY_VERIFY and QTRY_COMPARE look again only every 50 ms, and these tests wait on the engine many
// times each. These look after every pass of the event loop with the same patience and, once it runs
// out, fail as QVERIFY and QCOMPARE do.
#define KAVRI_TRY_VERIFY_WITH_TIMEOUT(expr, timeoutMs)                                                       \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&] { return bool(expr); }, timeoutMs))                                         \
            QVERIFY(expr);                                                                                   \
    } while (false)
#define KAVRI_TRY_VERIFY(expr) KAVRI_TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define KAVRI_TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeoutMs)                                          \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&] { return bool((actual) == (expected)); }, timeoutMs))                       \
            QCOMPARE(actual, expected);                                                                      \
    } while (false)
#define KAVRI_TRY_COMPARE(actual, expected) KAVRI_TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)

// A real controller with real stores, pointed at the stand-in engine, with a login shell that prints
// nothing and short delays. Scripts reach the engine through its environment.
class ControllerFixture
{
public:
    static constexpr int startupTimeoutMs = 5000;

    ControllerFixture()
        : settings(dir.filePath(QStringLiteral("settings.ini"))), secrets(secretOptions(dir)), keys(secrets),
          workspaces(settings), sessions(settings), controller(sessions, keys, workspaces, navigation)
    {
        controller.setEngineExecutable(StandinScript::enginePath());
        controller.setLoginShell(QStringLiteral("/bin/true"));
        controller.setStartupTimeoutMs(startupTimeoutMs);
        QObject::connect(&controller, &SidecarController::stateChanged, &controller,
                         [this] { states.append(controller.state()); });
        qunsetenv("KAVRI_STANDIN_SCRIPT");
    }
    ~ControllerFixture()
    {
        controller.stop();
        qunsetenv("KAVRI_STANDIN_SCRIPT");
    }

    // The engine started next follows `script`; `record` (when true) makes it write every message it
    // receives to recordPath().
    void useScript(QJsonObject script, bool record = false)
    {
        if (record)
            script.insert("record", recordPath());
        qputenv("KAVRI_STANDIN_SCRIPT", StandinScript::write(dir, script, nextScriptName()).toUtf8());
    }

    QString recordPath() const { return dir.filePath(QStringLiteral("record.jsonl")); }
    // The messages the engine has received so far, decoded.
    QList<QJsonObject> recorded() const
    {
        QList<QJsonObject> out;
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }
    QStringList recordedTypes() const
    {
        QStringList out;
        for (const QJsonObject& m : recorded())
            out.append(m.value("type").toString());
        return out;
    }

    bool startAndConnect()
    {
        controller.start();
        if (!QTest::qWaitFor([this] { return !controller.state().isStarting(); }, 10000))
            return false;
        if (!controller.state().isConnected())
            return false;
        // Wait for the handshake, so tests that need the open socket have it.
        bool sent = false;
        bool done = false;
        controller.send(SidecarOutbound::ping(), [&](bool ok) {
            sent = ok;
            done = true;
        });
        return QTest::qWaitFor([&] { return done; }, 10000) && sent;
    }

    Workspace addWorkspace(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        const WorkspaceResult result = workspaces.addWorkspace(QUrl::fromLocalFile(dir.filePath(name)));
        const Workspace added = result.workspace.value_or(Workspace{});
        // Its first tree comes from a worker: wait for it, so it is not taken for a later refresh.
        if (!QTest::qWaitFor([&] { return !workspaces.isLoadingTree(added.id); }, 30000))
            qWarning("the first tree of %s did not load", qPrintable(added.id));
        return added;
    }

    QTemporaryDir dir;
    ManualTimers timers; // the controller's, once a test hands them over
    AppSettings settings;
    SecretStore secrets;
    APIKeyStore keys;
    WorkspaceStore workspaces;
    SessionManager sessions;
    AppNavigationStore navigation;
    SidecarController controller;
    QList<SidecarState> states;

private:
    static SecretStore::Options secretOptions(const QTemporaryDir& dir)
    {
        SecretStore::Options options;
        options.fallbackFolder = dir.filePath(QStringLiteral("keys"));
        options.fileOnly = true;
        return options;
    }
    QString nextScriptName() { return QStringLiteral("script-%1.json").arg(++m_scripts); }
    int m_scripts = 0;
};

// Remembers what would have been shown to the user.
class RecordingNotifier final : public TurnNotifier
{
public:
    void post(const Notification& notification) override { posted.append(notification); }
    QList<Notification> posted;
};

inline QJsonObject action(const char* key, const QJsonValue& value)
{
    return QJsonObject{{QLatin1String(key), value}};
}
