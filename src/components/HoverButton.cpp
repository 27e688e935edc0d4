/*
 * Tracks hover in event(), where enter, leave and hover events all set one flag. A change calls
 * hoverChanged and then repaints, and the base class still handles every event.
 */
#include "components/HoverButton.h"

#include "components/ButtonKeys.h"

#include <QEvent>

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
}

bool HoverButton::event(QEvent* event)
{
    bool hovered = m_hovered;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        hovered = true;
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        hovered = false;
        break;
    default:
        break;
    }
    if (hovered != m_hovered) {
        m_hovered = hovered;
        hoverChanged();
        update();
    }
    return QAbstractButton::event(event);
}

void HoverButton::keyPressEvent(QKeyEvent* event)
{
    // Keys that ButtonKeys::pressOnReturn does not take go on to the base class.
    if (!ButtonKeys::pressOnReturn(this, event))
        QAbstractButton::keyPressEvent(event);
}
