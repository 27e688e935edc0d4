/*
 * Prints a marker line to stdout after the first paint of a window or of its first direct child
 * widget, and answers each newline read on stdin with a pong line. An outside process can use it
 * to time the first frame and check that the event loop is answering. It is made only when the
 * environment variable named by environmentVariable is set.
 */
#include "app/FirstPaintMarker.h"

#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

FirstPaintMarker::FirstPaintMarker(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    if (QWidget* central = window->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        central->installEventFilter(this);
    // Fires answerPings whenever stdin has data to read.
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, &FirstPaintMarker::answerPings);
}

void FirstPaintMarker::answerPings()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // The benchmark closed its end: stop watching a descriptor that stays readable.
        if (auto* input = findChild<QSocketNotifier*>())
            input->setEnabled(false);
        return;
    }
    // Only the newlines count, so a chunk "a\nb\n" gives two pongs and a line split across two
    // reads gives one.
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\n') {
            std::fputs("KAVRI_PONG\n", stdout);
            std::fflush(stdout);
        }
    }
}

void FirstPaintMarker::installIfRequested(QWidget* window)
{
    if (qEnvironmentVariableIsSet(environmentVariable))
        new FirstPaintMarker(window);
}

bool FirstPaintMarker::eventFilter(QObject* watched, QEvent* event)
{
    // Whichever watched widget paints first sets m_reported, and later paints are ignored.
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
