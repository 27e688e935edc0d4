#include "chat/EscapeKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
int g_installed = 0;
}

EscapeKeyMonitor::EscapeKeyMonitor(QWidget* view, std::function<bool()> onEscape)
    : QObject(view), m_view(view), m_onEscape(std::move(onEscape))
{
    QCoreApplication::instance()->installEventFilter(this);
    ++g_installed;
}

EscapeKeyMonitor::~EscapeKeyMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    --g_installed;
}

int EscapeKeyMonitor::installedCount()
{
    return g_installed;
}

bool EscapeKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape)
        return false;
    if (!m_view || !m_view->window() || !m_view->window()->isActiveWindow())
        return false;
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->modifiers() & held)
        return false;
    // A press that is not used travels on to the focused widget's parents and passes here again for
    // each; the chain changes nothing when it answers false, so asking again is harmless.
    return m_onEscape && m_onEscape();
}
