#include "platform/TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

// SIGTERM, SIGHUP and SIGINT reach the event loop as a signal instead of ending the process where it stands.
class TestTerminationSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signal_arrivesInTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signal_arrivesInTheEventLoop()
    {
        QFETCH(int, number);
        {
            TerminationSignals termination;
            QSignalSpy received(&termination, &TerminationSignals::received);
            // The process lives on: the handler only passes the number on.
            QCOMPARE(::raise(number), 0);
            QVERIFY(received.wait(10000));
            QCOMPARE(received.takeFirst().at(0).toInt(), number);
        }
        // Gone with its object: the default action is back.
        struct sigaction now = {};
        QCOMPARE(::sigaction(number, nullptr, &now), 0);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
