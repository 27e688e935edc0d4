#include "engine/SidecarSocketLink.h"

#include "engine/StrictUtf8.h"
#include "platform/Log.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>

namespace {
// Enough bytes for the characters a log line shows.
constexpr qsizetype kRawPreviewBytes = 1024;
} // namespace

SidecarSocketLink::SidecarSocketLink(qint64 maxIncomingBytes) : m_maxIncomingBytes(maxIncomingBytes) {}

SidecarSocketLink::~SidecarSocketLink()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void SidecarSocketLink::setMaxIncomingMessageBytes(qint64 bytes)
{
    m_maxIncomingBytes = bytes;
    if (!m_socket)
        return;
    // The WebSocket counts text in its own units, so its refusal sits well above our drop: anything it
    // lets through is measured and dropped below, and nothing far larger is ever held.
    const quint64 refusedAbove = quint64(std::max<qint64>(bytes, 1)) * 2;
    m_socket->setMaxAllowedIncomingFrameSize(refusedAbove);
    m_socket->setMaxAllowedIncomingMessageSize(refusedAbove);
}

void SidecarSocketLink::open(const QUrl& url, const QByteArray& token)
{
    // Made here so it belongs to this thread, as do the TCP socket and timers it makes.
    m_socket = new QWebSocket(QString(), {}, this);
    // The engine is on the loopback interface: never go through a proxy the app may use elsewhere.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    setMaxIncomingMessageBytes(m_maxIncomingBytes);
    connect(m_socket, &QWebSocket::connected, this, &SidecarSocketLink::connected);
    // What arrives is queued here and taken one item per turn of this thread's loop: by then the
    // WebSocket has moved on from the message, the queue's copy is the last one, and the frame text
    // can go before the JSON is parsed. The end of the connection takes the same queue, behind the
    // messages that came before it.
    connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        arrive({Arrival::Kind::text, text, {}});
    });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& data) {
        arrive({Arrival::Kind::binary, {}, data});
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] { arrive({Arrival::Kind::end, {}, {}}); });
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { m_lastError = m_socket->errorString(); });

    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token);
    m_socket->open(request);
}

void SidecarSocketLink::send(const QString& text)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        Q_EMIT logLine(QStringLiteral("[sidecar] send error: ") + notOpenDescription());
        return;
    }
    const qint64 expected = text.toUtf8().size();
    const qint64 written = m_socket->sendTextMessage(text);
    if (written != expected)
        Q_EMIT logLine(QStringLiteral("[sidecar] send error: ") + m_socket->errorString());
}

void SidecarSocketLink::close()
{
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void SidecarSocketLink::arrive(Arrival arrival)
{
    m_arrivals.push_back(std::move(arrival));
    QMetaObject::invokeMethod(this, &SidecarSocketLink::takeNextArrival, Qt::QueuedConnection);
}

void SidecarSocketLink::takeNextArrival()
{
    if (m_arrivals.empty())
        return;
    Arrival arrival = std::move(m_arrivals.front());
    m_arrivals.pop_front();
    switch (arrival.kind) {
    case Arrival::Kind::text:
        takeText(std::move(arrival.text));
        break;
    case Arrival::Kind::binary:
        takeBinary(arrival.data);
        break;
    case Arrival::Kind::end:
        Q_EMIT ended(notOpenDescription());
        break;
    }
}

void SidecarSocketLink::takeText(QString text)
{
    const QByteArray utf8 = text.toUtf8();
    if (dropIfOversized(utf8.size(), text))
        return;
    text = QString();
    decode(utf8);
}

void SidecarSocketLink::takeBinary(const QByteArray& data)
{
    if (dropIfOversized(data.size(), QString::fromUtf8(data.left(kRawPreviewBytes))))
        return;
    if (!StrictUtf8::isValid(data))
        return; // not text: nothing the engine could have meant
    decode(data);
}

void SidecarSocketLink::decode(QByteArrayView utf8)
{
    SidecarDecodeError error;
    std::optional<SidecarInbound> message = SidecarInbound::decode(utf8, &error);
    if (!message) {
        Q_EMIT logLine(QStringLiteral("[sidecar ws] decode error: ") + loggableText(error.description()) +
                       QStringLiteral(" raw=") + loggableText(QString::fromUtf8(utf8)));
        return;
    }
    Q_EMIT messageReceived(*message);
}

bool SidecarSocketLink::dropIfOversized(qint64 bytes, QStringView preview)
{
    if (bytes <= m_maxIncomingBytes)
        return false;
    Q_EMIT logLine(
        QStringLiteral("[sidecar ws] decode error: message of %1 bytes exceeds the limit of %2 bytes raw=")
            .arg(bytes)
            .arg(m_maxIncomingBytes) +
        loggableText(preview));
    return true;
}

QString SidecarSocketLink::notOpenDescription() const
{
    if (!m_lastError.isEmpty())
        return QStringLiteral("the WebSocket is not connected (%1)").arg(m_lastError);
    if (!m_socket)
        return QStringLiteral("the WebSocket is not connected");
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        return QStringLiteral("the WebSocket is not connected (it refused a message of more than %1 bytes)")
            .arg(2 * m_maxIncomingBytes);
    if (m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !m_socket->closeReason().isEmpty())
        return QStringLiteral("the WebSocket is not connected (closed with code %1)")
            .arg(int(m_socket->closeCode()));
    return QStringLiteral("the WebSocket is not connected");
}
