#include "components/SliceDeleter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

SliceDeleter::SliceDeleter(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SliceDeleter::deleteSlice);
}

SliceDeleter::~SliceDeleter()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_widgets))
        delete widget.data();
}

void SliceDeleter::retire(QWidget* widget)
{
    if (!widget)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus))) {
        // The keyboard stays where the widget was: on the nearest control around it that takes the
        // focus (the list a row belonged to). Never on nothing, where the next keys would be lost.
        QWidget* holder = widget->parentWidget();
        while (holder && !holder->isWindow() && (holder->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            holder = holder->parentWidget();
        if (holder && !holder->isWindow())
            holder->setFocus(Qt::OtherFocusReason);
        else
            focus->clearFocus();
    }
    widget->hide();
    m_widgets.append(widget);
    if (!m_timer.isActive())
        m_timer.start();
}

void SliceDeleter::deleteSlice()
{
    QElapsedTimer clock;
    clock.start();
    while (!m_widgets.isEmpty() && clock.nsecsElapsed() < sliceNs)
        delete m_widgets.takeLast().data();
    if (!m_widgets.isEmpty())
        m_timer.start();
}
