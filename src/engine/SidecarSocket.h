#pragma once

#include "engine/SidecarInbound.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

class QThread;
class SidecarSocketLink;

// The WebSocket to the engine on the loopback interface, as the UI thread sees it. The socket itself
// runs on a thread of its own (SidecarSocketLink): frames are read, measured and decoded into typed
// messages there, and handed here one by one in the order they arrived, so a message of tens of
// megabytes is parsed without holding the window.
//
// Text sent while the opening handshake still runs is held and goes out, in order, once the socket is
// open; if the handshake fails it fails like any failed send. Received text frames are decoded as they
// are, binary frames only when they are valid UTF-8; a message above the size bound is dropped with a
// log line, and so is one that is not a message the app knows (with the decode error). A message or
// frame that announces more than twice the bound is refused by the WebSocket itself while it arrives,
// before it is buffered, which closes the connection (code 1009): memory stays bounded whatever the
// engine sends. A lost connection is never reopened: it logs once and later sends fail.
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
    // Waits for the connection thread to finish the message it may be decoding.
    ~SidecarSocket() override;

    // A web socket reads the TLS defaults when it is made, though this link is plain: the first read
    // in the process loads the TLS library, about 9 ms. Called once the engine process is launched,
    // this has a pool thread do that read while the engine boots, once per process, so making the
    // socket later does not hold its thread. (Done earlier, as the engine start began, it loaded the
    // library at the same moment as the window's first frame and held that frame back.)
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

    // Before open().
    void setMaxIncomingMessageBytes(qint64 bytes);

    // What arrives is handed on in the order it came, for at most this long a turn; the rest follows
    // on the next turns.
    static constexpr qint64 turnBudgetMs = 8;

Q_SIGNALS:
    void messageReceived(const SidecarInbound& message);

private:
    enum class Phase
    {
        idle,
        opening,
        open,
        ended
    };
    struct Held
    {
        QString text;
        SendDone done;
    };

    // A message, a log line or the end of the connection, as the link sent it.
    struct Arrival
    {
        enum class Kind
        {
            message,
            logLine,
            end
        };
        Kind kind;
        std::optional<SidecarInbound> message;
        QString text;
    };

    void onConnected();
    void onEnded(const QString& description);
    void arrive(Arrival arrival);
    void takeArrivals();
    void post(QString text, const SendDone& done);
    void failHeld(const QString& error);

    QThread* m_thread;
    SidecarSocketLink* m_link;
    Phase m_phase = Phase::idle;
    QList<Held> m_held;
    QString m_endDescription;
    bool m_disposing = false;
    std::deque<Arrival> m_arrivals;
    bool m_takeQueued = false;
};
