#include "engine/SidecarSocket.h"

#include "platform/Log.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <mutex>

namespace {
// Enough bytes for the characters the log line shows.
constexpr qsizetype kRawPreviewBytes = 1024;
constexpr int kCloseGraceMs = 2000;

// The UTF-8 size of `text` without making the copy (a message may be tens of megabytes). A lone
// surrogate is encoded as a replacement character, three bytes, as toUtf8() does.
qint64 utf8Size(QStringView text)
{
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n &&
                   QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}
} // namespace

void SidecarSocket::prepareInBackground()
{
#if QT_CONFIG(ssl)
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] { (void)QSslConfiguration::defaultConfiguration(); });
    });
#endif
}

SidecarSocket::SidecarSocket(QObject* parent) : QObject(parent), m_socket(new QWebSocket(QString(), {}, this))
{
    // The engine is on the loopback interface: never go through a proxy the app may use elsewhere.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    setMaxIncomingMessageBytes(m_maxIncomingBytes);
    connect(m_socket, &QWebSocket::connected, this, &SidecarSocket::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &SidecarSocket::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &SidecarSocket::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &SidecarSocket::onBinary);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) { m_lastError = m_socket->errorString(); });
}

SidecarSocket::~SidecarSocket()
{
    disconnect(m_socket, nullptr, this, nullptr);
    failHeld(QStringLiteral("the WebSocket was closed before it opened"));
    m_socket->abort();
}

void SidecarSocket::setMaxIncomingMessageBytes(qint64 bytes)
{
    m_maxIncomingBytes = bytes;
    // The WebSocket counts text in its own units, so its refusal sits well above our drop: anything it
    // lets through is measured and dropped below, and nothing far larger is ever held.
    const quint64 refusedAbove = quint64(std::max<qint64>(bytes, 1)) * 2;
    m_socket->setMaxAllowedIncomingFrameSize(refusedAbove);
    m_socket->setMaxAllowedIncomingMessageSize(refusedAbove);
}

void SidecarSocket::open(const QUrl& url, const QByteArray& token)
{
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token);
    m_socket->open(request);
}

void SidecarSocket::sendText(const QString& text, SendDone done)
{
    const auto state = m_socket->state();
    if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::HostLookupState) {
        m_held.append({text, std::move(done)});
        return;
    }
    if (state != QAbstractSocket::ConnectedState) {
        if (done)
            done(false, notOpenDescription());
        return;
    }
    const qint64 expected = text.toUtf8().size();
    const qint64 written = m_socket->sendTextMessage(text);
    if (done) {
        if (written == expected)
            done(true, {});
        else
            done(false, m_socket->errorString());
    }
}

void SidecarSocket::close()
{
    failHeld(QStringLiteral("the WebSocket was closed before it opened"));
    m_socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void SidecarSocket::closeAndDispose()
{
    close();
    if (m_socket->state() == QAbstractSocket::UnconnectedState) {
        deleteLater();
        return;
    }
    connect(m_socket, &QWebSocket::disconnected, this, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, this, &QObject::deleteLater);
}

void SidecarSocket::onConnected()
{
    // Send in order; a send that fails here fails the rest the same way.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held)
        sendText(h.text, h.done);
}

void SidecarSocket::onDisconnected()
{
    if (!m_held.isEmpty())
        failHeld(notOpenDescription());
    if (m_receiveEnded)
        return;
    m_receiveEnded = true;
    kavriLog(QLatin1String("[sidecar ws] recv error: ") + notOpenDescription());
}

void SidecarSocket::onText(const QString& text)
{
    // UTF-8 takes at least one byte per UTF-16 unit and at most three.
    if (text.size() * 3 > m_maxIncomingBytes && dropIfOversized(utf8Size(text), text))
        return;
    Q_EMIT textReceived(text);
}

void SidecarSocket::onBinary(const QByteArray& data)
{
    if (dropIfOversized(data.size(), QString::fromUtf8(data.left(kRawPreviewBytes))))
        return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return; // not text: nothing the engine could have meant
    Q_EMIT textReceived(text);
}

bool SidecarSocket::dropIfOversized(qint64 bytes, const QString& preview)
{
    if (bytes <= m_maxIncomingBytes)
        return false;
    kavriLog(
        QStringLiteral("[sidecar ws] decode error: message of %1 bytes exceeds the limit of %2 bytes raw=")
            .arg(bytes)
            .arg(m_maxIncomingBytes) +
        loggableText(preview));
    return true;
}

void SidecarSocket::failHeld(const QString& error)
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held) {
        if (h.done)
            h.done(false, error);
    }
}

QString SidecarSocket::notOpenDescription() const
{
    if (!m_lastError.isEmpty())
        return QStringLiteral("the WebSocket is not connected (%1)").arg(m_lastError);
    if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
        return QStringLiteral("the WebSocket is not connected (it refused a message of more than %1 bytes)")
            .arg(2 * m_maxIncomingBytes);
    if (m_socket->closeCode() != QWebSocketProtocol::CloseCodeNormal || !m_socket->closeReason().isEmpty())
        return QStringLiteral("the WebSocket is not connected (closed with code %1)")
            .arg(int(m_socket->closeCode()));
    return QStringLiteral("the WebSocket is not connected");
}
