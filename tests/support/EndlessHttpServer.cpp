#include "EndlessHttpServer.h"

#include <QTcpSocket>
#include <QUrl>

EndlessHttpServer::EndlessHttpServer(QByteArray chunk, int intervalMs, QObject* parent)
    : QObject(parent), m_chunk(std::move(chunk))
{
    connect(&m_server, &QTcpServer::newConnection, this, &EndlessHttpServer::onNewConnection);
    connect(&m_timer, &QTimer::timeout, this, &EndlessHttpServer::feed);
    m_timer.start(intervalMs);
}

bool EndlessHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl EndlessHttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void EndlessHttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_clients.append(socket);
        // The request is not looked at: whatever was asked, the answer starts at once and never ends.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_clients.removeOne(socket);
            ++m_closed;
            socket->deleteLater();
        });
    }
}

void EndlessHttpServer::feed()
{
    for (QTcpSocket* socket : std::as_const(m_clients)) {
        // Only as fast as the client takes it, so the bytes count what it was offered.
        if (socket->bytesToWrite() > 4 * m_chunk.size())
            continue;
        socket->write(m_chunk);
        m_bytesSent += m_chunk.size();
    }
}
