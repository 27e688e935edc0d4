#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

// The Linux desktops' keys on top of the shortcut catalogue, for the whole application while it lives:
// - Shift+F10 and the Menu key open the focused control's context menu, both the same way: a keyboard
//   context menu event to the focused widget (the platform's own event for the Menu key, which X11
//   sends at the pointer, is dropped so that only one menu opens), with its first item current and
//   arrows that stop at its ends rather than wrapping round to a row menu's last, removing item;
// - Return and keypad Enter press the focused button when the button itself does nothing with them;
// - Ctrl+PgDn / Ctrl+PgUp and Ctrl+Tab / Ctrl+Shift+Tab run the next / previous tab commands while the
//   focus is inside the tabs' area, a text field or a list there included (before the list pages).
// It never acts on a key another widget already took as a shortcut, and holds no state of its own
// beyond the tabs' area and its two commands.
class DesktopKeys final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopKeys)

public:
    // Watches the application's events from now until it is deleted.
    explicit DesktopKeys(QObject* parent = nullptr);
    ~DesktopKeys() override;

    // Where the tab keys work, and what they run (none: nowhere).
    void setTabArea(QWidget* area, QAction* previous, QAction* next);

    // Whether `event` asks for the context menu (Shift+F10 or the Menu key, with no other modifier).
    static bool isContextMenuKey(const QKeyEvent& event);
    // The tab the keys ask for: +1 next, -1 previous, 0 for any other key.
    static int tabStep(const QKeyEvent& event);
    // Opens `widget`'s context menu as the keyboard does (the event goes on to its parents when it
    // ignores it).
    static void openContextMenu(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool pressButton(QWidget* focused, QKeyEvent& event);

    QPointer<QWidget> m_tabArea;
    QPointer<QAction> m_previous;
    QPointer<QAction> m_next;
};
