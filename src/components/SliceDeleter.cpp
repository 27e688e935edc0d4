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
    if (focus && (focus == widget || widget->isAncestorOf(focus)))
        focus->clearFocus();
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
