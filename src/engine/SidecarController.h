#pragma once

#include "engine/KavriHostedRequest.h"
#include "engine/SidecarProcess.h"
#include "engine/SidecarState.h"
#include "engine/SidecarStderrRing.h"
#include "engine/SkillSummary.h"
#include "platform/DelayedJob.h"
#include "platform/LoginShellReader.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class APIKeyStore;
class AppNavigationStore;
class ChatSession;
class Clock;
class SessionManager;
class SidecarInbound;
class SidecarOutbound;
class SidecarSocket;
class TurnNotifier;
class WorkspaceStore;

// The app's one link to its engine: it launches the engine process, reads the port from its start-up
// line, opens the WebSocket to it, sends the chat's messages and applies what the engine sends back to
// the chat sessions, the workspace trees, the navigation and waiting skills requests.
//
// Every launch has an identity, and every callback of a launch (port line, standard-error line, exit,
// start-up time-out) checks it, so an old launch can never touch a newer one. The engine is never
// restarted by itself: a failed state stays until someone calls start(). Nothing here blocks the UI
// thread: the login shell is read in the background (and bounded), a stopped engine is reaped in the
// background.
// Never logs the engine's environment, a key, an access token or what the user wrote.
class SidecarController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidecarController)
    Q_PROPERTY(SidecarState state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool hasProcess READ hasProcess NOTIFY processChanged)
    Q_PROPERTY(bool hasWebSocket READ hasWebSocket NOTIFY webSocketChanged)

public:
    static constexpr int defaultStartupTimeoutMs = 10000;
    static constexpr int defaultCancelFallbackMs = 3000;
    static constexpr int defaultLoginShellTimeoutMs = 5000;
    // How long a launch waits for the provider keys (a locked keyring may hold them for a minute).
    static constexpr int defaultKeysWaitMs = 2000;
    static constexpr double notifyAfterSeconds = 20.0;
    // The engine's environment variable that holds the launch's token; the WebSocket handshake carries
    // it as "Authorization: Bearer <token>", so only this app can speak to the engine it launched.
    static constexpr const char* tokenVariable = "KAVRI_SIDECAR_TOKEN";

    // The engine executable to run; arguments are always empty.
    struct SidecarLaunch
    {
        QString executable;
        QStringList arguments;
    };

    // Told once: the engine's skills, or nothing when the link went down first.
    using SkillsCallback = std::function<void(const std::optional<QList<SkillSummary>>& skills)>;
    // Told once whether a message was handed to the WebSocket.
    using SendDone = std::function<void(bool sent)>;

    SidecarController(SessionManager& sessionManager, APIKeyStore& apiKeys, WorkspaceStore& workspaceStore,
                      AppNavigationStore& navigation, QObject* parent = nullptr);
    ~SidecarController() override;

    const SidecarState& state() const { return m_state; }
    // A message sent now would reach an engine without the provider keys: they are still being read,
    // or they were read after this engine started and its restart with them has not connected yet.
    bool awaitsKeys() const;
    // A message that needs the key under `storageKey` ("api.anthropic") would reach an engine without
    // it: that key is still being read, the engine's start is held for the keys (a wait of at most
    // `defaultKeysWaitMs`), or it restarts with keys read late. The other key's read is not waited for.
    bool awaitsKey(const QString& storageKey) const;
    bool hasProcess() const { return m_process != nullptr; }
    bool hasWebSocket() const { return m_webSocket != nullptr; }
    // Keys "<workspace id>|<session id>" of the sessions configured during this launch.
    const QSet<QString>& configuredSessions() const { return m_configuredSessions; }
    // Start times (Clock milliseconds) of running turns under "<session id>|<turn id>".
    const QHash<QString, qint64>& turnStartByKey() const { return m_turnStartByKey; }
    int pendingSkillRequestCount() const { return int(m_pendingSkillRequests.size()); }
    const QStringList& recentStderrLines() const { return m_recentStderr.lines(); }

    // Launches the engine when stopped or failed; does nothing while starting or connected.
    void start();
    // Tears the link down and sets stopped; safe in every state, never waits for the process.
    void stop();

    // Hands one message to the WebSocket; `done` learns whether it went out (false without a
    // WebSocket). A message sent while the WebSocket's handshake runs goes out once it is open.
    void send(const SidecarOutbound& message, SendDone done = {});
    // Starts a turn in `session` and sends it, configuring the session first on this launch.
    void sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                         const std::optional<KavriHostedRequest>& hosted = std::nullopt);
    // Asks the engine to stop the session's turn; ends it locally if the engine does not within the
    // fallback time, or at once when the request cannot be sent.
    void cancelTurn(ChatSession& session);
    // Asks the engine for the skills of a workspace folder. `callback` is not called once `context`
    // is gone. Without a WebSocket the answer is nothing, at once.
    void listSkills(const QString& cwd, QObject* context, SkillsCallback callback);

    // 32 bytes from the system's random source, as 64 lower-case hexadecimal digits.
    static QByteArray newLaunchToken();

    // Where the engine is looked for: "../libexec/kavri/kavri-sidecar" beside the app's executable,
    // unless tests pointed elsewhere. Only an executable file counts.
    std::optional<SidecarLaunch> locateEngine() const;

    // The port of a start-up line "SIDECAR_PORT=<n>": n in base 10 with an optional sign and nothing
    // else, and within 1-65535 (anything else would leave us connected to nothing).
    static std::optional<int> portFromLine(const QString& line);
    static QString exitDescription(int status, SidecarProcess::Termination termination);

    // Seams for the window and for tests.
    void setApplicationActiveCheck(std::function<bool()> isActive)
    {
        m_isApplicationActive = std::move(isActive);
    }
    void setTurnNotifier(TurnNotifier* notifier); // not owned; nullptr restores the desktop notifier
    void setClock(const Clock& clock) { m_clock = &clock; }
    void setEngineExecutable(const QString& path) { m_engineOverride = path; }
    void setLoginShell(const QString& shell) { m_loginShellOverride = shell; }
    void setLoginShellTimeoutMs(int ms) { m_loginShellTimeoutMs = ms; }
    void setStartupTimeoutMs(int ms) { m_startupTimeout.setDelayMs(ms); }
    // The start-up time-out, the wait for the keys and the cancel fallbacks started later wait for
    // `timers` instead.
    void setTimers(ManualTimers* timers)
    {
        m_manualTimers = timers;
        m_startupTimeout.setTimers(timers);
        m_keysWait.setTimers(timers);
    }
    void setCancelFallbackMs(int ms) { m_cancelFallbackMs = ms; }
    void setKillAfterMs(int ms) { m_killAfterMs = ms; }
    void setMaxIncomingMessageBytes(qint64 bytes) { m_maxIncomingMessageBytes = bytes; }

Q_SIGNALS:
    void stateChanged();
    void processChanged();
    void webSocketChanged();
    void configuredSessionsChanged();
    void turnStartByKeyChanged();
    void pendingSkillRequestsChanged();
    void awaitsKeysChanged();
    // What awaitsKey() answers may have changed.
    void keyWaitChanged();

private:
    struct PendingSkillRequest
    {
        QPointer<QObject> context;
        SkillsCallback callback;
    };

    // Process side.
    void setState(const SidecarState& state);
    void launchEngine(const QString& launchID, const QString& executable,
                      const QMap<QString, QString>& loginShell);
    QProcessEnvironment engineEnvironment(const QMap<QString, QString>& loginShell) const;
    void scheduleStartupTimeout(const QString& launchID);
    void startupTimedOut(const QString& launchID);
    void processExited(const QString& launchID, int status, SidecarProcess::Termination termination);
    void portReported(int port, const QString& launchID);
    void appendStderrLine(const QString& line, const QString& launchID);
    bool isCurrentLaunch(const QString& launchID) const;
    void releaseProcess();
    void dropEndedProcess();
    void closeWebSocket();
    void clearConfiguredSessions();
    void failPendingSkillRequests();
    void interruptRunningTurns();
    void keysLoadedChanged();
    void keyReadFinished();
    // The engine runs without a key read since it started: the restart that follows an edit of the
    // keys brings it, once.
    void restartIfKeysChanged();
    void launchWaitingForKeys();
    void setKeyRestartDue(bool due);
    void announceAwaitsKeys();

    // Connection side.
    void connectWebSocket(int port);
    void dispatch(const SidecarInbound& message);
    void ensureConfigured(ChatSession& session, std::function<void()> then);
    static void finishCancelledTurnIfStuck(ChatSession* session, const QString& turnID);
    void notifyTurnFinished(const QString& workspaceID, const QString& sessionID,
                            const std::optional<QString>& turnID);
    void openPreview(const QString& workspaceID, const QString& sessionID,
                     const std::optional<QString>& turnID, const QString& path);
    std::optional<qint64> takeTurnStart(const QString& sessionID, const std::optional<QString>& turnID);
    void answerSkillRequest(const QString& requestID, const std::optional<QList<SkillSummary>>& skills);

    SessionManager& m_sessionManager;
    APIKeyStore& m_apiKeys;
    WorkspaceStore& m_workspaceStore;
    AppNavigationStore& m_navigation;

    SidecarState m_state;
    QPointer<LoginShellReader> m_loginShellReader;
    SidecarProcess* m_process = nullptr;
    SidecarSocket* m_webSocket = nullptr;
    std::optional<QString> m_activeLaunchID;
    QByteArray m_launchToken; // of the current launch; never logged
    DelayedJob m_startupTimeout;
    // A launch whose login shell is read waits here for the keys until they are read or the wait ends.
    struct WaitingLaunch
    {
        QString launchID;
        QString executable;
        QMap<QString, QString> loginShell;
    };
    DelayedJob m_keysWait;
    std::optional<WaitingLaunch> m_waitingLaunch;
    // Whether the current engine was launched with the keys as read, and its key variables.
    bool m_launchKeysLoaded = true;
    QMap<QString, QString> m_launchKeys;
    // Keys read later differ from the engine's: a restart with them is on its way.
    bool m_keyRestartDue = false;
    bool m_announcedAwaitsKeys = false;
    SidecarStderrRing m_recentStderr;
    QSet<QString> m_configuredSessions;
    QHash<QString, qint64> m_turnStartByKey;
    QHash<QString, PendingSkillRequest> m_pendingSkillRequests;

    const Clock* m_clock;
    std::unique_ptr<TurnNotifier> m_desktopNotifier;
    TurnNotifier* m_notifier;
    std::function<bool()> m_isApplicationActive;
    QString m_engineOverride;
    QString m_loginShellOverride;
    int m_loginShellTimeoutMs = defaultLoginShellTimeoutMs;
    int m_cancelFallbackMs = defaultCancelFallbackMs;
    ManualTimers* m_manualTimers = nullptr;
    int m_killAfterMs = SidecarProcess::defaultKillAfterMs;
    qint64 m_maxIncomingMessageBytes;
};
