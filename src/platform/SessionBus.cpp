#include "platform/SessionBus.h"

#include <QFileInfo>
#include <QStandardPaths>

bool SessionBus::mayBeReached(const QProcessEnvironment& environment)
{
    if (!environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return true;
    const QString runtimeFolder = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtimeFolder.isEmpty() && QFileInfo::exists(runtimeFolder + QStringLiteral("/bus")))
        return true;
    // libdbus looks in its own install folder before PATH; GLib searches PATH.
    if (QFileInfo(QStringLiteral("/usr/bin/dbus-launch")).isExecutable())
        return true;
    const QStringList path =
        environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-launch"), path).isEmpty();
}

QDBusConnection SessionBus::connection()
{
    if (mayBeReached())
        return QDBusConnection::sessionBus();
    // A name no connection was ever made under: it stays unconnected, and calls on it fail at once.
    return QDBusConnection(QStringLiteral("kavri-no-session-bus"));
}
