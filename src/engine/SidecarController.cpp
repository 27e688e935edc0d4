/*
 * Supervises the engine process and carries chat traffic between it and the chat sessions. start()
 * finds the binary, reads the login shell's environment in the background and may hold the launch
 * until the API keys are read; launchEngine() then spawns the process, whose stdout port line
 * makes portReported() open the WebSocket with this launch's token. Every deferred callback
 * carries the launch id, and isCurrentLaunch() turns callbacks of a stopped or replaced launch
 * into no-ops. Stop, startup timeout and process exit share one teardown: socket, process,
 * configured sessions, pending skill requests and running turns. Outbound messages first configure
 * their session once per launch; inbound messages are routed to sessions by id, and turn start
 * times drive a desktop notice for long turns.
 */
#include "engine/SidecarController.h"

#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarInbound.h"
#include "engine/SidecarOutbound.h"
#include "engine/SidecarSocket.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
#include "platform/Identifiers.h"
#include "platform/Log.h"
#include "platform/LoginShellEnvironment.h"
#include "platform/LoginShellReader.h"
#include "platform/StandardPath.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <array>

namespace {

// The one stdout line the engine uses to report its port, e.g. "SIDECAR_PORT=53211"; any other
// line is only logged.
const QString kPortPrefix = QStringLiteral("SIDECAR_PORT=");
const QString kNotConnected = QStringLiteral("Engine is not connected.");

// Joins two ids with '|'. It keys both m_configuredSessions (workspace|session) and
// m_turnStartByKey (session|turn); takeTurnStart depends on the "sessionID|" prefix of the latter.
QString sessionKey(const QString& first, const QString& second)
{
    return first + QLatin1Char('|') + second;
}

// The text of a base-10 integer: an optional sign, then one or more ASCII digits, nothing else.
bool isDecimalInteger(const QString& text)
{
    // An optional leading sign is skipped first. "+80" passes, while "+", "" and " 80" fail,
    // because at least one character must follow the sign and every remaining character must be a
    // digit.
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

// m_notifier starts at the owned desktop notifier and the app-active predicate starts out false,
// so a long turn posts a notice until something else is injected.
SidecarController::SidecarController(SessionManager& sessionManager, APIKeyStore& apiKeys,
                                     WorkspaceStore& workspaceStore, AppNavigationStore& navigation,
                                     QObject* parent)
    : QObject(parent), m_sessionManager(sessionManager), m_apiKeys(apiKeys), m_workspaceStore(workspaceStore),
      m_navigation(navigation), m_startupTimeout(defaultStartupTimeoutMs), m_keysWait(defaultKeysWaitMs),
      m_clock(&Clock::system()), m_desktopNotifier(std::make_unique<DesktopNotifier>()),
      m_notifier(m_desktopNotifier.get()), m_isApplicationActive([] { return false; }),
      m_maxIncomingMessageBytes(SidecarSocket::defaultMaxIncomingMessageBytes)
{
    // The engine must not outlive the app.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SidecarController::stop);
    // Key store changes drive launches that are held for keys and restarts after a late key read.
    connect(&m_apiKeys, &APIKeyStore::keysLoadedChanged, this, &SidecarController::keysLoadedChanged);
    connect(&m_apiKeys, &APIKeyStore::keyReadFinished, this, &SidecarController::keyReadFinished);
    // Baseline for announceAwaitsKeys, which emits awaitsKeysChanged only when this value changes.
    m_announcedAwaitsKeys = awaitsKeys();
}

SidecarController::~SidecarController()
{
    // Tears down the process, the socket and the pending work on destruction as well.
    stop();
}

void SidecarController::setTurnNotifier(TurnNotifier* notifier)
{
    // Null restores the owned desktop notifier, so notifyTurnFinished always has a notifier to
    // post to.
    m_notifier = notifier ? notifier : m_desktopNotifier.get();
}

// ---- Process supervision ------------------------------------------------------------------------

void SidecarController::start()
{
    // Only a stopped or failed controller starts; a call while starting or connected does nothing.
    if (!m_state.isStopped() && !m_state.isFailed())
        return;
    // Each launch gets a new id and a new token. Callbacks capture the id, and the token is given
    // both to the engine's environment and to the WebSocket handshake.
    const QString launchID = Identifiers::newUuidText();
    m_activeLaunchID = launchID;
    m_launchToken = newLaunchToken();
    m_recentStderr.clear();
    // Drops a launch held for keys by an earlier start, so only this launch can be released.
    m_waitingLaunch.reset();
    setState(SidecarState::starting());
    // A locked keyring may hold the keys for a minute: the engine does not wait for them that long.
    if (!m_apiKeys.keysLoaded())
        m_keysWait.schedule([this] {
            // When the wait ends while the login shell is still being read, launchWaitingForKeys
            // finds nothing; the shell's finished handler then launches, because the wait is no
            // longer pending.
            Q_EMIT keyWaitChanged();
            launchWaitingForKeys();
        });

    // When no binary is found, the state fails before any shell or process exists.
    const std::optional<SidecarLaunch> launch = locateEngine();
    if (!launch) {
        m_activeLaunchID.reset();
        setState(SidecarState::failed(QStringLiteral("sidecar binary not located")));
        return;
    }

    // The login shell may take seconds (a slow profile): it runs while the window stays responsive,
    // and the engine starts once it is done, unless the launch was stopped or replaced meanwhile.
    const QString shell =
        !m_loginShellOverride.isEmpty() ? m_loginShellOverride : LoginShellEnvironment::userShell();
    // Parented to this controller and recorded, so that stop() can delete a shell that is still
    // running.
    auto* reader = new LoginShellReader(shell, m_loginShellTimeoutMs, this);
    m_loginShellReader = reader;
    connect(
        reader, &LoginShellReader::finished, this,
        [this, reader, launchID, executable = launch->executable](const QMap<QString, QString>& loginShell) {
            // Deferred deletion, because the reader is emitting this very signal.
            reader->deleteLater();
            // Cleared only if no later start has replaced the reader in the meantime.
            if (m_loginShellReader == reader)
                m_loginShellReader = nullptr;
            // A stopped or restarted launch, or a state that has left starting, discards the shell
            // result.
            if (!isCurrentLaunch(launchID) || !m_state.isStarting())
                return;
            // The engine's environment carries the provider keys: it starts once they are read, or
            // without them once the wait for them is over (a key read later restarts it).
            if (m_apiKeys.keysLoaded() || !m_keysWait.isPending()) {
                launchEngine(launchID, executable, loginShell);
                return;
            }
            // Held until keysLoadedChanged or the end of the key wait calls launchWaitingForKeys.
            m_waitingLaunch = WaitingLaunch{launchID, executable, loginShell};
        });
    reader->start();
}

void SidecarController::launchEngine(const QString& launchID, const QString& executable,
                                     const QMap<QString, QString>& loginShell)
{
    // Any launch ends the wait and the hold; keyWaitChanged goes out because awaitsKey's
    // held-launch case no longer applies.
    m_keysWait.cancel();
    m_waitingLaunch.reset();
    Q_EMIT keyWaitChanged();
    // Snapshot of the keys this engine received; restartIfKeysChanged compares later reads against
    // it.
    m_launchKeysLoaded = m_apiKeys.keysLoaded();
    m_launchKeys = m_apiKeys.engineEnvironment();
    const QProcessEnvironment environment = engineEnvironment(loginShell);
    auto* process = new SidecarProcess(this);
    process->setKillAfterMs(m_killAfterMs);
    // The exited handler carries the launch id, so an exit from a stale process is ignored by
    // processExited.
    connect(process, &SidecarProcess::exited, this,
            [this, launchID](int status, SidecarProcess::Termination termination) {
                processExited(launchID, status, termination);
            });
    QString error;
    if (!process->launch(executable, environment, &error)) {
        // A failed spawn never becomes m_process, so it is deleted directly, and no restart stays
        // due.
        delete process;
        m_activeLaunchID.reset();
        setState(SidecarState::failed(QStringLiteral("spawn failed: ") + error));
        setKeyRestartDue(false);
        return;
    }
    m_process = process;
    Q_EMIT processChanged();
    // The startup deadline counts only from a successful spawn, not from the time spent reading
    // the shell.
    scheduleStartupTimeout(launchID);
    SidecarSocket::prepareInBackground();

    connect(process, &SidecarProcess::standardOutputLine, this, [this, launchID](const QString& line) {
        kavriLog(QStringLiteral("[sidecar stdout] ") + loggableText(line));
        // Every port line calls portReported, but only the first one while starting takes effect,
        // because that call leaves the starting state.
        if (const std::optional<int> port = portFromLine(line))
            portReported(*port, launchID);
    });
    connect(process, &SidecarProcess::standardErrorLine, this, [this, launchID](const QString& line) {
        kavriLog(QStringLiteral("[sidecar stderr] ") + loggableText(line));
        // Only the current launch's stderr is kept; its suffix is appended to the failure messages
        // below.
        appendStderrLine(line, launchID);
    });
}

void SidecarController::stop()
{
    // Clearing the launch id first makes every pending callback of this launch a no-op, including
    // the shell handler, timers and configure replies.
    m_activeLaunchID.reset();
    m_launchToken.clear();
    delete m_loginShellReader; // kills a shell still running
    m_startupTimeout.cancel();
    m_keysWait.cancel();
    m_waitingLaunch.reset();
    // The socket is closed before the process is released, and turns are interrupted last, once
    // the state already reads stopped.
    closeWebSocket();
    releaseProcess();
    setState(SidecarState::stopped());
    m_recentStderr.clear();
    clearConfiguredSessions();
    failPendingSkillRequests();
    interruptRunningTurns();
}

std::optional<SidecarController::SidecarLaunch> SidecarController::locateEngine() const
{
    // Without an override, the binary is looked up relative to the application's directory.
    const QString path = !m_engineOverride.isEmpty() ? m_engineOverride
                                                     : QCoreApplication::applicationDirPath() +
                                                           QStringLiteral("/../libexec/kavri/kavri-sidecar");
    const QFileInfo info(path);
    // A missing path, a directory or a file without execute permission all count as not found.
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    // cleanPath folds the "/../" of the default path into a plain absolute path.
    return SidecarLaunch{QDir::cleanPath(info.absoluteFilePath()), {}};
}

QByteArray SidecarController::newLaunchToken()
{
    // Eight 32-bit words give 32 bytes from the system generator; toHex makes them 64 hex
    // characters.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words))).toHex();
}

std::optional<int> SidecarController::portFromLine(const QString& line)
{
    // "SIDECAR_PORT=0" and "SIDECAR_PORT=70000" fail the range check, "SIDECAR_PORT=-1" passes the
    // digit check but fails the range, and "SIDECAR_PORT=80x" fails the digit check.
    if (!line.startsWith(kPortPrefix))
        return std::nullopt;
    const QString rest = line.mid(kPortPrefix.size());
    if (!isDecimalInteger(rest))
        return std::nullopt;
    bool ok = false;
    // ok turns false on overflow, for example a twenty-digit value, and that line is rejected too.
    const qlonglong value = rest.toLongLong(&ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return int(value);
}

QString SidecarController::exitDescription(int status, SidecarProcess::Termination termination)
{
    // An exit code and a signal number read differently; any other termination falls through to a
    // plain "with status".
    switch (termination) {
    case SidecarProcess::Termination::exit:
        return QStringLiteral("with exit code ") + QString::number(status);
    case SidecarProcess::Termination::uncaughtSignal:
        return QStringLiteral("after signal ") + QString::number(status);
    }
    return QStringLiteral("with status ") + QString::number(status);
}

void SidecarController::setState(const SidecarState& state)
{
    // An unchanged state does not emit, so a second identical failure is silent.
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

QProcessEnvironment SidecarController::engineEnvironment(const QMap<QString, QString>& loginShell) const
{
    // Later inserts win: the login shell overrides the system environment, the keys override both,
    // and PORT and the token override everything.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = loginShell.begin(); it != loginShell.end(); ++it)
        environment.insert(it.key(), it.value());
    const QMap<QString, QString> keys = m_apiKeys.engineEnvironment();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        environment.insert(it.key(), it.value());
    // The engine picks a free port itself and reports it.
    environment.insert(QStringLiteral("PORT"), QStringLiteral("0"));
    environment.insert(QLatin1String(tokenVariable), QString::fromLatin1(m_launchToken));
    return environment;
}

void SidecarController::scheduleStartupTimeout(const QString& launchID)
{
    // The captured launch id makes a deadline of an older launch harmless if it fires.
    m_startupTimeout.schedule([this, launchID] { startupTimedOut(launchID); });
}

void SidecarController::startupTimedOut(const QString& launchID)
{
    // A port that has arrived already moves the state to connected, so a late deadline does
    // nothing.
    if (!isCurrentLaunch(launchID) || !m_state.isStarting())
        return;
    m_activeLaunchID.reset();
    m_startupTimeout.cancel();
    closeWebSocket();
    releaseProcess();
    clearConfiguredSessions();
    failPendingSkillRequests();
    setState(SidecarState::failed(QStringLiteral("sidecar did not report a port within 10 seconds") +
                                  m_recentStderr.suffix()));
    setKeyRestartDue(false);
    interruptRunningTurns();
}

void SidecarController::processExited(const QString& launchID, int status,
                                      SidecarProcess::Termination termination)
{
    // Exits of stale launches are dropped; a released process has also had its exited signal
    // disconnected.
    if (!isCurrentLaunch(launchID))
        return;
    // Decides the message: an exit with code 1 while starting reads "sidecar exited before
    // reporting port with exit code 1" plus the stderr suffix.
    const bool wasStarting = m_state.isStarting();
    m_activeLaunchID.reset();
    m_startupTimeout.cancel();
    closeWebSocket();
    // The process has already ended, so it is only deleted, not terminated as releaseProcess would
    // do.
    dropEndedProcess();
    clearConfiguredSessions();
    failPendingSkillRequests();
    setState(SidecarState::failed((wasStarting ? QStringLiteral("sidecar exited before reporting port ")
                                               : QStringLiteral("sidecar exited ")) +
                                  exitDescription(status, termination) + m_recentStderr.suffix()));
    setKeyRestartDue(false);
    interruptRunningTurns();
}

void SidecarController::portReported(int port, const QString& launchID)
{
    // Ignored unless this launch is still starting, which filters a repeated port line and stale
    // launches.
    if (!isCurrentLaunch(launchID) || !m_state.isStarting())
        return;
    m_startupTimeout.cancel();
    // The state and the WebSocket appear together, so an observer of either sees both.
    m_state = SidecarState::connected(port);
    connectWebSocket(port);
    Q_EMIT stateChanged();
    // connectWebSocket creates no socket for an invalid URL; webSocketChanged goes out only when
    // one was created.
    if (m_webSocket)
        Q_EMIT webSocketChanged();
    // This engine has what was read when it started; a key read while it started comes by one more
    // restart.
    setKeyRestartDue(false);
    restartIfKeysChanged();
}

void SidecarController::appendStderrLine(const QString& line, const QString& launchID)
{
    if (isCurrentLaunch(launchID))
        m_recentStderr.append(line);
}

bool SidecarController::isCurrentLaunch(const QString& launchID) const
{
    // An empty optional matches no id, so after a stop or failure every captured launch id is
    // stale.
    return m_activeLaunchID && *m_activeLaunchID == launchID;
}

void SidecarController::releaseProcess()
{
    if (!m_process)
        return;
    // Disconnected first, so the termination that release() causes never reaches processExited.
    disconnect(m_process, &SidecarProcess::exited, this, nullptr);
    m_process->release(); // SIGTERM, SIGKILL later if need be; reaped and deleted in the background
    m_process = nullptr;
    Q_EMIT processChanged();
}

void SidecarController::dropEndedProcess()
{
    if (!m_process)
        return;
    m_process->deleteLater();
    m_process = nullptr;
    Q_EMIT processChanged();
}

void SidecarController::closeWebSocket()
{
    if (!m_webSocket)
        return;
    // The member is nulled before the close, so anything running during the close sees no socket.
    SidecarSocket* socket = std::exchange(m_webSocket, nullptr);
    // Messages that arrive after this point are no longer dispatched.
    disconnect(socket, nullptr, this, nullptr);
    socket->closeAndDispose();
    Q_EMIT webSocketChanged();
}

void SidecarController::clearConfiguredSessions()
{
    // Emptying an empty set changes nothing, so nobody hears of it (a stop while stopped is silent).
    if (m_configuredSessions.isEmpty())
        return;
    m_configuredSessions.clear();
    Q_EMIT configuredSessionsChanged();
}

bool SidecarController::awaitsKeys() const
{
    // Keys are awaited while they are still unread, or while a restart for late keys is pending.
    return !m_apiKeys.keysLoaded() || m_keyRestartDue;
}

bool SidecarController::awaitsKey(const QString& storageKey) const
{
    // A launch is held for keys while starting, with the keys unread and the wait still running.
    const bool launchHeld = m_state.isStarting() && !m_apiKeys.keysLoaded() && m_keysWait.isPending();
    return m_apiKeys.isReading(storageKey) || launchHeld || m_keyRestartDue;
}

void SidecarController::launchWaitingForKeys()
{
    if (!m_waitingLaunch)
        return; // the login shell is still being read; its end launches
    // The hold is cleared before launching, so a second call finds nothing.
    const WaitingLaunch launch = *std::exchange(m_waitingLaunch, std::nullopt);
    if (isCurrentLaunch(launch.launchID) && m_state.isStarting())
        launchEngine(launch.launchID, launch.executable, launch.loginShell);
}

void SidecarController::keysLoadedChanged()
{
    // Keys becoming unloaded only changes what is announced.
    if (!m_apiKeys.keysLoaded()) {
        announceAwaitsKeys();
        return;
    }
    m_keysWait.cancel();
    // A held launch starts now with the keys; otherwise a running engine may have started without
    // them, so the keys are compared.
    if (m_waitingLaunch)
        launchWaitingForKeys();
    else
        restartIfKeysChanged();
    announceAwaitsKeys();
}

void SidecarController::keyReadFinished()
{
    // A key read late reaches a running engine without waiting for the other key's read.
    restartIfKeysChanged();
    // keyWaitChanged is emitted after each finished read, since awaitsKey depends on which keys
    // are still being read.
    Q_EMIT keyWaitChanged();
}

void SidecarController::restartIfKeysChanged()
{
    // Only an engine that started before the keys were loaded is considered, and only once, until
    // the restart is no longer due. The restart itself follows from the key store's scheduled
    // change notice; this only marks it due.
    if (m_process && !m_launchKeysLoaded && !m_keyRestartDue &&
        m_apiKeys.engineEnvironment() != m_launchKeys) {
        setKeyRestartDue(true);
        m_apiKeys.scheduleKeysChanged();
    }
}

void SidecarController::setKeyRestartDue(bool due)
{
    // Always announces, even when the value is unchanged.
    m_keyRestartDue = due;
    announceAwaitsKeys();
}

void SidecarController::announceAwaitsKeys()
{
    // keyWaitChanged goes out on every call; awaitsKeysChanged goes out only on a real change.
    Q_EMIT keyWaitChanged();
    const bool awaits = awaitsKeys();
    if (awaits == m_announcedAwaitsKeys)
        return;
    m_announcedAwaitsKeys = awaits;
    Q_EMIT awaitsKeysChanged();
}

void SidecarController::interruptRunningTurns()
{
    // Turns live in the engine that runs them: once it is gone, no event will ever end them. (A turn
    // can only run on the current engine: one sent without an open link ends at once.)
    QList<QPointer<ChatSession>> running;
    // Sessions are collected first and held by QPointer, so interruptTurn's effects do not run
    // during the walk of the manager's hash, and sessions deleted meanwhile are skipped.
    for (const QList<ChatSession*>& tabs : m_sessionManager.sessionsByWorkspace()) {
        for (ChatSession* session : tabs) {
            // Sessions in the ready state, or without a turn id, have nothing to interrupt.
            if (session->turnStatus() != ChatTurnStatus::ready && session->currentTurnID())
                running.append(session);
        }
    }
    for (const QPointer<ChatSession>& session : std::as_const(running)) {
        if (!session || !session->currentTurnID())
            continue;
        // An interrupted turn never posts the turn-finished notification.
        if (m_turnStartByKey.remove(sessionKey(session->sessionID(), *session->currentTurnID())) > 0)
            Q_EMIT turnStartByKeyChanged();
        session->interruptTurn();
    }
}

void SidecarController::failPendingSkillRequests()
{
    if (m_pendingSkillRequests.isEmpty())
        return;
    // The map is emptied and announced before any callback runs, so a callback that issues a new
    // request starts from an empty map. Each callback receives nullopt only while its context
    // object is alive.
    const QHash<QString, PendingSkillRequest> pending = std::exchange(m_pendingSkillRequests, {});
    Q_EMIT pendingSkillRequestsChanged();
    for (const PendingSkillRequest& request : pending) {
        if (request.context && request.callback)
            request.callback(std::nullopt);
    }
}

// ---- Connection and dispatch --------------------------------------------------------------------

void SidecarController::connectWebSocket(int port)
{
    // The engine is reached only on loopback, at the port it reported.
    const QUrl url(QStringLiteral("ws://127.0.0.1:") + QString::number(port));
    if (!url.isValid())
        return;
    m_webSocket = new SidecarSocket(this);
    // The incoming size limit is applied to every new socket.
    m_webSocket->setMaxIncomingMessageBytes(m_maxIncomingMessageBytes);
    connect(m_webSocket, &SidecarSocket::messageReceived, this, &SidecarController::dispatch);
    // The launch token given in the engine's environment authenticates this connection.
    m_webSocket->open(url, m_launchToken);
}

void SidecarController::send(const SidecarOutbound& message, SendDone done)
{
    // Without a socket, done(false) is called before send returns.
    if (!m_webSocket) {
        if (done)
            done(false);
        return;
    }
    QString error;
    // An encoding failure is logged and reported as not sent, without touching the socket.
    const std::optional<QByteArray> encoded = message.encode(&error);
    if (!encoded) {
        kavriLog(QStringLiteral("[sidecar] send error: ") + error);
        if (done)
            done(false);
        return;
    }
    m_webSocket->sendText(QString::fromUtf8(*encoded),
                          [done = std::move(done)](bool sent, const QString& why) {
                              if (!sent)
                                  kavriLog(QStringLiteral("[sidecar] send error: ") + why);
                              if (done)
                                  done(sent);
                          });
}

void SidecarController::sendUserMessage(ChatSession& session, const QString& text, const QString& modelID,
                                        const std::optional<KavriHostedRequest>& hosted)
{
    // The id that beginTurn returns is the one used for the start key and for the message.
    const QString turnID = session.beginTurn(text, Identifiers::newUuidText());
    const QString startKey = sessionKey(session.sessionID(), turnID);
    // The start time is recorded before sending. It is removed again on a send failure, a cancel,
    // an error or completion; completion uses it for the notice.
    m_turnStartByKey.insert(startKey, m_clock->nowMs());
    Q_EMIT turnStartByKeyChanged();

    // The session may close before the callbacks run; guard detects this.
    QPointer<ChatSession> guard(&session);
    const SidecarOutbound userMessage = SidecarOutbound::userMessage(
        session.workspace().id, session.sessionID(), turnID, text, modelID, hosted);
    // The message follows the configure step even when the configure failed; with no socket both
    // fail, and the turn gets the not-connected error.
    ensureConfigured(session, [this, guard, userMessage, startKey, turnID] {
        send(userMessage, [this, guard, startKey, turnID](bool sent) {
            if (sent)
                return;
            if (m_turnStartByKey.remove(startKey) > 0)
                Q_EMIT turnStartByKeyChanged();
            if (guard)
                guard->appendError(kNotConnected, turnID);
        });
    });
}

void SidecarController::ensureConfigured(ChatSession& session, std::function<void()> then)
{
    const Workspace workspace = session.workspace();
    // Configuration is tracked per workspace and session pair, and cleared on every teardown.
    const QString key = sessionKey(workspace.id, session.sessionID());
    if (m_configuredSessions.contains(key)) {
        then();
        return;
    }
    // Only a "configure" that went out counts: a session whose configure failed (no WebSocket yet)
    // must still be configured before its next message on this launch.
    const QString launchID = m_activeLaunchID.value_or(QString());
    send(SidecarOutbound::configure(workspace.id, session.sessionID(), StandardPath::ofUrl(workspace.url)),
         [this, key, launchID, then = std::move(then)](bool sent) {
             if (sent && isCurrentLaunch(launchID)) {
                 m_configuredSessions.insert(key);
                 Q_EMIT configuredSessionsChanged();
             }
             // then() runs whether or not the configure went out.
             then();
         });
}

void SidecarController::cancelTurn(ChatSession& session)
{
    // beginCancel returns nullopt when there is no turn to cancel.
    const std::optional<QString> turnID = session.beginCancel();
    if (!turnID)
        return;
    // A cancelled turn never posts the turn-finished notification.
    if (m_turnStartByKey.remove(sessionKey(session.sessionID(), *turnID)) > 0)
        Q_EMIT turnStartByKeyChanged();
    QPointer<ChatSession> guard(&session);
    const QString id = *turnID;
    // Copied out, so the send callback and the fallback never touch the controller.
    const int fallbackMs = m_cancelFallbackMs;
    ManualTimers* timers = m_manualTimers;
    send(SidecarOutbound::cancelTurn(session.sessionID(), id), [guard, id, fallbackMs, timers](bool sent) {
        if (!guard)
            return;
        if (!sent) {
            // A cancel that could not be sent ends the turn locally at once.
            guard->finishTurn(id);
            return;
        }
        // Holds only the session: the fallback dies with it.
        if (timers) {
            // An injected ManualTimers runs the fallback instead of a Qt timer.
            timers->start(fallbackMs, [guard, id] { finishCancelledTurnIfStuck(guard.data(), id); });
            return;
        }
        // The session is the timer's context, so the fallback is dropped if the session is deleted
        // first.
        QTimer::singleShot(fallbackMs, guard.data(),
                           [guard, id] { finishCancelledTurnIfStuck(guard.data(), id); });
    });
}

void SidecarController::finishCancelledTurnIfStuck(ChatSession* session, const QString& turnID)
{
    // Does nothing once the engine's cancelled event has ended the turn or another turn has begun.
    if (session && session->currentTurnID() == turnID && session->turnStatus() == ChatTurnStatus::cancelling)
        session->finishTurn(turnID);
}

void SidecarController::listSkills(const QString& cwd, QObject* context, SkillsCallback callback)
{
    // Without a socket the callback gets nullopt before listSkills returns.
    if (!m_webSocket) {
        if (callback)
            callback(std::nullopt);
        return;
    }
    const QString requestID = Identifiers::newUuidText();
    // The context is held weakly; the callback runs only while that object is alive.
    m_pendingSkillRequests.insert(requestID, {QPointer<QObject>(context), std::move(callback)});
    Q_EMIT pendingSkillRequestsChanged();
    // The send waits for a later event-loop pass; a teardown before then answers the request, and
    // the check below drops the stale send.
    QTimer::singleShot(0, this, [this, requestID, cwd] {
        if (!m_pendingSkillRequests.contains(requestID))
            return; // already answered (the link went down)
        // A request that cannot even be sent is answered at once rather than left waiting for an
        // answer that will never come.
        send(SidecarOutbound::listSkills(requestID, cwd), [this, requestID](bool sent) {
            if (!sent)
                answerSkillRequest(requestID, std::nullopt);
        });
    });
}

void SidecarController::answerSkillRequest(const QString& requestID,
                                           const std::optional<QList<SkillSummary>>& skills)
{
    const auto it = m_pendingSkillRequests.constFind(requestID);
    if (it == m_pendingSkillRequests.constEnd())
        return;
    const PendingSkillRequest request = *it;
    // Erased and announced before the callback, so the callback sees the request as answered.
    m_pendingSkillRequests.erase(it);
    Q_EMIT pendingSkillRequestsChanged();
    if (request.context && request.callback)
        request.callback(skills);
}

namespace {

// One handler per message type, chosen at compile time: a message type added to the inbound variant
// and not handled here does not compile.
template <typename... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// The deduction guide lets Overloaded{...} be built from lambdas without naming their types.
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

void SidecarController::dispatch(const SidecarInbound& message)
{
    using In = SidecarInbound;
    // A session is looked up across all workspaces; a message for a session that is not open only
    // skips the session update.
    auto sessionFor = [this](const QString& sessionID) { return m_sessionManager.sessionWithID(sessionID); };

    std::visit(
        Overloaded{
            [&](const In::AssistantStart& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->beginStreaming(m.turnID);
            },
            [&](const In::AssistantDelta& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->appendAssistantDelta(m.text, m.turnID);
            },
            [&](const In::AssistantDone& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->finishTurn(m.turnID);
                // The notice is considered even when the session's tab has closed.
                notifyTurnFinished(m.workspaceID, m.sessionID, m.turnID);
            },
            [&](const In::AssistantCancelled& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->finishTurn(m.turnID);
                // A cancelled turn drops its start time without any notice.
                takeTurnStart(m.sessionID, m.turnID);
            },
            [&](const In::ToolCall& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->applyToolCall(m.toolCallID, m.tool, m.input, m.state, m.riskReason, m.turnID);
            },
            [&](const In::ToolProgress& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->applyToolProgress(m.toolCallID, m.tool, m.text, m.state, m.turnID);
            },
            [&](const In::ToolResult& m) {
                if (ChatSession* session = sessionFor(m.sessionID))
                    session->applyToolResult(m.toolCallID, m.tool, m.output, m.state, m.errorText, m.turnID);
                // A tool that touched files refreshes its workspace, if that workspace still
                // exists.
                if (m.affectsFilesystem) {
                    if (const std::optional<Workspace> workspace =
                            m_workspaceStore.workspaceWithID(m.workspaceID))
                        m_workspaceStore.scheduleRefresh(*workspace);
                }
            },
            [&](const In::OpenPreview& m) { openPreview(m.workspaceID, m.sessionID, m.turnID, m.path); },
            [&](const In::SkillsList& m) { answerSkillRequest(m.requestID, m.skills); },
            [&](const In::Error& m) {
                // An error naming an open session ends up in that session and drops the turn's
                // start time; any other error is only logged.
                ChatSession* session = m.sessionID ? sessionFor(*m.sessionID) : nullptr;
                if (session) {
                    session->appendError(m.message, m.turnID);
                    takeTurnStart(*m.sessionID, m.turnID);
                } else {
                    kavriLog(QStringLiteral("[sidecar] error: ") + loggableText(m.message));
                }
            },
            // These change nothing.
            [](const In::Ready&) {},
            [](const In::Echo&) {},
            [](const In::Configured&) {},
            [](const In::Pong&) {},
        },
        message.payload());
}

std::optional<qint64> SidecarController::takeTurnStart(const QString& sessionID,
                                                       const std::optional<QString>& turnID)
{
    // With a turn id the exact key is taken, e.g. "s1|t7". Without one, the first key with the
    // "s1|" prefix is taken; with several turns of a session, hash order decides which one.
    QString key;
    if (turnID) {
        key = sessionKey(sessionID, *turnID);
        if (!m_turnStartByKey.contains(key))
            return std::nullopt;
    } else {
        const QString prefix = sessionID + QLatin1Char('|');
        for (auto it = m_turnStartByKey.constBegin(); it != m_turnStartByKey.constEnd(); ++it) {
            if (it.key().startsWith(prefix)) {
                key = it.key();
                break;
            }
        }
        if (key.isEmpty())
            return std::nullopt;
    }
    // Only a removed entry emits turnStartByKeyChanged; a miss above returns without emitting.
    const qint64 start = m_turnStartByKey.take(key);
    Q_EMIT turnStartByKeyChanged();
    return start;
}

void SidecarController::notifyTurnFinished(const QString& workspaceID, const QString& sessionID,
                                           const std::optional<QString>& turnID)
{
    const std::optional<qint64> start = takeTurnStart(sessionID, turnID);
    if (!start)
        return;
    // 125400 ms elapsed gives 125.4 seconds, shown as "125s" after truncation.
    const double seconds = double(m_clock->nowMs() - *start) / 1000.0;
    // Short turns, and turns that finish while the app is active, post nothing.
    if (seconds < notifyAfterSeconds || m_isApplicationActive())
        return;
    const QString wholeSeconds = QString::number(qint64(seconds));
    const std::optional<Workspace> workspace = m_workspaceStore.workspaceWithID(workspaceID);
    // The workspace name prefixes the text when the workspace is still known.
    const QString body = workspace
                             ? workspace->name + QStringLiteral(": chat turn finished (") + wholeSeconds +
                                   QStringLiteral("s).")
                             : QStringLiteral("Chat turn finished (") + wholeSeconds + QStringLiteral("s).");
    m_notifier->post({Identifiers::newUuidText(), QStringLiteral("Kavri"), body});
}

void SidecarController::openPreview(const QString& workspaceID, const QString& sessionID,
                                    const std::optional<QString>& turnID, const QString& path)
{
    // A request tied to a turn the open session is no longer running is dropped silently; a
    // session that is not open does not stop the checks.
    if (ChatSession* session = m_sessionManager.sessionWithID(sessionID)) {
        if (turnID && session->currentTurnID() != turnID)
            return; // a request of an ended or other turn
    }
    // Refusals are reported only when the session is open; otherwise they are silent.
    auto refuse = [&](const QString& error) {
        if (ChatSession* session = m_sessionManager.sessionWithID(sessionID))
            session->appendError(error, turnID);
    };
    const std::optional<Workspace> workspace = m_workspaceStore.workspaceWithID(workspaceID);
    if (!workspace) {
        refuse(QStringLiteral("Cannot open preview: workspace is no longer available."));
        return;
    }
    const QString outside = QStringLiteral("Cannot open preview: path is outside the workspace.");
    const QString root = StandardPath::ofUrl(workspace->url);
    // The engine works in the workspace ("configure" names it), so a relative path counts from its root,
    // never from wherever the app was started.
    const QString target = StandardPath::standardized(QDir(root).absoluteFilePath(path));
    if (!StandardPath::isSameOrInside(target, root)) {
        refuse(outside);
        return;
    }
    const QFileInfo targetInfo(target);
    // The canonical paths below are empty for a missing target, so existence is checked first for
    // a clearer error.
    if (!targetInfo.exists()) {
        refuse(QStringLiteral("Cannot open preview: file or folder does not exist."));
        return;
    }
    // The engine names the path, so a link inside the workspace must not lead the preview out of it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalTarget = targetInfo.canonicalFilePath();
    // An empty canonical path counts as outside, so any resolution failure refuses the preview.
    if (canonicalRoot.isEmpty() || canonicalTarget.isEmpty() ||
        !StandardPath::isSameOrInside(canonicalTarget, canonicalRoot)) {
        refuse(outside);
        return;
    }
    // The preview gets the standardized path inside the workspace, not the canonical one.
    m_navigation.showInPreview(workspaceID, QUrl::fromLocalFile(target));
}
