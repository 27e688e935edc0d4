/*
 * Keeps two desktop flags, dark colour scheme and reduced motion, in step with the portal's
 * Settings interface. The constructor subscribes to SettingChanged first, then reads each of three
 * settings with a blocking call, falling back from ReadOne to Read. A setting whose portal did not
 * answer in time goes to an asynchronous read. Every value, whether from a reply, a late reply or
 * the signal, passes through apply, which maps namespace and key to a setter; the setters emit
 * only on a change.
 */
#include "platform/DesktopAppearance.h"

#include "platform/SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString enableAnimationsKey = QStringLiteral("enable-animations");

// Portal values arrive as variants, the older Read method wrapping them once more.
QVariant unwrap(QVariant value)
{
    // A loop rather than one unwrap, so the one-layer ReadOne value and the two-layer Read value
    // both come out plain.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

QDBusMessage readCall(const QString& method, const QString& nameSpace, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    call << nameSpace << key;
    return call;
}

std::optional<QVariant> valueOf(const QDBusMessage& reply)
{
    // An error reply or one with no arguments yields nothing, and the current flag stays as it
    // was.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return unwrap(reply.arguments().constFirst());
}

} // namespace

// Each first read on the session bus waits at most 800 ms.
DesktopAppearance::DesktopAppearance(QObject* parent)
    : DesktopAppearance(SessionBus::connection(), 800, parent)
{}

DesktopAppearance::DesktopAppearance(const QDBusConnection& bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Connecting by signature needs the argument types known to the meta-type system; in a process
    // that has not used D-Bus yet, QDBusVariant may not be, and the connection would silently fail.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before the reads means a change made while they run still arrives through the
    // signal.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    readAll(timeoutMs);
}

DesktopAppearance::~DesktopAppearance()
{
    if (m_bus.isConnected()) {
        // m_bus is a copy of a connection that may outlive this object, so the match set up in the
        // constructor is removed here.
        m_bus.disconnect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
}

bool DesktopAppearance::colorSchemeIsDark(const QVariant& value)
{
    bool ok = false;
    // A value that is not a number fails toUInt and so counts as light.
    const uint scheme = value.toUInt(&ok);
    return ok && scheme == 1;
}

void DesktopAppearance::readAll(int timeoutMs)
{
    // reduced-motion is read before enable-animations, so when the portal has it, apply has
    // already set m_hasReducedMotionKey and the GNOME value is ignored.
    const QList<QPair<QString, QString>> settings = {
        {appearanceNamespace, colorSchemeKey},
        {appearanceNamespace, reducedMotionKey},
        {gnomeInterfaceNamespace, enableAnimationsKey},
    };
    for (const auto& [nameSpace, key] : settings) {
        // ReadOne is the current method; portals older than version 2 only offer Read.
        QDBusMessage reply =
            m_bus.call(readCall(QStringLiteral("ReadOne"), nameSpace, key), QDBus::Block, timeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            reply = m_bus.call(readCall(QStringLiteral("Read"), nameSpace, key), QDBus::Block, timeoutMs);
        }
        if (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
            // A portal that is still starting answers later; take its answer when it comes.
            readLater(nameSpace, key);
            continue;
        }
        if (const auto value = valueOf(reply))
            apply(nameSpace, key, *value);
    }
}

void DesktopAppearance::readLater(const QString& nameSpace, const QString& key)
{
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(readCall(QStringLiteral("Read"), nameSpace, key), 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, nameSpace, key](QDBusPendingCallWatcher* w) {
                // The watcher is a child of this object; deleteLater frees it once its reply is
                // handled.
                w->deleteLater();
                if (const auto value = valueOf(w->reply()))
                    apply(nameSpace, key, *value);
            });
}

void DesktopAppearance::onSettingChanged(const QString& nameSpace, const QString& key,
                                         const QDBusVariant& value)
{
    apply(nameSpace, key, unwrap(value.variant()));
}

void DesktopAppearance::apply(const QString& nameSpace, const QString& key, const QVariant& value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        setPrefersDark(colorSchemeIsDark(value));
    } else if (nameSpace == appearanceNamespace && key == reducedMotionKey) {
        m_hasReducedMotionKey = true;
        // Only 1 means reduce; any other value, including one that is not a number, leaves motion
        // on.
        setReduceMotion(value.toUInt() == 1);
    } else if (nameSpace == gnomeInterfaceNamespace && key == enableAnimationsKey && !m_hasReducedMotionKey) {
        // Animations disabled means reduce motion. This source counts only until the portal's own
        // key has been seen.
        setReduceMotion(!value.toBool());
    }
}

void DesktopAppearance::setPrefersDark(bool dark)
{
    // A read that matches the current value emits nothing, so a light desktop at start gives no
    // prefersDarkChanged.
    if (m_prefersDark == dark)
        return;
    m_prefersDark = dark;
    Q_EMIT prefersDarkChanged(dark);
}

void DesktopAppearance::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}
