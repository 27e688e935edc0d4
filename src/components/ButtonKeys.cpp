/*
 * Makes Return and keypad Enter click a button, either from the button's own key handler or
 * through an event filter that the button parents.
 */
#include "components/ButtonKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

class ReturnPresses final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter is installed only on the button it is built for, so the cast to
        // QAbstractButton holds.
        if (event->type() == QEvent::KeyPress)
            return ButtonKeys::pressOnReturn(static_cast<QAbstractButton*>(watched),
                                             static_cast<QKeyEvent*>(event));
        return false;
    }
};

} // namespace

namespace ButtonKeys {

bool pressOnReturn(QAbstractButton* button, QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // Any modifier other than the keypad flag, such as Ctrl+Return, leaves the key to others.
    if (event->modifiers() & ~Qt::KeypadModifier)
        return false;
    // The key is consumed even when the button is disabled, so it goes no further.
    event->accept();
    if (button->isEnabled())
        button->click();
    return true;
}

void pressOnReturn(QAbstractButton* button)
{
    button->installEventFilter(new ReturnPresses(button));
}

} // namespace ButtonKeys
