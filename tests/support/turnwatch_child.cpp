// A suite the watch's own test runs as a child: each function holds the window's thread one way, with
// KAVRI_TURN_BOUND_MS set low by the parent.

#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QThread>

namespace {

int heldMs()
{
    return 3 * qEnvironmentVariableIntValue("KAVRI_TURN_BOUND_MS");
}

// Holds the thread on a User event: asleep, or turning an event loop of its own meanwhile.
class SlowReceiver : public QObject
{
    Q_OBJECT

public:
    explicit SlowReceiver(bool turnsLoop) : m_turnsLoop(turnsLoop)
    {
        setObjectName(QStringLiteral("slowReceiver"));
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (!m_turnsLoop) {
            QThread::msleep(ulong(heldMs()));
            return true;
        }
        const QDeadlineTimer until(heldMs());
        while (!until.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
        return true;
    }

private:
    bool m_turnsLoop;
};

void deliver(bool turnsLoop)
{
    SlowReceiver receiver(turnsLoop);
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
}

} // namespace

class TurnWatchChild : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void slowDelivery() { deliver(false); }
    void deliveryTurningItsOwnLoop() { deliver(true); }
    void slowTestBody() { QThread::msleep(ulong(heldMs())); }
};

QTEST_GUILESS_MAIN(TurnWatchChild)
#include "turnwatch_child.moc"
