/*
 * Plays a simple assistant over the engine protocol: handle dispatches each message by its "type",
 * and a "user_message" opens a Turn kept in m_turns under its session id. A turn either streams an
 * echoing reply at once or first sends a tool call awaiting approval, which resolveToolCall
 * answers before the reply streams. Streaming runs off a per-turn QTimer: each tick sends one
 * piece, and the tick after the last sends "assistant_done" and ends the turn. Turns leave m_turns
 * only through endTurn, which a new message, a cancel and a finished reply all call.
 */
#include "StandinDemo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

namespace {

constexpr int kPieceDelayMs = 45;

QString newId()
{
    // An upper-case UUID without braces, used as the tool call id the client must send back to
    // approve or deny the call.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The pause between two pieces of a reply: a reader's pace, or what KAVRI_STANDIN_PIECE_MS sets (a
// test that needs the streaming but not the wait).
int pieceDelayMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KAVRI_STANDIN_PIECE_MS", &ok);
    // ok is false when the variable is unset or not an integer; a negative value also falls back
    // to the default, so 0 streams with no pause between pieces.
    return ok && ms >= 0 ? ms : kPieceDelayMs;
}

// Splits a reply into a few word-sized pieces so it visibly streams.
QStringList splitIntoPieces(const QString& reply)
{
    QStringList pieces;
    QString current;
    for (const QChar c : reply) {
        current.append(c);
        // A piece ends only at a space and only once it holds at least six characters, so short
        // words join the next ones: "ab cd efgh ij" gives "ab cd " and "efgh ij".
        if (c == QLatin1Char(' ') && current.size() >= 6) {
            pieces.append(current);
            current.clear();
        }
    }
    // The tail after the last cut has no trailing space; an empty reply gives no pieces, and the
    // first timer tick then sends "assistant_done" with an empty fullText.
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

} // namespace

StandinDemo::StandinDemo(QObject* parent) : QObject(parent) {}

void StandinDemo::greet(QWebSocket* socket)
{
    // Sent as the first message on every connection, carrying this process id.
    send(socket, {{"type", "ready"}, {"pid", QCoreApplication::applicationPid()}});
}

void StandinDemo::handle(QWebSocket* socket, const QJsonObject& message)
{
    const QString type = message.value("type").toString();
    if (type == QLatin1String("ping")) {
        send(socket, {{"type", "pong"}});
    } else if (type == QLatin1String("echo")) {
        send(socket, {{"type", "echo"}, {"text", message.value("text").toString()}});
    } else if (type == QLatin1String("configure")) {
        send(socket, {{"type", "configured"},
                      {"workspaceId", message.value("workspaceId").toString()},
                      {"sessionId", message.value("sessionId").toString()}});
    } else if (type == QLatin1String("user_message")) {
        startTurn(socket, message);
    } else if (type == QLatin1String("approve_tool_call")) {
        resolveToolCall(message, true);
    } else if (type == QLatin1String("deny_tool_call")) {
        resolveToolCall(message, false);
    } else if (type == QLatin1String("cancel_turn")) {
        cancelTurn(message);
    } else if (type == QLatin1String("list_skills")) {
        const QJsonArray skills{
            QJsonObject{{"name", "summarize"}, {"description", "Summarize a file or folder (demo skill)."}},
            QJsonObject{{"name", "explain"}, {"description", "Explain the selected code (demo skill)."}},
        };
        send(socket, {{"type", "skills_list"},
                      {"requestId", message.value("requestId").toString()},
                      {"skills", skills}});
    } else {
        // This also answers "malformed", the type the engine passes in for text that is not a JSON
        // object.
        send(socket, {{"type", "error"}, {"message", QStringLiteral("unknown message type: ") + type}});
    }
}

void StandinDemo::startTurn(QWebSocket* socket, const QJsonObject& message)
{
    const QString sessionId = message.value("sessionId").toString();
    endTurn(sessionId); // a new message supersedes whatever this session was doing
    Turn turn;
    turn.socket = socket;
    turn.workspaceId = message.value("workspaceId").toString();
    turn.sessionId = sessionId;
    turn.turnId = message.value("turnId").toString();
    turn.text = message.value("text").toString();
    // Inserted before the tool branch so that m_turns[sessionId] below finds this turn instead of
    // creating one.
    m_turns.insert(sessionId, turn);
    send(socket, turnMessage(turn, "assistant_start"));

    // A case-sensitive substring test, so "Tool" does not match. On a match the turn waits with no
    // timer until approve_tool_call or deny_tool_call names this pending id.
    if (turn.text.contains(QLatin1String("tool"))) {
        Turn& t = m_turns[sessionId];
        t.pendingToolCallId = newId();
        QJsonObject call = turnMessage(t, "tool_call");
        call.insert("toolCallId", t.pendingToolCallId);
        call.insert("tool", "list_folder");
        call.insert("input", QString::fromUtf8(
                                 QJsonDocument(QJsonObject{{"path", "."}}).toJson(QJsonDocument::Compact)));
        call.insert("state", "awaiting_approval");
        call.insert("riskReason", "The demo engine wants to look at the workspace folder.");
        send(socket, call);
        return;
    }
    streamReply(sessionId, QStringLiteral("This is the Kavri stand-in engine, not a real agent. You said: ") +
                               turn.text);
}

void StandinDemo::resolveToolCall(const QJsonObject& message, bool approved)
{
    const QString sessionId = message.value("sessionId").toString();
    auto it = m_turns.find(sessionId);
    // A message for another session, with a stale call id, or for a turn that has already ended is
    // ignored.
    if (it == m_turns.end() || it->pendingToolCallId != message.value("toolCallId").toString())
        return;
    Turn& turn = *it;
    const QString callId = turn.pendingToolCallId;
    // Cleared before anything is sent, so a repeated approve or deny for the same id no longer
    // matches.
    turn.pendingToolCallId.clear();
    if (!approved) {
        QJsonObject denied = turnMessage(turn, "tool_call");
        denied.insert("toolCallId", callId);
        denied.insert("tool", "list_folder");
        denied.insert("input", "{\"path\":\".\"}");
        denied.insert("state", "denied");
        send(turn.socket, denied);
        streamReply(sessionId,
                    QStringLiteral("The tool call was denied, so I did not look. You said: ") + turn.text);
        return;
    }
    // Approval sends the progress and the result together, then streams the reply in the same
    // turn.
    QJsonObject progress = turnMessage(turn, "tool_progress");
    progress.insert("toolCallId", callId);
    progress.insert("tool", "list_folder");
    progress.insert("text", "Looking at the folder…\n");
    progress.insert("state", "running");
    send(turn.socket, progress);
    QJsonObject result = turnMessage(turn, "tool_result");
    result.insert("toolCallId", callId);
    result.insert("tool", "list_folder");
    result.insert("output", "(the stand-in engine does not read folders)");
    result.insert("state", "output_available");
    result.insert("affectsFilesystem", false);
    send(turn.socket, result);
    streamReply(sessionId, QStringLiteral("The demo tool ran. You said: ") + turn.text);
}

void StandinDemo::cancelTurn(const QJsonObject& message)
{
    const QString sessionId = message.value("sessionId").toString();
    auto it = m_turns.find(sessionId);
    if (it == m_turns.end() || it->turnId != message.value("turnId").toString())
        return;
    const QJsonObject cancelled = turnMessage(*it, "assistant_cancelled");
    // Copied out first: endTurn erases the turn and invalidates it, and the cancellation must
    // still reach that socket.
    QPointer<QWebSocket> socket = it->socket;
    endTurn(sessionId);
    send(socket, cancelled);
}

void StandinDemo::streamReply(const QString& sessionId, const QString& reply)
{
    // Reached only for a session that already has a turn, so operator[] finds it. The timer is
    // made once per turn with its interval read once, and the lambda captures the session id
    // rather than the Turn, since QHash may move its values.
    Turn& turn = m_turns[sessionId];
    turn.pieces = splitIntoPieces(reply);
    turn.sent.clear();
    if (!turn.timer) {
        turn.timer = new QTimer(this);
        turn.timer->setInterval(pieceDelayMs());
        connect(turn.timer, &QTimer::timeout, this, [this, sessionId] { streamNext(sessionId); });
    }
    turn.timer->start();
}

void StandinDemo::streamNext(const QString& sessionId)
{
    // A tick that was already queued when the turn ended finds nothing here and does nothing.
    auto it = m_turns.find(sessionId);
    if (it == m_turns.end())
        return;
    Turn& turn = *it;
    // With n pieces the timer fires n+1 times: once per piece, then once more for
    // "assistant_done", whose fullText is everything streamed.
    if (turn.pieces.isEmpty()) {
        QJsonObject done = turnMessage(turn, "assistant_done");
        done.insert("fullText", turn.sent);
        QPointer<QWebSocket> socket = turn.socket;
        endTurn(sessionId);
        send(socket, done);
        return;
    }
    const QString piece = turn.pieces.takeFirst();
    turn.sent += piece;
    QJsonObject delta = turnMessage(turn, "assistant_delta");
    delta.insert("text", piece);
    send(turn.socket, delta);
}

void StandinDemo::endTurn(const QString& sessionId)
{
    auto it = m_turns.find(sessionId);
    if (it == m_turns.end())
        return;
    // deleteLater rather than delete, because endTurn can run inside this timer's own timeout slot
    // through streamNext.
    if (it->timer)
        it->timer->deleteLater();
    m_turns.erase(it);
}

void StandinDemo::send(QWebSocket* socket, const QJsonObject& message)
{
    // A QPointer whose socket was destroyed arrives here as null, and the message is dropped.
    if (socket)
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject StandinDemo::turnMessage(const Turn& turn, const QString& type) const
{
    // Every turn message carries these three ids so the client can match it to its workspace,
    // session and turn.
    return {{"type", type},
            {"workspaceId", turn.workspaceId},
            {"sessionId", turn.sessionId},
            {"turnId", turn.turnId}};
}
