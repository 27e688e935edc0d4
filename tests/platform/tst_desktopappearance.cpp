#include "platform/DesktopAppearance.h"
#include "support/FakeDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString gnome = QStringLiteral("org.gnome.desktop.interface");

// A connection of its own per reader: a shared one keeps what it learnt about the portal names of
// earlier tests, and can then drop the signals of this test's portal as coming from a stale owner.
class OwnBus
{
public:
    OwnBus()
        : m_name(QStringLiteral("kavri-appearance-reader-%1").arg(++s_count)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {}
    ~OwnBus() { QDBusConnection::disconnectFromBus(m_name); }
    OwnBus(const OwnBus&) = delete;
    OwnBus& operator=(const OwnBus&) = delete;
    operator QDBusConnection() const { return m_bus; }

private:
    static inline int s_count = 0;
    QString m_name;
    QDBusConnection m_bus;
};

// The portal sends its answer to a call after the signals it sent before the call, so once a read
// over the reader's connection returns, those signals have reached it too; sending what was posted
// hands them to the reader.
void portalAnswers(const QDBusConnection& bus)
{
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.example") << QStringLiteral("color-scheme");
    bus.call(read);
    QCoreApplication::sendPostedEvents();
}
} // namespace

class TestDesktopAppearance : public QObject
{
    Q_OBJECT

private slots:
    void colorScheme_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dark");
        QTest::newRow("no preference") << QVariant(uint(0)) << false;
        QTest::newRow("prefer dark") << QVariant(uint(1)) << true;
        QTest::newRow("prefer light") << QVariant(uint(2)) << false;
        QTest::newRow("unknown number") << QVariant(uint(7)) << false;
        QTest::newRow("not a number") << QVariant(QStringLiteral("dark")) << false;
    }
    void colorScheme()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, dark);
        QCOMPARE(DesktopAppearance::colorSchemeIsDark(value), dark);
    }

    void read_takesValuesFromPortal_data()
    {
        QTest::addColumn<bool>("offersReadOne");
        QTest::newRow("ReadOne") << true;
        QTest::newRow("Read only (older portal)") << false;
    }
    void read_takesValuesFromPortal()
    {
        QFETCH(bool, offersReadOne);
        FakeDesktopPortal portal(offersReadOne);
        QVERIFY(portal.start());
        portal.setValue(appearance, QStringLiteral("color-scheme"), uint(1));
        portal.setValue(appearance, QStringLiteral("reduced-motion"), uint(1));
        OwnBus bus;
        DesktopAppearance desktop(bus, 2000);
        QVERIFY(desktop.prefersDark());
        QVERIFY(desktop.reduceMotion());
    }

    void read_withoutPortal_isLightWithMotion()
    {
        OwnBus bus;
        DesktopAppearance desktop(bus, 2000);
        QVERIFY(!desktop.prefersDark());
        QVERIFY(!desktop.reduceMotion());
    }

    void read_withoutBus_isLightWithMotion()
    {
        DesktopAppearance desktop(QDBusConnection(QStringLiteral("no-such-connection")), 2000);
        QVERIFY(!desktop.prefersDark());
        QVERIFY(!desktop.reduceMotion());
    }

    void reduceMotion_fallsBackToGnomeAnimations()
    {
        FakeDesktopPortal portal;
        QVERIFY(portal.start());
        portal.setValue(gnome, QStringLiteral("enable-animations"), false);
        OwnBus bus;
        DesktopAppearance desktop(bus, 2000);
        QVERIFY(desktop.reduceMotion());
    }

    void reduceMotion_portalKeyWinsOverGnome()
    {
        FakeDesktopPortal portal;
        QVERIFY(portal.start());
        portal.setValue(appearance, QStringLiteral("reduced-motion"), uint(0));
        portal.setValue(gnome, QStringLiteral("enable-animations"), false);
        OwnBus bus;
        DesktopAppearance desktop(bus, 2000);
        QVERIFY(!desktop.reduceMotion());
    }

    void settingChanged_updatesAndSignalsOnce()
    {
        FakeDesktopPortal portal;
        QVERIFY(portal.start());
        portal.setValue(appearance, QStringLiteral("color-scheme"), uint(2));
        OwnBus bus;
        DesktopAppearance desktop(bus, 2000);
        QVERIFY(!desktop.prefersDark());
        QSignalSpy spy(&desktop, &DesktopAppearance::prefersDarkChanged);
        // Name-owner news about the portals of earlier tests can reach this connection late and make
        // it drop the portal's signals for a moment, so a change is announced again until heard.
        // Repeating an announcement must not signal again.
        const auto announceUntil = [&](const QString& nameSpace, uint value, int count) {
            for (int i = 0; i < 100 && spy.count() < count; ++i) {
                portal.setValue(nameSpace, QStringLiteral("color-scheme"), value, true);
                (void)spy.wait(50);
            }
            return spy.count() == count;
        };

        QVERIFY(announceUntil(appearance, 1, 1));
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(desktop.prefersDark());
        portal.setValue(appearance, QStringLiteral("color-scheme"), uint(1), true);
        portalAnswers(bus);
        QCOMPARE(spy.count(), 1);

        // An unrelated setting that would mean light changes nothing.
        portal.setValue(QStringLiteral("org.example"), QStringLiteral("color-scheme"), uint(2), true);
        portalAnswers(bus);
        QCOMPARE(spy.count(), 1);
        QVERIFY(desktop.prefersDark());

        QVERIFY(announceUntil(appearance, 0, 2));
        QCOMPARE(spy.at(1).at(0).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestDesktopAppearance)
#include "tst_desktopappearance.moc"
