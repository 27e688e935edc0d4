#include "HandshakeGate.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

namespace {
// A handshake request is a few hundred bytes; one that has not ended by here is not one.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;

// The same length always, whatever matches, so the time taken tells nothing about the token.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}
} // namespace

HandshakeGate::HandshakeGate(QByteArray token, QWebSocketServer* server, QObject* parent)
    : QObject(parent), m_token(std::move(token)), m_server(server), m_listener(new QTcpServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &HandshakeGate::onNewConnection);
}

bool HandshakeGate::listen(quint16 port)
{
    return m_listener->listen(QHostAddress::LocalHost, port);
}

quint16 HandshakeGate::port() const
{
    return m_listener->serverPort();
}

QString HandshakeGate::errorString() const
{
    return m_listener->errorString();
}

void HandshakeGate::onNewConnection()
{
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HandshakeGate::inspect(QTcpSocket* socket)
{
    // Peeked, not read: a request let through reaches the WebSocket server whole.
    const QByteArray buffered = socket->peek(kMaxHeadBytes);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0 && buffered.size() < kMaxHeadBytes)
        return; // wait for the rest of the request
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    if (end >= 0 && isAuthorized(buffered.first(end))) {
        disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
        m_server->handleConnection(socket);
        return;
    }
    socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

bool HandshakeGate::isAuthorized(const QByteArray& head) const
{
    if (m_token.isEmpty())
        return false;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).trimmed().toLower() != "authorization")
            continue;
        const QByteArray value = line.mid(colon + 1).trimmed();
        const QByteArray scheme = "bearer ";
        return value.size() > scheme.size() && value.first(scheme.size()).toLower() == scheme &&
               sameBytes(value.mid(scheme.size()).trimmed(), m_token);
    }
    return false;
}
