#pragma once

#include "engine/SidecarInbound.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>

class QWebSocket;

// The engine's WebSocket as it lives on the connection's own thread: it takes the frames in, checks
// their size, and decodes each message into its typed form there, so a message of tens of megabytes
// never holds the UI thread while it is parsed. Everything it reports is a signal, queued to the
// SidecarSocket that owns it in the order the frames arrived; it never touches an object of the UI
// thread and never waits for it.
class SidecarSocketLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidecarSocketLink)

public:
    explicit SidecarSocketLink(qint64 maxIncomingBytes);
    ~SidecarSocketLink() override;

    // Each of these runs on the link's thread (the owner invokes them queued, in its order of calls).
    void setMaxIncomingMessageBytes(qint64 bytes);
    void open(const QUrl& url, const QByteArray& token);
    // A write that fails is logged; the connection is going away then, and says so when it has gone.
    void send(const QString& text);
    void close();

Q_SIGNALS:
    void connected();
    // The connection is gone for good; `description` says why, for a send that fails from now on.
    void ended(const QString& description);
    void messageReceived(const SidecarInbound& message);
    void logLine(const QString& line);

private:
    struct Arrival
    {
        enum class Kind
        {
            text,
            binary,
            end
        };
        Kind kind;
        QString text;
        QByteArray data;
    };

    void arrive(Arrival arrival);
    void takeNextArrival();
    void takeText(QString text);
    void takeBinary(const QByteArray& data);
    void decode(QByteArrayView utf8);
    bool dropIfOversized(qint64 bytes, QStringView preview);
    QString notOpenDescription() const;

    QWebSocket* m_socket = nullptr;
    std::deque<Arrival> m_arrivals;
    qint64 m_maxIncomingBytes;
    QString m_lastError;
};
