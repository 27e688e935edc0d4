#include "app/SignalEnd.h"
#include "support/EventQuiet.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

// What a termination signal ends and when: the keep of the unsaved edits, however slow its disk, holds
// the end no longer than its bound, and a keep that could not keep the edits ends nothing.
class TestSignalEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void endsOnceKeptOrPastTheBound_data();
    void endsOnceKeptOrPastTheBound();
};

namespace {

enum class Keep
{
    keptAtOnce,
    keptLate,
    notKept,
    neverAnswers, // a flush that stalls
    // Not kept at the first signal (the question is up), and a second signal's keep never answers.
    notKeptThenNeverAnswers
};

// Runs the thread's events until no timer of it fires within a while longer than the bound the tests
// give: whatever the signal started has then run its course.
bool nothingDueSoon()
{
    return QTest::qWaitFor([] { return !TestSupport::timerDueSoon(300); }, 5000);
}

} // namespace
Q_DECLARE_METATYPE(Keep)

void TestSignalEnd::endsOnceKeptOrPastTheBound_data()
{
    QTest::addColumn<Keep>("keep");
    QTest::addColumn<bool>("ends");
    QTest::newRow("kept") << Keep::keptAtOnce << true;
    QTest::newRow("kept a moment later") << Keep::keptLate << true;
    QTest::newRow("could not be kept: the question is asked") << Keep::notKept << false;
    QTest::newRow("the keep never answers") << Keep::neverAnswers << true;
    QTest::newRow("a second signal while the question is up, its keep stalled")
        << Keep::notKeptThenNeverAnswers << false;
}

void TestSignalEnd::endsOnceKeptOrPastTheBound()
{
    QFETCH(Keep, keep);
    QFETCH(bool, ends);

    int ended = 0;
    int keeps = 0;
    std::function<void(bool)> answer;
    SignalEnd end(
        [&](std::function<void(bool)> done) {
            ++keeps;
            switch (keep) {
            case Keep::keptAtOnce:
                done(true);
                break;
            case Keep::keptLate:
                QTimer::singleShot(20ms, [done] { done(true); });
                break;
            case Keep::notKept:
                done(false);
                break;
            case Keep::neverAnswers:
                answer = done;
                break;
            case Keep::notKeptThenNeverAnswers:
                if (keeps == 1)
                    done(false);
                break;
            }
        },
        [&] { ++ended; }, 200ms);

    end.received();
    // A second signal while the edits are being kept starts no second keep; one after the question
    // came up does.
    if (keep == Keep::neverAnswers || keep == Keep::notKeptThenNeverAnswers)
        end.received();
    if (ends) {
        QTRY_COMPARE(ended, 1);
    } else {
        // The bound's timer has fired or been stopped: nothing is left to end the application.
        QVERIFY(nothingDueSoon());
        QCOMPARE(ended, 0);
    }
    // An answer after the end ends nothing twice.
    if (answer)
        answer(true);
    QVERIFY(nothingDueSoon());
    QCOMPARE(ended, ends ? 1 : 0);
    QCOMPARE(keeps, keep == Keep::notKeptThenNeverAnswers ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestSignalEnd)
#include "tst_signalend.moc"
