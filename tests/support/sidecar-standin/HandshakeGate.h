#pragma once

#include <QByteArray>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

// The stand-in's listening socket. It reads each connection's opening HTTP request before the WebSocket
// server sees it and lets through only one that carries "Authorization: Bearer <token>" with the token
// the app put in KAVRI_SIDECAR_TOKEN; anything else gets "401 Unauthorized" and is closed, so another
// local account never reaches the protocol. With no token in the environment every handshake is refused.
class HandshakeGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HandshakeGate)

public:
    HandshakeGate(QByteArray token, QWebSocketServer* server, QObject* parent = nullptr);

    // Listens on 127.0.0.1 at `port` (0: any free port).
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

private:
    void onNewConnection();
    void inspect(QTcpSocket* socket);
    bool isAuthorized(const QByteArray& head) const;

    QByteArray m_token;
    QWebSocketServer* m_server;
    QTcpServer* m_listener;
};
