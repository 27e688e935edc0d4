#pragma once

#include <QString>

// Posts a user notification about a finished chat turn. An interface so the engine link can be tested
// with a recording notifier; DesktopNotifier is the real one.
class TurnNotifier
{
public:
    struct Notification
    {
        QString identifier; // a new UUID text per notification
        QString title;
        QString body;
    };

    virtual ~TurnNotifier() = default;
    // Fire and forget: the outcome is never reported and a missing notification service is no error.
    virtual void post(const Notification& notification) = 0;
};
