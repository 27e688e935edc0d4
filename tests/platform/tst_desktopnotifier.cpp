/*
 * Tests DesktopNotifier against a fake org.freedesktop.Notifications service registered on a
 * separate session-bus connection. A post must reach the service's Notify with app name, summary
 * and body, plus a sound-name hint. The body is escaped only when the service lists body-markup
 * among its capabilities. With no service or no bus at all, the notification is dropped without a
 * log line.
 */
#include "platform/DesktopNotifier.h"

#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QTest>
#include <QVariantMap>

// A notification service as desktops provide it, registered on its own bus connection.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The fields of one Notify call that the tests check.
    struct Call
    {
        QString appName;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    // Calls are appended in arrival order; Notify returns the new count as its id, so ids start at
    // 1.
    QList<Call> calls;
    // "body" alone means the service shows plain text; each data row replaces this list.
    QStringList capabilities{QStringLiteral("body")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // Unnamed parameters follow the Notifications signature: replaces id, icon, actions and
    // timeout, all ignored here.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        calls.append({appName, summary, body, hints});
        return uint(calls.size());
    }
};

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void post_reachesTheNotificationService_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("delivered");
        QTest::newRow("plain") << QStringList{"body"} << "work: chat turn finished (25s)."
                               << "work: chat turn finished (25s).";
        QTest::newRow("plain-text service gets the text as it is")
            << QStringList{"body"} << "R&D <b>: chat turn finished (25s)."
            << "R&D <b>: chat turn finished (25s).";
        // Only a markup service gets &, < and > as entities; the plain-text row above shows the
        // same text passed through unchanged.
        QTest::newRow("markup service gets it escaped")
            << QStringList{"body", "body-markup"} << "R&D <b>: chat turn finished (25s)."
            << "R&amp;D &lt;b&gt;: chat turn finished (25s).";
    }

    void post_reachesTheNotificationService()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, delivered);
        // A named connection of its own makes the service a separate bus client from the notifier.
        QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "service");
        QVERIFY(serviceBus.isConnected());
        FakeNotifications service;
        service.capabilities = capabilities;
        QVERIFY(serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                          QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus.registerService("org.freedesktop.Notifications"));

        DesktopNotifier notifier;
        notifier.post({QStringLiteral("ID"), QStringLiteral("Kavri"), body});
        // Delivery goes over the bus asynchronously, so QTRY spins the event loop until the call
        // lands.
        QTRY_COMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.first().appName, QStringLiteral("Kavri"));
        QCOMPARE(service.calls.first().summary, QStringLiteral("Kavri"));
        QCOMPARE(service.calls.first().body, delivered);
        QVERIFY(service.calls.first().hints.contains(QStringLiteral("sound-name")));
        // Releasing the name, the object and the named connection lets the next row register them
        // again under the same names.
        serviceBus.unregisterService("org.freedesktop.Notifications");
        serviceBus.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("service");
    }

    void post_withoutServiceOrBus_isDroppedQuietly()
    {
        // Everything logged from here on is captured so the test can require that nothing was.
        TestSupport::captureLog();
        DesktopNotifier noService;
        noService.post({QStringLiteral("ID"), QStringLiteral("Kavri"), QStringLiteral("nobody listens")});
        // No bus listens at this path, so the connection is never made and the notifier gets a
        // dead bus.
        QDBusConnection noBus =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
        QVERIFY(!noBus.isConnected());
        DesktopNotifier withoutBus(noBus);
        withoutBus.post({QStringLiteral("ID"), QStringLiteral("Kavri"), QStringLiteral("no bus")});
        // Replies come in the order of the calls: once a later call is answered, the missing
        // service's error has arrived too, and sending what was posted hands it to the notifier.
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        QCoreApplication::sendPostedEvents();
        // An empty log proves that both failures were handled quietly rather than reported.
        QVERIFY(TestSupport::capturedLog().isEmpty());
        TestSupport::releaseLog();
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "tst_desktopnotifier.moc"
