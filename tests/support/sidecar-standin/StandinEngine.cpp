/*
 * Runs the protocol side of the fixture: the HandshakeGate admits authorized TCP connections into
 * the QWebSocketServer, and each new WebSocket then goes to StandinDemo or to the action lists of
 * the JSON script. runActions walks a list and, when an action pauses, resumes itself later from
 * the next index through a timer or a file watcher, so the event loop keeps serving sockets
 * meanwhile. substitute fills placeholders from the triggering message and from m_lastSeen, which
 * every received text message updates. SIGTERM reaches the event loop through a pipe that the
 * signal handler writes to.
 */
#include "StandinEngine.h"

#include "HandshakeGate.h"
#include "StandinDemo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// A self-pipe: the handler writes one byte to end [1], a QSocketNotifier on end [0] wakes the
// event loop, and onSigterm does the work outside signal context, where little beyond write may be
// called.
int g_sigtermPipe[2] = {-1, -1};

void onSigtermSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_sigtermPipe[1], &byte, 1);
}

// Flushed at once so a parent process reading the pipe sees each line, SIDECAR_PORT= above all,
// without waiting for a full buffer or for the process to exit.
void writeLine(FILE* stream, const QString& text, bool lineFeed)
{
    QByteArray bytes = text.toUtf8();
    if (lineFeed)
        bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// m_server is declared before m_gate, so it already exists when the gate is built around it; the
// token is read straight from the environment.
StandinEngine::StandinEngine(const QJsonObject& script, QObject* parent)
    : QObject(parent), m_script(script),
      m_server(new QWebSocketServer(QStringLiteral("kavri-sidecar"), QWebSocketServer::NonSecureMode, this)),
      m_gate(new HandshakeGate(qgetenv("KAVRI_SIDECAR_TOKEN"), m_server, this))
{
    // An empty script selects demo mode; main adds a "startup" entry to a script file that is an
    // empty object, so that such a file stays in script mode.
    if (m_script.isEmpty())
        m_demo = new StandinDemo(this);
    m_ignoreSigterm = m_script.value("ignoreSigterm").toBool();
    connect(m_server, &QWebSocketServer::newConnection, this, &StandinEngine::onNewConnection);
}

StandinEngine::~StandinEngine() = default;

bool StandinEngine::start()
{
    // Installed only when the script asks for SIGTERM handling; otherwise SIGTERM keeps its
    // default action and ends the process.
    if (m_ignoreSigterm || m_script.contains("onSigterm"))
        installSigtermHandler();
    // An unset or non-numeric PORT reads as 0, which lets the gate take any free port.
    const quint16 port = quint16(qEnvironmentVariableIntValue("PORT"));
    if (!m_gate->listen(port)) {
        writeLine(stderr, QStringLiteral("kavri-sidecar (stand-in): cannot listen: ") + m_gate->errorString(),
                  true);
        return false;
    }
    // Without a "startup" key the port line is still printed, while "startup": [] never prints
    // one.
    const QJsonArray startup = m_script.contains("startup") ? m_script.value("startup").toArray()
                                                            : QJsonArray{QJsonObject{{"port", true}}};
    runActions(startup, nullptr, {});
    return true;
}

void StandinEngine::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // Parented to the engine so any sockets still open are destroyed with it; the disconnected
        // connection below deletes them sooner.
        socket->setParent(this);
        m_lastSocket = socket;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onTextMessage(socket, text); });
        // Binary frames are recorded as UTF-8 text and, in script mode, run the "binary" actions
        // with an empty trigger.
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& data) {
            record(QString::fromUtf8(data));
            if (!m_demo)
                runActions(m_script.value("on").toObject().value("binary").toArray(), socket, {});
        });
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (m_demo)
            m_demo->greet(socket);
        else
            runActions(m_script.value("onConnect").toArray(), socket, {});
    }
}

void StandinEngine::onTextMessage(QWebSocket* socket, const QString& text)
{
    m_lastSocket = socket;
    record(text);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject message = doc.object();
    // Done before dispatch, so placeholders in this message's own actions already see its values;
    // only string values are kept, and a non-object leaves m_lastSeen unchanged.
    for (auto it = message.begin(); it != message.end(); ++it) {
        if (it.value().isString())
            m_lastSeen.insert(it.key(), it.value().toString());
    }
    if (m_demo) {
        if (!doc.isObject())
            m_demo->handle(socket, {{"type", "malformed"}});
        else
            m_demo->handle(socket, message);
        return;
    }
    // A type with no entry under "on" yields an empty array, so the message gets no answer.
    const QString type = doc.isObject() ? message.value("type").toString() : QStringLiteral("malformed");
    runActions(m_script.value("on").toObject().value(type).toArray(), socket, message);
}

void StandinEngine::onSigterm()
{
    char byte = 0;
    // Drains the handler's byte so the notifier does not fire again for the same signal.
    [[maybe_unused]] const auto got = ::read(g_sigtermPipe[0], &byte, 1);
    if (m_ignoreSigterm)
        return;
    // An empty "onSigterm" list leaves the process running.
    runActions(m_script.value("onSigterm").toArray(), nullptr, {});
}

void StandinEngine::runActions(const QJsonArray& actions, QPointer<QWebSocket> socket,
                               const QJsonObject& trigger, int from)
{
    // Returns as soon as an action pauses or stops; a paused run later resumes from i + 1 with
    // copies of actions and trigger. The socket is held as a QPointer, so a connection closed
    // during the pause reads as null and runAction falls back to the last socket.
    for (int i = from; i < actions.size(); ++i) {
        const QJsonObject action = actions.at(i).toObject();
        if (action.contains("waitForFile")) {
            // If the file already exists, the rest of the list runs inside this call, before the
            // return below.
            whenFileExists(action.value("waitForFile").toString(), [this, actions, socket, trigger, i] {
                runActions(actions, socket, trigger, i + 1);
            });
            return;
        }
        const int pause = runAction(action, socket.data(), trigger);
        if (pause < 0)
            return;
        if (pause > 0) {
            QTimer::singleShot(pause, this, [this, actions, socket, trigger, i] {
                runActions(actions, socket, trigger, i + 1);
            });
            return;
        }
    }
}

// Watches the file's parent directory, because a file that does not exist yet cannot itself be
// watched; each change there re-runs check.
void StandinEngine::whenFileExists(const QString& path, const std::function<void()>& resume)
{
    // Watched before looking, so a file made in between is not missed.
    auto* watcher = new QFileSystemWatcher(QStringList{QFileInfo(path).absolutePath()}, this);
    // Blocking the watcher's signals and testing signalsBlocked together make resume run at most
    // once for this watcher.
    auto check = [watcher, path, resume] {
        if (!QFileInfo::exists(path) || watcher->signalsBlocked())
            return;
        watcher->blockSignals(true);
        watcher->deleteLater();
        resume();
    };
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, check);
    check();
}

int StandinEngine::runAction(const QJsonObject& action, QWebSocket* socket, const QJsonObject& trigger)
{
    // Actions from startup or SIGTERM carry no socket and use the most recent one, which may also
    // be null, in which case the socket actions do nothing.
    if (!socket)
        socket = m_lastSocket.data();
    // Keys are tested in this order and only the first one found runs, so an object with two keys
    // acts on just one of them.
    if (action.contains("stdout")) {
        writeLine(stdout, substitute(action.value("stdout").toString(), trigger), true);
    } else if (action.contains("stdoutRaw")) {
        writeLine(stdout, substitute(action.value("stdoutRaw").toString(), trigger), false);
    } else if (action.contains("stderr")) {
        writeLine(stderr, substitute(action.value("stderr").toString(), trigger), true);
    } else if (action.contains("port")) {
        writeLine(stdout, QStringLiteral("SIDECAR_PORT=%1").arg(m_gate->port()), true);
    } else if (action.contains("sleepMs")) {
        // At least 1 ms, because 0 would mean carry straight on: even "sleepMs": 0 yields to the
        // event loop once.
        return qMax(1, action.value("sleepMs").toInt());
    } else if (action.contains("exit")) {
        // _exit skips Qt and C++ cleanup, so buffered output is flushed by hand first.
        std::fflush(nullptr);
        ::_exit(action.value("exit").toInt());
    } else if (action.contains("signal")) {
        std::fflush(nullptr);
        const int sig = action.value("signal").toInt();
        // Restores the default action so a SIGTERM handler installed above does not catch the
        // signal; the -1 stops the list if raising the signal does not end the process.
        std::signal(sig, SIG_DFL);
        ::raise(sig);
        return -1;
    } else if (action.contains("send")) {
        // substituteValue fills placeholders at every depth of the object before it is serialized.
        if (socket)
            socket->sendTextMessage(compact(substituteValue(action.value("send"), trigger).toObject()));
    } else if (action.contains("sendRaw")) {
        if (socket)
            socket->sendTextMessage(substitute(action.value("sendRaw").toString(), trigger));
    } else if (action.contains("sendBinary")) {
        if (socket)
            socket->sendBinaryMessage(substitute(action.value("sendBinary").toString(), trigger).toUtf8());
    } else if (action.contains("sendBinaryHex")) {
        // Spaces are stripped before decoding, so spaced and unspaced hex pairs give the same
        // bytes.
        if (socket)
            socket->sendBinaryMessage(QByteArray::fromHex(
                action.value("sendBinaryHex").toString().remove(QLatin1Char(' ')).toLatin1()));
    } else if (action.contains("streamDeltas")) {
        if (socket)
            streamDeltas(socket, action.value("streamDeltas").toInt(), trigger);
    } else if (action.contains("close")) {
        // A missing or non-integer code closes with 1000.
        if (socket)
            socket->close(QWebSocketProtocol::CloseCode(action.value("close").toInt(1000)));
    } else if (action.contains("abort")) {
        if (socket)
            socket->abort();
    } else if (action.contains("dumpEnv")) {
        QJsonObject env;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : system.keys())
            env.insert(name, system.value(name));
        // QSaveFile writes to a temporary file and renames it on commit, so a test waiting for
        // this path never reads a half-written file.
        QSaveFile file(action.value("dumpEnv").toString());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(env).toJson());
            file.commit();
        }
    }
    return 0;
}

QString StandinEngine::substitute(const QString& text, const QJsonObject& trigger) const
{
    // Matches ${...} holding any text except "}"; an unclosed "${" stays in the output as written.
    static const QRegularExpression placeholder(QStringLiteral(R"(\$\{([^}]*)\})"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString key = match.captured(1);
        static const QRegularExpression repeat(QStringLiteral(R"(^(.)\*(\d+)$)"));
        // Repetition is tried first: "${-*4}" gives "----". A key that is not port or pid, and is
        // found neither in the trigger nor in m_lastSeen, becomes an empty string.
        const QRegularExpressionMatch r = repeat.match(key);
        if (r.hasMatch())
            out += QString(r.captured(2).toInt(), r.captured(1).at(0));
        else if (key == QLatin1String("port"))
            out += QString::number(m_gate->port());
        else if (key == QLatin1String("pid"))
            out += QString::number(QCoreApplication::applicationPid());
        else if (trigger.value(key).isString())
            out += trigger.value(key).toString();
        else
            out += m_lastSeen.value(key);
    }
    // The text after the last placeholder, or all of it when there is none.
    out += text.mid(last);
    return out;
}

QJsonValue StandinEngine::substituteValue(const QJsonValue& value, const QJsonObject& trigger) const
{
    // Only strings are rewritten, recursing through arrays and objects; keys, numbers, booleans
    // and null pass through unchanged.
    if (value.isString())
        return substitute(value.toString(), trigger);
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray())
            out.append(substituteValue(v, trigger));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), substituteValue(it.value(), trigger));
        return out;
    }
    return value;
}

void StandinEngine::streamDeltas(QWebSocket* socket, int count, const QJsonObject& trigger)
{
    // Built by hand rather than through QJsonDocument per message: the stand-in must outpace the app.
    auto quoted = [](const QString& text) {
        // Serializing a one-element array and cutting off its brackets yields the JSON string
        // literal with its quotes and escapes in place.
        const QString array =
            QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
        return array.mid(1, array.size() - 2);
    };
    const QString head = QStringLiteral("{\"type\":\"assistant_delta\",\"workspaceId\":") +
                         quoted(substitute("${workspaceId}", trigger)) + QStringLiteral(",\"sessionId\":") +
                         quoted(substitute("${sessionId}", trigger)) + QStringLiteral(",\"turnId\":") +
                         quoted(substitute("${turnId}", trigger)) + QStringLiteral(",\"text\":\"");
    QString fullText;
    for (int i = 0; i < count; ++i) {
        // The pieces "w0 ", "w1 ", ... need no escaping, so they are inserted raw; a count of 3
        // gives fullText "w0 w1 w2 ", and a count of 0 or less sends only "assistant_done".
        const QString piece = QLatin1Char('w') + QString::number(i) + QLatin1Char(' ');
        fullText += piece;
        socket->sendTextMessage(head + piece + QStringLiteral("\"}"));
    }
    QJsonObject done{{"type", "assistant_done"},
                     {"workspaceId", substitute("${workspaceId}", trigger)},
                     {"sessionId", substitute("${sessionId}", trigger)},
                     {"turnId", substitute("${turnId}", trigger)},
                     {"fullText", fullText}};
    // Carries the same three ids as the deltas, so the client takes them all as one turn.
    socket->sendTextMessage(compact(done));
    // Writes as much of the buffered output to the network socket as it can now, without waiting
    // for control to return to the event loop.
    socket->flush();
}

void StandinEngine::record(const QString& text)
{
    // With no "record" key nothing is written, and an empty demo-mode script never has one.
    const QString path = m_script.value("record").toString();
    if (path.isEmpty())
        return;
    QFile file(path);
    // The file is opened for each message and created if missing; line feeds are written as \n so
    // each message stays on one line.
    if (file.open(QIODevice::Append)) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        file.write(line.toUtf8() + '\n');
    }
}

void StandinEngine::installSigtermHandler()
{
    // If the pipe cannot be made, nothing is installed and SIGTERM keeps its default action.
    if (::pipe(g_sigtermPipe) != 0)
        return;
    m_sigtermNotifier = new QSocketNotifier(g_sigtermPipe[0], QSocketNotifier::Read, this);
    connect(m_sigtermNotifier, &QSocketNotifier::activated, this, &StandinEngine::onSigterm);
    struct sigaction action = {};
    action.sa_handler = onSigtermSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of making them fail.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
