#include "platform/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Markup-capable services read the body as markup; ours is plain text (a folder name may hold "<" or "&").
QString escapeMarkup(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus) : m_bus(bus) {}

void DesktopNotifier::post(const Notification& notification)
{
    if (!m_bus.isConnected())
        return;
    // Whether the body must be escaped depends on the service, so ask it first; neither call is waited for.
    const QDBusMessage capabilitiesCall =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(capabilitiesCall));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [bus = m_bus, notification](QDBusPendingCallWatcher* finished) mutable {
            finished->deleteLater();
            const QDBusPendingReply<QStringList> capabilities = *finished;
            if (capabilities.isError())
                return; // no notification service: dropped quietly
            const bool markup = capabilities.value().contains(QStringLiteral("body-markup"));
            QDBusMessage call =
                QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
            // The service numbers notifications itself; our identifier has no place in the
            // call. The sound is the desktop's standard one for a new message.
            const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
            call << QStringLiteral("Kavri") << uint(0) << QString() << notification.title
                 << (markup ? escapeMarkup(notification.body) : notification.body) << QStringList() << hints
                 << int(-1);
            bus.asyncCall(call);
        });
}
