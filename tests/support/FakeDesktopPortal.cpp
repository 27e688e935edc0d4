/*
 * Serves the desktop portal's Settings interface on its own session-bus connection from a worker
 * thread. FakeDesktopPortal creates a FakePortalSettings, moves it to that thread and, in start(),
 * exports its slots at the portal path and claims the portal name. setValue writes the shared hash
 * under a mutex, because bus calls reach the object on the worker thread while the test writes
 * from its own. The destructor gives up the name before the object and the thread go.
 */
#include "FakeDesktopPortal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
} // namespace

class FakePortalSettings final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortalSettings(bool offersReadOne) : m_offersReadOne(offersReadOne) {}

    void set(const QString& key, const QVariant& value)
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
    }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!m_offersReadOne) {
            // The UnknownMethod error lets a caller turn to Read instead; once an error reply has
            // been sent, the empty value returned here is not sent.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method ReadOne"));
            return {};
        }
        return lookup(nameSpace, key, false);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key) { return lookup(nameSpace, key, true); }

private:
    QDBusVariant lookup(const QString& nameSpace, const QString& key, bool wrapTwice)
    {
        QMutexLocker lock(&m_mutex);
        // Values are stored under namespace, a slash, then key, the same form setValue writes:
        // namespace "a.b" with key "c" is found as "a.b/c".
        const auto it = m_values.constFind(nameSpace + QLatin1Char('/') + key);
        if (it == m_values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The old Read method wraps the value in one more variant.
        if (wrapTwice)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
        return QDBusVariant(*it);
    }

    bool m_offersReadOne;
    QMutex m_mutex;
    QHash<QString, QVariant> m_values;
};

// The connection name includes this object's address, so two portals alive at the same time use
// separate named connections.
FakeDesktopPortal::FakeDesktopPortal(bool offersReadOne)
    : m_connectionName(QStringLiteral("kavri-fake-portal-%1").arg(quintptr(this)))
{
    m_thread = new QThread;
    m_settings = new FakePortalSettings(offersReadOne);
    m_settings->moveToThread(m_thread);
    m_thread->start();
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    if (m_started) {
        QDBusConnection bus(m_connectionName);
        bus.unregisterObject(path);
        bus.unregisterService(service);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    // The settings object lives on the worker thread, so its deletion is queued to that thread
    // before the thread's loop is stopped and joined.
    QMetaObject::invokeMethod(m_settings, &QObject::deleteLater);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

bool FakeDesktopPortal::start()
{
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(path, m_settings, QDBusConnection::ExportAllSlots))
        return false;
    if (!bus.registerService(service))
        return false;
    m_started = true;
    return true;
}

void FakeDesktopPortal::setValue(const QString& nameSpace, const QString& key, const QVariant& value,
                                 bool announce)
{
    m_settings->set(nameSpace + QLatin1Char('/') + key, value);
    // Before start() there is no connection to send on, so only the stored value changes.
    if (!announce || !m_started)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
    // The signal carries the namespace, the key and the value wrapped once in a variant.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    QDBusConnection(m_connectionName).send(signal);
}

#include "FakeDesktopPortal.moc"
