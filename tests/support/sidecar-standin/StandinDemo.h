#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

class QTimer;
class QWebSocket;

// The demo engine behind the stand-in when no script is given: enough of an agent to try the app by
// hand. A user message gets a streamed reply that echoes it; a message mentioning "tool" first makes a
// tool call that waits for approval; "list_skills" answers with two skills. It does no real work.
class StandinDemo final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandinDemo)

public:
    explicit StandinDemo(QObject* parent = nullptr);

    void greet(QWebSocket* socket);
    void handle(QWebSocket* socket, const QJsonObject& message);

private:
    struct Turn
    {
        QPointer<QWebSocket> socket;
        QString workspaceId;
        QString sessionId;
        QString turnId;
        QString text;
        QString pendingToolCallId;
        QStringList pieces; // reply pieces still to stream
        QString sent;       // reply streamed so far
        QTimer* timer = nullptr;
    };

    void startTurn(QWebSocket* socket, const QJsonObject& message);
    void resolveToolCall(const QJsonObject& message, bool approved);
    void cancelTurn(const QJsonObject& message);
    void streamReply(const QString& sessionId, const QString& reply);
    void streamNext(const QString& sessionId);
    void endTurn(const QString& sessionId);
    void send(QWebSocket* socket, const QJsonObject& message);
    QJsonObject turnMessage(const Turn& turn, const QString& type) const;

    QHash<QString, Turn> m_turns; // by session id
};
