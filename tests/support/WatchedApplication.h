#pragma once

#include "support/TurnWatch.h"

namespace TestSupport {

// A test's application (`Base`: QApplication, QGuiApplication or QCoreApplication) whose deliveries on
// its own thread are watched by a `TurnWatch`.
template <class Base> class WatchedApplication final : public Base
{
public:
    WatchedApplication(int& argc, char** argv) : Base(argc, argv) { m_watch.start(); }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!m_watch.watches())
            return Base::notify(receiver, event);
        m_watch.begin(receiver, event);
        // An exception out of a delivery ends the test anyway; the watch needs no unwinding.
        const bool result = Base::notify(receiver, event);
        m_watch.end();
        return result;
    }

private:
    TurnWatch m_watch;
};

} // namespace TestSupport
