#include "components/DesktopKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Menus opened by openContextMenu that have not yet been shown.
int keyboardMenusOpening = 0;
constexpr const char* keyboardMenuProperty = "kavriOpenedFromKeyboard";

// The items the arrows stop on, top to bottom.
QList<QAction*> reachableItems(const QMenu* menu)
{
    QList<QAction*> items;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible() && action->isEnabled())
            items << action;
    }
    return items;
}

// A menu opened from the keyboard starts on its first item, as the desktop's menus do, so Down goes
// to the second item and Return runs the first.
void makeFirstItemCurrent(QMenu* menu)
{
    menu->setProperty(keyboardMenuProperty, true);
    // Once the menu has placed itself: showing it clears the current item.
    QTimer::singleShot(0, menu, [menu] {
        const QList<QAction*> items = reachableItems(menu);
        if (!menu->activeAction() && menu->isVisible() && !items.isEmpty())
            menu->setActiveAction(items.first());
    });
}

// In such a menu the arrows stop at its ends rather than wrapping round: Up from the first item
// would land on the last, which in a row's menu is the one that removes ("Remove Workspace").
bool stopsAtTheEnd(const QMenu* menu, const QKeyEvent& key)
{
    if (!menu->property(keyboardMenuProperty).toBool() || key.modifiers() & ~Qt::KeypadModifier)
        return false;
    const QList<QAction*> items = reachableItems(menu);
    if (items.isEmpty() || !menu->activeAction())
        return false;
    return (key.key() == Qt::Key_Up && menu->activeAction() == items.first()) ||
           (key.key() == Qt::Key_Down && menu->activeAction() == items.last());
}

} // namespace

DesktopKeys::DesktopKeys(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

DesktopKeys::~DesktopKeys()
{
    qApp->removeEventFilter(this);
}

void DesktopKeys::setTabArea(QWidget* area, QAction* previous, QAction* next)
{
    m_tabArea = area;
    m_previous = previous;
    m_next = next;
}

bool DesktopKeys::isContextMenuKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Menu)
        return modifiers == Qt::NoModifier;
    return event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier;
}

int DesktopKeys::tabStep(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    switch (event.key()) {
    case Qt::Key_PageDown:
        return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp:
        return modifiers == Qt::ControlModifier ? -1 : 0;
    case Qt::Key_Tab:
        if (modifiers == Qt::ControlModifier)
            return 1;
        return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) ? -1 : 0;
    case Qt::Key_Backtab:
        // X11 reports Shift+Tab as its own key, with Shift still held.
        return modifiers == (Qt::ControlModifier | Qt::ShiftModifier) || modifiers == Qt::ControlModifier ? -1
                                                                                                          : 0;
    default:
        return 0;
    }
}

void DesktopKeys::openContextMenu(QWidget* widget)
{
    // Where Qt itself puts a keyboard menu: the widget's text cursor, else its middle. Lists and trees
    // place their own by the current row.
    const QPoint pos = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, pos, widget->mapToGlobal(pos));
    ++keyboardMenusOpening;
    // The menu may run its own loop inside this call: the count goes back down once it is shown.
    const int before = keyboardMenusOpening;
    QCoreApplication::sendEvent(widget, &menu);
    if (keyboardMenusOpening == before)
        --keyboardMenusOpening;
}

bool DesktopKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && keyboardMenusOpening > 0) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            --keyboardMenusOpening;
            makeFirstItemCurrent(menu);
            return false;
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        // X11's own menu for the Menu key comes to the window after the key, which opened one already.
        auto* menu = static_cast<QContextMenuEvent*>(event);
        return menu->reason() == QContextMenuEvent::Keyboard && menu->spontaneous() &&
               qobject_cast<QWindow*>(watched) != nullptr;
    }
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    if (auto* menu = qobject_cast<QMenu*>(watched))
        return stopsAtTheEnd(menu, *static_cast<QKeyEvent*>(event));
    auto* focused = static_cast<QWidget*>(watched);
    // The key on its way to the focused widget, not one passed on to its parents after it.
    if (!focused->hasFocus())
        return false;
    auto& key = *static_cast<QKeyEvent*>(event);
    if (isContextMenuKey(key)) {
        openContextMenu(focused);
        return true;
    }
    if (const int step = tabStep(key)) {
        QAction* command = step > 0 ? m_next.data() : m_previous.data();
        if (!m_tabArea || !command || !m_tabArea->isAncestorOf(focused))
            return false;
        if (command->isEnabled())
            command->trigger();
        return true;
    }
    return pressButton(focused, key);
}

bool DesktopKeys::pressButton(QWidget* focused, QKeyEvent& event)
{
    auto* button = qobject_cast<QAbstractButton*>(focused);
    if (!button || (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
        (event.modifiers() & ~Qt::KeypadModifier))
        return false;
    // The button's own handling first (a menu button opens its menu, a dialog's button does as the
    // dialog says), without passing the key on to its parents; only a key it ignores presses it.
    QKeyEvent own(event.type(), event.key(), event.modifiers(), event.text(), event.isAutoRepeat(),
                  ushort(event.count()));
    own.setAccepted(true);
    static_cast<QObject*>(button)->event(&own);
    if (!own.isAccepted() && button->isEnabled())
        button->click();
    return true;
}
