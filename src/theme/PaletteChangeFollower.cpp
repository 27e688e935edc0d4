/*
 * Folds the palette change events of its owner and every watched object into one deferred call of
 * the apply function.
 */
#include "theme/PaletteChangeFollower.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

PaletteChangeFollower::PaletteChangeFollower(QWidget* owner, std::function<void()> apply)
    : QObject(owner), m_apply(std::move(apply))
{
    watch(owner);
}

void PaletteChangeFollower::watch(QObject* object)
{
    if (object)
        object->installEventFilter(this);
}

void PaletteChangeFollower::applyNow()
{
    m_applying = true;
    m_apply();
    m_applying = false;
}

bool PaletteChangeFollower::eventFilter(QObject*, QEvent* event)
{
    // m_pending drops repeats until the zero-delay timer fires; m_applying drops change events
    // sent while apply runs, such as the one its own setPalette causes.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        !m_applying && !m_pending) {
        m_pending = true;
        // The timer's context is the follower, so the call is dropped if the follower is destroyed
        // before it fires.
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            applyNow();
        });
    }
    return false;
}
