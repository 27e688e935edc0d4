#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWebSocket;

// The WebSocket to the engine on the loopback interface. Text sent while the opening handshake still
// runs is held and goes out, in order, once the socket is open; if the handshake fails it fails like
// any failed send. Received text frames are passed on as they are, binary frames only when they are
// valid UTF-8; a message above the size bound is dropped with a log line. A message or frame that
// announces more than twice the bound is refused by the WebSocket itself while it arrives, before it
// is buffered, which closes the connection (code 1009): memory stays bounded whatever the engine
// sends. A lost connection is never reopened: it logs once and later sends fail.
class SidecarSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidecarSocket)

public:
    // A reply may carry a whole file's text in one message; what is larger is dropped, what is more
    // than twice this is refused while it arrives.
    static constexpr qint64 defaultMaxIncomingMessageBytes = 64 * 1024 * 1024;

    // Told once whether a message was handed to the WebSocket, and if not, why.
    using SendDone = std::function<void(bool sent, const QString& error)>;

    explicit SidecarSocket(QObject* parent = nullptr);
    ~SidecarSocket() override;

    // A web socket reads the TLS defaults when it is made, though this link is plain: the first read
    // in the process loads the TLS library, about 9 ms. Called once the engine process is launched,
    // this has a pool thread do that read while the engine boots, once per process, so making the
    // socket later does not hold the UI thread. (Done earlier, as the engine start began, it loaded
    // the library at the same moment as the window's first frame and held that frame back.)
    static void prepareInBackground();

    // Opens the handshake with `Authorization: Bearer <token>`, the engine's proof that the app (and not
    // another local account) is speaking. The token never reaches a log line.
    void open(const QUrl& url, const QByteArray& token);
    // `done` runs at once when the outcome is known, or once the handshake has finished.
    void sendText(const QString& text, SendDone done);
    // Closes with 1001 (going away) and no reason; held messages fail.
    void close();
    // close(), then deletes itself once the engine has answered the close (or after a short grace).
    void closeAndDispose();

    void setMaxIncomingMessageBytes(qint64 bytes);

Q_SIGNALS:
    void textReceived(const QString& text);

private:
    struct Held
    {
        QString text;
        SendDone done;
    };

    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void onBinary(const QByteArray& data);
    bool dropIfOversized(qint64 bytes, const QString& preview);
    void failHeld(const QString& error);
    QString notOpenDescription() const;

    QWebSocket* m_socket;
    QList<Held> m_held;
    qint64 m_maxIncomingBytes = defaultMaxIncomingMessageBytes;
    QString m_lastError;
    bool m_receiveEnded = false;
};
