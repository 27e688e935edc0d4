#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus) : m_bus(bus) {}

void DesktopNotifier::post(const Notification& notification)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The service numbers notifications itself; our identifier has no place in the call. The sound is
    // the desktop's standard one for a new message.
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    call << QStringLiteral("Kavri") << uint(0) << QString() << notification.title << notification.body
         << QStringList() << hints << int(-1);
    m_bus.asyncCall(call);
}
