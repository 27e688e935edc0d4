/*
 * Checks SidecarSocket against Peer, a WebSocket server in the same process on a free local port.
 * Each test opens the socket with a token, lets the peer send text or binary frames, and watches
 * three things: what the socket hands on through messageReceived, what sendText reports through
 * its callback, and what it logs. init and cleanup capture the log around each test so its lines
 * can be counted. The cases cover sends held during the handshake, frames that fail to decode,
 * arrival order across decoding off this thread, how a burst shares the event loop, the size bound
 * with its byte arithmetic, and closing from either end.
 */
#include "engine/SidecarInbound.h"
#include "engine/SidecarSocket.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// An in-process WebSocket peer on 127.0.0.1 standing in for the engine's end of the connection.
class Peer : public QObject
{
public:
    // Listening on port 0 lets the system pick a free port, which url() reads back. Only the
    // latest connection is kept in client. Its text frames go into received, and its close code
    // goes into closeCode when it disconnects.
    Peer() : server(QStringLiteral("peer"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            client = server.nextPendingConnection();
            connect(client, &QWebSocket::textMessageReceived, this,
                    [this](const QString& text) { received.append(text); });
            connect(client, &QWebSocket::disconnected, this,
                    [this] { closeCode = int(client->closeCode()); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }

    QWebSocketServer server;
    QWebSocket* client = nullptr;
    QStringList received;
    // -1 means the peer has not seen its client disconnect.
    int closeCode = -1;
};

// An "echo" message whose UTF-8 form is exactly `bytes` long, its text filled with `fill`.
QByteArray echoOfSize(qsizetype bytes, const char* fill = "a")
{
    // head is 23 bytes and tail is 2, so the fill gets bytes - 25. For example, echoOfSize(1024)
    // carries 999 fill bytes, and with the two-byte "\xc3\xa4" fill, echoOfSize(825) carries 400
    // characters in 800 bytes.
    const QByteArray head = R"({"type":"echo","text":")";
    const QByteArray tail = R"("})";
    const qsizetype fillBytes = qsizetype(qstrlen(fill));
    const qsizetype room = bytes - head.size() - tail.size();
    // The fill must divide the room exactly, or the message would not reach the requested size.
    Q_ASSERT(room >= 0 && room % fillBytes == 0);
    return head + QByteArray(fill).repeated(room / fillBytes) + tail;
}

// The text is pasted in without escaping, so callers pass text with no quotes or backslashes.
QString echo(const QString& text)
{
    return QStringLiteral(R"({"type":"echo","text":"%1"})").arg(text);
}

// The texts of the echo messages the socket hands on, in order; any other message as its type word.
struct Received
{
    QStringList texts;
    // context ties the connection to the test object. Each message adds its echo text or, for any
    // other kind, its type word.
    void follow(SidecarSocket& socket, QObject* context)
    {
        QObject::connect(&socket, &SidecarSocket::messageReceived, context, [this](const SidecarInbound& m) {
            const auto* echoed = m.as<SidecarInbound::Echo>();
            texts.append(echoed ? echoed->text : m.type());
        });
    }
};

struct SendResult
{
    bool called = false;
    bool sent = false;
    QString error;
    // The callback writes into this SendResult, so the SendResult must stay alive until the socket
    // calls back.
    SidecarSocket::SendDone callback()
    {
        return [this](bool ok, const QString& e) {
            called = true;
            sent = ok;
            error = e;
        };
    }
};

} // namespace

class TestSidecarSocket : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::captureLog(); }
    void cleanup() { TestSupport::releaseLog(); }

    void send_duringTheHandshakeIsHeldAndGoesOutInOrder()
    {
        Peer peer;
        SidecarSocket socket;
        // The sends come straight after open, before the handshake can have finished.
        socket.open(peer.url(), QByteArrayLiteral("token"));
        SendResult first;
        SendResult second;
        socket.sendText(QStringLiteral("one"), first.callback());
        socket.sendText(QStringLiteral("two"), second.callback());
        QVERIFY(!first.called); // held, not failed
        // Both callbacks eventually report success, and the peer sees the texts in the order they
        // were sent.
        QTRY_VERIFY(first.called && second.called);
        QVERIFY(first.sent && second.sent);
        QTRY_COMPARE(peer.received, (QStringList{"one", "two"}));
    }

    void send_failsWhenTheHandshakeFails()
    {
        // The peer is destroyed at the end of this block, so url names a port that nothing listens
        // on any more.
        QUrl url;
        {
            Peer gone;
            url = gone.url();
        }
        SidecarSocket socket;
        socket.open(url, QByteArrayLiteral("token"));
        SendResult result;
        socket.sendText(QStringLiteral("lost"), result.callback());
        QTRY_VERIFY(result.called);
        QVERIFY(!result.sent);
        // A failed send carries a reason, and the failed connection is logged as a recv error
        // exactly once.
        QVERIFY(!result.error.isEmpty());
        QTRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(),
                     1);
    }

    void receive_decodesTextAndUtf8BinaryFramesButDropsOtherBytes()
    {
        Peer peer;
        SidecarSocket socket;
        Received received;
        received.follow(socket, this);
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        peer.client->sendTextMessage(echo(QStringLiteral("text frame")));
        // A binary frame holding valid UTF-8 is decoded like text.
        peer.client->sendBinaryMessage(echo(QStringLiteral("binäry")).toUtf8());
        // \xc3 followed by ( is not valid UTF-8, so this frame is never handed on.
        peer.client->sendBinaryMessage(QByteArray("{\"type\":\"echo\",\"text\":\"\xc3\x28 not utf-8\"}"));
        peer.client->sendTextMessage(QStringLiteral(R"({"type":"pong"})"));
        QTRY_COMPARE(received.texts, (QStringList{"text frame", QStringLiteral("binäry"), "pong"}));
        // The dropped binary frame leaves nothing in the log.
        QVERIFY(TestSupport::capturedLog().isEmpty());
    }

    // Messages are decoded away from this thread; whatever their sizes and kinds, they come out in the
    // order they went in, and the log line of one that does not decode is written between its
    // neighbours.
    void receive_keepsTheOrderOfArrival()
    {
        Peer peer;
        SidecarSocket socket;
        QStringList events;
        connect(&socket, &SidecarSocket::messageReceived, this, [&events](const SidecarInbound& m) {
            const auto* echoed = m.as<SidecarInbound::Echo>();
            // Each event records the echo's first eight characters and how many log lines existed
            // when it arrived, which places each decode error between its neighbours.
            events.append(QStringLiteral("%1 after %2 log lines")
                              .arg(echoed ? echoed->text.left(8) : m.type())
                              .arg(TestSupport::capturedLog().size()));
        });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        peer.client->sendTextMessage(echo(QStringLiteral("first")));
        peer.client->sendTextMessage(echo(QString(4 * 1024 * 1024, u'b'))); // slow to parse
        // Neither not json nor the unknown type is handed on. Each only adds a log line, so binary
        // sees one line before it and the numbered echoes see two.
        peer.client->sendTextMessage(QStringLiteral("not json"));
        peer.client->sendBinaryMessage(echo(QStringLiteral("binary")).toUtf8());
        peer.client->sendTextMessage(QStringLiteral(R"({"type":"mystery"})"));
        for (int i = 0; i < 20; ++i)
            peer.client->sendTextMessage(echo(QString::number(i)));
        QStringList expected{"first after 0 log lines", "bbbbbbbb after 0 log lines",
                             "binary after 1 log lines"};
        for (int i = 0; i < 20; ++i)
            expected.append(QStringLiteral("%1 after 2 log lines").arg(i));
        QTRY_COMPARE(events, expected);
        const QStringList logged = TestSupport::capturedLog();
        QCOMPARE(logged.size(), 2);
        QVERIFY2(
            logged.at(0).startsWith(QLatin1String("[sidecar ws] decode error: dataCorrupted at the message: "
                                                  "The given data was not valid JSON")),
            qPrintable(logged.at(0)));
        // The rejected text itself follows raw= at the end of the line.
        QVERIFY(logged.at(0).endsWith(QLatin1String(" raw=not json")));
        QCOMPARE(logged.at(1), QStringLiteral("[sidecar ws] decode error: dataCorrupted at \"type\": unknown "
                                              "sidecar message type: mystery raw={\"type\":\"mystery\"}"));
    }

    // A burst of messages that came in while the window was busy is handed on a budget's worth a turn,
    // not all in one: in between, the window draws and takes keys.
    void receive_aBurstLeavesTheLoopTurnsInBetween()
    {
        Peer peer;
        // 200 messages are sent as soon as the connection arrives, so they queue up before the
        // first is handled.
        const int count = 200;
        connect(&peer.server, &QWebSocketServer::newConnection, this, [&peer] {
            for (int i = 0; i < count; ++i)
                peer.client->sendTextMessage(echo(QString::number(i)));
        });
        SidecarSocket socket;
        int handled = 0;
        int handledBeforeOtherWork = -1;
        connect(&socket, &SidecarSocket::messageReceived, this, [&](const SidecarInbound&) {
            // Each message costs the window 2 ms; by the end of the first the rest have come in.
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < 2) {
            }
            // The queued lambda runs only when the loop next turns, so handledBeforeOtherWork
            // counts the messages handed on in the turn that delivered the first.
            if (++handled == 1)
                QMetaObject::invokeMethod(
                    this, [&] { handledBeforeOtherWork = handled; }, Qt::QueuedConnection);
        });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_COMPARE(handled, count);
        // At 2 ms each, one budget of turnBudgetMs fits about turnBudgetMs / 2 messages. The bound
        // allows two budgets' worth plus two: a turnBudgetMs of 10 gives at most 12, far below
        // 200.
        QVERIFY2(handledBeforeOtherWork >= 1 &&
                     handledBeforeOtherWork <= 2 * int(SidecarSocket::turnBudgetMs / 2) + 2,
                 qPrintable(QString::number(handledBeforeOtherWork)));
    }

    void receive_dropsOversizedMessagesAndKeepsTheConnection()
    {
        Peer peer;
        SidecarSocket socket;
        // The 1024-byte bound is counted on the UTF-8 form, not in characters.
        socket.setMaxIncomingMessageBytes(1024);
        Received received;
        received.follow(socket, this);
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        peer.client->sendTextMessage(QString::fromUtf8(echoOfSize(1024)));             // at the bound: kept
        peer.client->sendTextMessage(QString::fromUtf8(echoOfSize(1025)));             // one byte over
        peer.client->sendTextMessage(QString::fromUtf8(echoOfSize(825, "\xc3\xa4")));  // 425 characters: kept
        // 625 characters is under 1024, but at two bytes per ä the message is 1225 bytes, so it is
        // dropped.
        peer.client->sendTextMessage(QString::fromUtf8(echoOfSize(1225, "\xc3\xa4"))); // 625 characters
        // Binary frames face the same bound. At 2000 bytes this one is dropped too, giving the
        // third dropped-message line.
        peer.client->sendBinaryMessage(echoOfSize(2000));
        peer.client->sendTextMessage(echo(QStringLiteral("small")));
        QTRY_COMPARE(received.texts.size(), 3);
        // The first kept message holds 1024 - 25 = 999 fill characters, and the second holds 400
        // ä.
        QCOMPARE(received.texts.at(0).size(), 1024 - 25);
        QCOMPARE(received.texts.at(1).size(), 400);
        QCOMPARE(received.texts.at(2), QStringLiteral("small"));
        const QStringList dropped =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: message of "));
        QCOMPARE(dropped.size(), 3);
        QVERIFY(dropped.at(0).contains(QLatin1String("1025 bytes")));
        QVERIFY(dropped.at(1).contains(QLatin1String("1225 bytes")));
    }

    // At the app's own bound: a reply carrying a 64 MiB file's text is handled; one byte more is dropped
    // with the decode-error line, and the connection goes on with the next message.
    void receive_atTheDefaultBound_handlesSixtyFourMebibytes()
    {
        constexpr qsizetype bound = 64 * 1024 * 1024;
        // The socket's default bound must be exactly this 64 MiB.
        QCOMPARE(SidecarSocket::defaultMaxIncomingMessageBytes, qint64(bound));
        Peer peer;
        SidecarSocket socket;
        QList<qsizetype> sizes;
        connect(&socket, &SidecarSocket::messageReceived, this, [&sizes](const SidecarInbound& m) {
            sizes.append(m.as<SidecarInbound::Echo>() ? m.as<SidecarInbound::Echo>()->text.size() : -1);
        });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        QTRY_VERIFY(peer.client->state() == QAbstractSocket::ConnectedState);
        {
            QByteArray message = echoOfSize(bound);
            // fromLatin1 is exact here because the message is all ASCII.
            peer.client->sendTextMessage(QString::fromLatin1(message));
            // One b inserted before the closing "} makes the message bound + 1 bytes.
            message.insert(message.size() - 2, 'b');
            peer.client->sendTextMessage(QString::fromLatin1(message));
        }
        peer.client->sendTextMessage(echo(QStringLiteral("next")));
        QTRY_VERIFY_WITH_TIMEOUT(sizes.size() == 2, 60000);
        // The bound-sized echo yields bound - 25 characters and next yields 4. The oversized
        // message yields nothing.
        QCOMPARE(sizes, (QList<qsizetype>{bound - 25, 4}));
        const QStringList dropped =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: message of "));
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.at(0).contains(QString::number(bound + 1) + QLatin1String(" bytes")),
                 qPrintable(dropped.at(0)));
        // The peer never saw a disconnect, so dropping an oversized message did not end the
        // connection.
        QCOMPARE(peer.closeCode, -1);
        QVERIFY(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).isEmpty());
    }

    void peerClose_logsOnceAndLaterSendsFail()
    {
        Peer peer;
        SidecarSocket socket;
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        QTRY_VERIFY(peer.client->state() == QAbstractSocket::ConnectedState);
        peer.client->close();
        QTRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(),
                     1);
        SendResult result;
        socket.sendText(QStringLiteral("late"), result.callback());
        // After the peer has closed, sendText fails at once, inside the call.
        QVERIFY(result.called);
        QVERIFY(!result.sent);
        QVERIFY(!result.error.isEmpty());
        QCoreApplication::processEvents();
        // Letting events run must not add a second recv-error line.
        QCOMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(), 1);
    }

    void close_saysGoingAway()
    {
        Peer peer;
        SidecarSocket socket;
        socket.open(peer.url(), QByteArrayLiteral("token"));
        SendResult result;
        socket.sendText(QStringLiteral("hello"), result.callback());
        QTRY_VERIFY(result.sent);
        socket.close();
        // close() sends the going-away code, which the peer records when it disconnects.
        QTRY_COMPARE(peer.closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    }

    void receive_refusesAMessageFarPastTheBoundWhileItArrives()
    {
        Peer peer;
        SidecarSocket socket;
        socket.setMaxIncomingMessageBytes(1024);
        Received received;
        received.follow(socket, this);
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        QTRY_VERIFY(peer.client->state() == QAbstractSocket::ConnectedState);
        peer.client->sendTextMessage(echo(QStringLiteral("before")));
        // Far past the bound: refused as it comes in rather than held whole and then dropped.
        peer.client->sendBinaryMessage(QByteArray(64 * 1024, 'z'));
        peer.client->sendTextMessage(echo(QStringLiteral("after")));
        // The socket ends the connection with the too-much-data code, so after is never delivered.
        QTRY_COMPARE(peer.closeCode, int(QWebSocketProtocol::CloseCodeTooMuchData));
        QTRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(),
                     1);
        QCOMPARE(received.texts, QStringList{"before"});
        const QStringList ended =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: "));
        QCOMPARE(ended.size(), 1);
        // The log names 2048 bytes, twice the 1024-byte bound set above.
        QVERIFY2(ended.at(0).contains(QLatin1String("refused a message of more than 2048 bytes")),
                 qPrintable(ended.at(0)));
    }
};

QTEST_GUILESS_MAIN(TestSidecarSocket)
#include "tst_sidecarsocket.moc"
