#include "app/FirstPaintMarker.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

FirstPaintMarker::FirstPaintMarker(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    if (QWidget* central = window->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        central->installEventFilter(this);
}

void FirstPaintMarker::installIfRequested(QWidget* window)
{
    if (qEnvironmentVariableIsSet(environmentVariable))
        new FirstPaintMarker(window);
}

bool FirstPaintMarker::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_reported && event->type() == QEvent::Paint) {
        m_reported = true;
        // Report once this paint pass has been flushed to the screen.
        QTimer::singleShot(0, this, [] {
            std::fputs("KAVRI_FIRST_PAINT\n", stdout);
            std::fflush(stdout);
        });
    }
    return QObject::eventFilter(watched, event);
}
