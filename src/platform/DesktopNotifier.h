#pragma once

#include "platform/SessionBus.h"
#include "platform/TurnNotifier.h"

#include <QDBusConnection>

// Desktop notifications through org.freedesktop.Notifications on the session bus. There is no
// permission to ask for; with no session bus or no notification service the notification is dropped
// quietly. The body is plain text, escaped for services that read it as markup. Never blocks: no call
// is waited for.
class DesktopNotifier final : public TurnNotifier
{
public:
    explicit DesktopNotifier(const QDBusConnection& bus = SessionBus::connection());

    void post(const Notification& notification) override;

private:
    QDBusConnection m_bus;
};
