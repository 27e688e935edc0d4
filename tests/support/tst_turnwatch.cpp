#include "support/TurnWatch.h"

#include <QEvent>
#include <QProcess>
#include <QTest>

// The watch every test runs under: a suite whose delivery holds the window's thread past the bound fails,
// naming the receiver and the event; a delivery that keeps the loop turning, and a test's own slow code,
// do not.
class TestTurnWatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldDelivery_failsTheSuiteAndNamesTheReceiver_data();
    void heldDelivery_failsTheSuiteAndNamesTheReceiver();
};

void TestTurnWatch::heldDelivery_failsTheSuiteAndNamesTheReceiver_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("fails");
    QTest::newRow("an event held asleep") << QStringLiteral("slowDelivery") << true;
    QTest::newRow("an event turning a loop of its own")
        << QStringLiteral("deliveryTurningItsOwnLoop") << false;
    QTest::newRow("the test's own code") << QStringLiteral("slowTestBody") << false;
}

void TestTurnWatch::heldDelivery_failsTheSuiteAndNamesTheReceiver()
{
    QFETCH(QString, function);
    QFETCH(bool, fails);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAVRI_TURN_BOUND_MS"), QStringLiteral("300"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(KAVRI_TURNWATCH_CHILD), {function});
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode() != 0, fails);
    if (!fails) {
        QVERIFY2(!output.contains(QStringLiteral("frozen")), qPrintable(output));
        return;
    }
    const QString line = TestSupport::TurnWatch::describe("SlowReceiver", QStringLiteral("slowReceiver"),
                                                          QEvent::User, 0, 300);
    // The figure held varies; what names the receiver and the event does not.
    QVERIFY2(output.contains(line.section(QStringLiteral(" held"), 0, 0)), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("FAIL!  : TurnWatchChild::") + function), qPrintable(output));
}

QTEST_MAIN(TestTurnWatch)
#include "tst_turnwatch.moc"
