#include "chat/EscapeKeyMonitor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
int g_installed = 0;

// A layer over the window that stands for a window of its own (the account popover, the keyboard
// shortcuts panel) is made a sub-window; a key typed while the focus is inside it belongs to it, as
// to a menu. (The focus, not the receiver: an unused key travels on to the parents outside it.)
bool focusInsideSubWindow()
{
    for (QWidget* w = QApplication::focusWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (w->windowType() == Qt::SubWindow)
            return true;
    }
    return false;
}
} // namespace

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
    // Escape belongs to whatever is open over the chat: a menu, a context menu, a dialog, another
    // window, or a popover over this one.
    if (!m_view || !m_view->window() || m_view->window() != QApplication::activeWindow())
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() || focusInsideSubWindow())
        return false;
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key->modifiers() & held)
        return false;
    // A press that is not used travels on to the focused widget's parents and passes here again for
    // each; the chain changes nothing when it answers false, so asking again is harmless.
    return m_onEscape && m_onEscape();
}
