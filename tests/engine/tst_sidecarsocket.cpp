#include "engine/SidecarSocket.h"

#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// An in-process WebSocket peer on 127.0.0.1 standing in for the engine's end of the connection.
class Peer : public QObject
{
public:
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
    int closeCode = -1;
};

struct SendResult
{
    bool called = false;
    bool sent = false;
    QString error;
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
        socket.open(peer.url(), QByteArrayLiteral("token"));
        SendResult first;
        SendResult second;
        socket.sendText(QStringLiteral("one"), first.callback());
        socket.sendText(QStringLiteral("two"), second.callback());
        QVERIFY(!first.called); // held, not failed
        QTRY_VERIFY(first.called && second.called);
        QVERIFY(first.sent && second.sent);
        QTRY_COMPARE(peer.received, (QStringList{"one", "two"}));
    }

    void send_failsWhenTheHandshakeFails()
    {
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
        QVERIFY(!result.error.isEmpty());
        QTRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(),
                     1);
    }

    void receive_passesTextAndUtf8BinaryFramesButDropsOtherBytes()
    {
        Peer peer;
        SidecarSocket socket;
        QStringList texts;
        connect(&socket, &SidecarSocket::textReceived, this, [&texts](const QString& t) { texts.append(t); });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        peer.client->sendTextMessage(QStringLiteral("text frame"));
        peer.client->sendBinaryMessage(QByteArray("bin\xc3\xa4ry"));
        peer.client->sendBinaryMessage(QByteArray("\xc3\x28 not utf-8"));
        peer.client->sendTextMessage(QStringLiteral("after"));
        QTRY_COMPARE(texts, (QStringList{"text frame", QStringLiteral("binäry"), "after"}));
        QVERIFY(TestSupport::capturedLog().isEmpty());
    }

    void receive_dropsOversizedMessagesAndKeepsTheConnection()
    {
        Peer peer;
        SidecarSocket socket;
        socket.setMaxIncomingMessageBytes(1024);
        QStringList texts;
        connect(&socket, &SidecarSocket::textReceived, this, [&texts](const QString& t) { texts.append(t); });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        peer.client->sendTextMessage(QString(1024, 'a'));          // at the bound: kept
        peer.client->sendTextMessage(QString(1025, 'b'));          // one byte over
        peer.client->sendTextMessage(QString(400, QChar(0x00e4))); // 400 characters but 800 bytes: kept
        peer.client->sendTextMessage(QString(600, QChar(0x00e4))); // 1200 bytes
        peer.client->sendBinaryMessage(QByteArray(2000, 'c'));
        peer.client->sendTextMessage(QStringLiteral("small"));
        QTRY_COMPARE(texts.size(), 3);
        QCOMPARE(texts.at(0).size(), 1024);
        QCOMPARE(texts.at(1).size(), 400);
        QCOMPARE(texts.at(2), QStringLiteral("small"));
        const QStringList dropped =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: message of "));
        QCOMPARE(dropped.size(), 3);
        QVERIFY(dropped.at(0).contains(QLatin1String("1025 bytes")));
        QVERIFY(dropped.at(1).contains(QLatin1String("1200 bytes")));
    }

    // At the app's own bound: a reply carrying a 64 MiB file's text is handled; one byte more is dropped
    // with the decode-error line, and the connection goes on with the next message.
    void receive_atTheDefaultBound_handlesSixtyFourMebibytes()
    {
        constexpr qsizetype bound = 64 * 1024 * 1024;
        QCOMPARE(SidecarSocket::defaultMaxIncomingMessageBytes, qint64(bound));
        Peer peer;
        SidecarSocket socket;
        QList<qsizetype> sizes;
        connect(&socket, &SidecarSocket::textReceived, this,
                [&sizes](const QString& t) { sizes.append(t.size()); });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        QTRY_VERIFY(peer.client->state() == QAbstractSocket::ConnectedState);
        {
            QString text(bound, QLatin1Char('a'));
            peer.client->sendTextMessage(text);
            text.append(QLatin1Char('b'));
            peer.client->sendTextMessage(text);
        }
        peer.client->sendTextMessage(QStringLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(sizes.size() == 2, 60000);
        QCOMPARE(sizes, (QList<qsizetype>{bound, 4}));
        const QStringList dropped =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: message of "));
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.at(0).contains(QString::number(bound + 1) + QLatin1String(" bytes")),
                 qPrintable(dropped.at(0)));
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
        QVERIFY(result.called);
        QVERIFY(!result.sent);
        QVERIFY(!result.error.isEmpty());
        QCoreApplication::processEvents();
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
        QTRY_COMPARE(peer.closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
    }

    void receive_refusesAMessageFarPastTheBoundWhileItArrives()
    {
        Peer peer;
        SidecarSocket socket;
        socket.setMaxIncomingMessageBytes(1024);
        QStringList texts;
        connect(&socket, &SidecarSocket::textReceived, this, [&texts](const QString& t) { texts.append(t); });
        socket.open(peer.url(), QByteArrayLiteral("token"));
        QTRY_VERIFY(peer.client);
        QTRY_VERIFY(peer.client->state() == QAbstractSocket::ConnectedState);
        peer.client->sendTextMessage(QStringLiteral("before"));
        // Far past the bound: refused as it comes in rather than held whole and then dropped.
        peer.client->sendBinaryMessage(QByteArray(64 * 1024, 'z'));
        peer.client->sendTextMessage(QStringLiteral("after"));
        QTRY_COMPARE(peer.closeCode, int(QWebSocketProtocol::CloseCodeTooMuchData));
        QCOMPARE(texts, QStringList{"before"});
        const QStringList ended =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: "));
        QCOMPARE(ended.size(), 1);
        QVERIFY2(ended.at(0).contains(QLatin1String("refused a message of more than 2048 bytes")),
                 qPrintable(ended.at(0)));
    }
};

QTEST_GUILESS_MAIN(TestSidecarSocket)
#include "tst_sidecarsocket.moc"
