/*
 * Runs the keep callback when a termination signal arrives. It ends the application when the
 * callback reports the window closed, or when the bound timer fires first. Flags stop a signal
 * that arrives during a keep from starting another, and stop a late answer after the end from
 * ending twice.
 */
#include "app/SignalEnd.h"

#include "platform/Log.h"

#include <QPointer>

SignalEnd::SignalEnd(Keep keep, std::function<void()> end, std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), m_keep(std::move(keep)), m_end(std::move(end))
{
    m_bound.setSingleShot(true);
    m_bound.setInterval(limit);
    connect(&m_bound, &QTimer::timeout, this, [this] {
        kavriLog(
            QStringLiteral("[App] keeping the unsaved edits took too long; ending without waiting for it"));
        // Set before m_end runs, so an answer from the keep that arrives later is ignored.
        m_ended = true;
        m_end();
    });
}

void SignalEnd::received()
{
    if (m_ended || m_keeping)
        return;
    m_keeping = true;
    // Once the question is up, only a copy kept ends the application: the user is there to answer.
    if (!m_asked)
        m_bound.start();
    // The QPointer makes the answer a no-op if this object was deleted before the keep called
    // back.
    m_keep([self = QPointer<SignalEnd>(this)](bool closed) {
        if (!self || self->m_ended)
            return;
        self->m_keeping = false;
        self->m_bound.stop();
        if (closed) {
            self->m_ended = true;
            self->m_end();
        } else {
            self->m_asked = true;
        }
    });
}
