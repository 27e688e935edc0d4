#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// An HTTP server on 127.0.0.1 whose answers never end: after the status line and headers it sends
// `chunk` every `intervalMs` for as long as the client listens (a hostile or broken service). Counts the
// bytes it managed to send.
class EndlessHttpServer final : public QObject
{
    Q_OBJECT

public:
    EndlessHttpServer(QByteArray chunk, int intervalMs, QObject* parent = nullptr);

    bool listen();
    QUrl url(const QString& path = QString()) const;
    qint64 bytesSent() const { return m_bytesSent; }
    // Clients that have hung up (or been cut off).
    int closedConnections() const { return m_closed; }

private:
    void onNewConnection();
    void feed();

    QTcpServer m_server;
    QByteArray m_chunk;
    QTimer m_timer;
    QList<QTcpSocket*> m_clients;
    qint64 m_bytesSent = 0;
    int m_closed = 0;
};
