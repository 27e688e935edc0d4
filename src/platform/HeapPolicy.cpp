#include "platform/HeapPolicy.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <cstdlib> // defines __GLIBC__ with the C library
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapPolicy::apply()
{
#if defined(__GLIBC__)
    // Setting it at all is what stops the thresholds from moving; the trim threshold stays at its
    // default (128 KB).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Small blocks freed go back into the heap at once instead of waiting in the fast bins, which the
    // next larger request sweeps all together: after a million-line document was let go, that sweep
    // alone held the window for a quarter of a second at its next paint.
    mallopt(M_MXFAST, 0);
#endif
}

void HeapPolicy::releaseInBackground(QString&& text)
{
    // Only a block of its own mapping costs much to free.
    constexpr qsizetype largeBytes = 4 * 1024 * 1024;
    QString held = std::move(text);
    if (held.capacity() * qsizetype(sizeof(QChar)) < largeBytes || !held.isDetached())
        return;
    QThreadPool::globalInstance()->start([held = std::move(held)]() mutable { held = QString(); });
}

void HeapPolicy::returnFreedMemorySoon()
{
#if defined(__GLIBC__)
    // Long enough for what the closing lets go over the next turns (the rows of the chat shown) to be
    // gone too. Each request pushes the trim later: a trim run while a closed chat's rows were still
    // being released left what they freed afterwards resident.
    constexpr int delayMs = 250;
    static QPointer<QTimer> timer;
    if (!QCoreApplication::instance())
        return;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(delayMs);
        QObject::connect(timer, &QTimer::timeout, [] {
            // Walking every arena's free pages takes milliseconds on a large heap: not the window's.
            QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
    }
    timer->start();
#endif
}
