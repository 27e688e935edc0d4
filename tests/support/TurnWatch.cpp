#include "support/TurnWatch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaEnum>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace TestSupport {

TurnWatch::TurnWatch()
{
    bool ok = false;
    const int bound = qEnvironmentVariableIntValue("KAVRI_TURN_BOUND_MS", &ok);
    if (ok && bound > 0)
        m_boundMs = bound;
    m_clock.start();
}

TurnWatch::~TurnWatch()
{
    // A delivery that held the thread outside any test function failed none: the run fails instead.
    if (m_tripped) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

void TurnWatch::start()
{
    m_thread = QThread::currentThread();
    // Each turn of an event loop, a nested one too, starts with one of these on the loop's thread: a
    // delivery running a loop of its own keeps the window answering.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(m_thread)) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [this] { turned(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                         [this] { turned(); });
    }
}

bool TurnWatch::watches() const
{
    return m_thread && QThread::currentThread() == m_thread;
}

void TurnWatch::begin(QObject* receiver, QEvent* event)
{
    // What names the receiver is taken now: the delivery may delete it.
    m_deliveries.push_back({m_clock.nsecsElapsed(), receiver->metaObject()->className(),
                            receiver->objectName(), int(event->type())});
}

void TurnWatch::end()
{
    if (m_deliveries.empty())
        return;
    const Delivery delivery = std::move(m_deliveries.back());
    m_deliveries.pop_back();
    const qint64 heldMs = (m_clock.nsecsElapsed() - delivery.since) / 1000000;
    if (heldMs <= m_boundMs)
        return;
    // Only the innermost delivery that held too long is named, not each one around it.
    for (Delivery& outer : m_deliveries)
        outer.since = m_clock.nsecsElapsed();
    m_tripped = true;
    const QByteArray line =
        describe(delivery.className, delivery.objectName, delivery.eventType, heldMs, m_boundMs).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    if (QTest::currentTestFunction())
        QTest::qFail(line.constData(), __FILE__, __LINE__);
}

void TurnWatch::turned()
{
    const qint64 now = m_clock.nsecsElapsed();
    for (Delivery& delivery : m_deliveries)
        delivery.since = now;
}

QString TurnWatch::describe(const char* className, const QString& objectName, int eventType, qint64 heldMs,
                            int boundMs)
{
    const char* typeName = QMetaEnum::fromType<QEvent::Type>().valueToKey(eventType);
    const QString type = typeName ? QString::fromLatin1(typeName) : QString::number(eventType);
    const QString receiver =
        objectName.isEmpty() ? QString::fromLatin1(className)
                             : QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(className), objectName);
    return QStringLiteral("Window's thread frozen: one delivery of %1 to %2 held it %3 ms (bound %4 ms)")
        .arg(type, receiver)
        .arg(heldMs)
        .arg(boundMs);
}

} // namespace TestSupport
