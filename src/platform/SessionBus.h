#pragma once

#include <QDBusConnection>
#include <QProcessEnvironment>

// The user's session bus, as every desktop service of the app reaches it (appearance, keyring,
// notifications, the file manager).
//
// With no bus address in the environment and no bus socket in the runtime folder, the D-Bus
// libraries try to start a bus for the X display through "dbus-launch". Where that program is not
// installed the attempt can only fail, and it fails only after forking the whole process and trying
// every folder of PATH, each time a library looks for the bus: the fork copies the page tables of a
// large process while its other threads wait, several milliseconds during start-up. Such a machine
// has no session bus to reach, and the services are treated as absent from the start, as they would
// be after the failed attempt.
class SessionBus
{
public:
    // False only when no bus address is known and no "dbus-launch" could start one.
    static bool
    mayBeReached(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    // The session bus, or a connection that is not connected when none can be reached.
    static QDBusConnection connection();
};
