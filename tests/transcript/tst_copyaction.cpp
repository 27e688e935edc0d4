// The copy button's state: what a press shows, and when it returns to idle.
#include "transcript/CopyActionButton.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>

#include <map>

namespace {

// Time that moves only when told, with the resets that presses scheduled.
class FakeScheduler
{
public:
    // Returns a scheduler that starts no timer: each job is filed under the fake clock's current
    // time plus its delay. The lambda captures this, so the FakeScheduler must outlive every
    // button given its scheduler.
    CopyActionButton::Scheduler scheduler()
    {
        return [this](int delayMs, QObject* context, std::function<void()> job) {
            // The multimap keeps jobs ordered by due time and keeps two jobs due at the same
            // millisecond. The context is held through a QPointer, so if it is destroyed before
            // the job is due, the pointer reads as null.
            m_jobs.emplace(m_now + delayMs, Job{QPointer<QObject>(context), std::move(job)});
        };
    }

    // Runs, in due order, each job due at or before ms. Before each job runs, the clock is set to
    // that job's due time, so a job that schedules another counts the new delay from that moment.
    void advanceTo(qint64 ms)
    {
        while (!m_jobs.empty() && m_jobs.begin()->first <= ms) {
            // The job is moved out and erased before it runs, so a job that schedules more work
            // cannot be run twice, and the loop reads begin() afresh each turn.
            auto job = std::move(m_jobs.begin()->second);
            m_now = m_jobs.begin()->first;
            m_jobs.erase(m_jobs.begin());
            // A job whose context object has been destroyed is dropped without running.
            if (job.context)
                job.run();
        }
        // The clock moves to ms even when no job ran, so delays scheduled afterwards count from
        // ms.
        m_now = ms;
    }

private:
    struct Job
    {
        QPointer<QObject> context;
        std::function<void()> run;
    };
    // Fake time in milliseconds, starting at 0.
    qint64 m_now = 0;
    std::multimap<qint64, Job> m_jobs;
};

} // namespace

class TestCopyAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each press schedules its own reset; the first one is not cancelled by the second.
    void twoPresses_returnToIdleWithTheFirstTimeout_data()
    {
        // Trace: the first press at 0 is due to reset at 2000; the second press, made at 1500 only
        // for rows at or past 1500, is due to reset at 3500.
        QTest::addColumn<qint64>("atMs");
        QTest::addColumn<int>("expected");
        // At 100 only the first press has happened, so the button still shows copied.
        QTest::newRow("after first press") << qint64(100) << int(CopyActionButton::CopyState::copied);
        QTest::newRow("just before first reset") << qint64(1999) << int(CopyActionButton::CopyState::copied);
        // At 2000 the first press's reset returns the button to idle, though the second press was
        // only 500 ms earlier.
        QTest::newRow("first reset, 0.5 s after second press")
            << qint64(2000) << int(CopyActionButton::CopyState::idle);
        QTest::newRow("second reset") << qint64(3500) << int(CopyActionButton::CopyState::idle);
    }

    void twoPresses_returnToIdleWithTheFirstTimeout()
    {
        QFETCH(qint64, atMs);
        QFETCH(int, expected);
        FakeScheduler time;
        CopyActionButton button(QStringLiteral("code"), QStringLiteral("Copy code"),
                                QStringLiteral("Copy code"), 2.0, 11);
        // The fake scheduler is set before any press, so every reset lands in fake time.
        button.setScheduler(time.scheduler());
        button.copy();
        time.advanceTo(1500);
        // Rows before 1500 see only the first press.
        if (atMs >= 1500)
            button.copy();
        time.advanceTo(atMs);
        QCOMPARE(int(button.state()), expected);
    }

    void copy_putsTheTextOnTheClipboardAndShowsCopied()
    {
        FakeScheduler time;
        CopyActionButton button(QStringLiteral("echo hi"), QStringLiteral("Copy code"),
                                QStringLiteral("Copy code"), 2.0, 11);
        button.setScheduler(time.scheduler());
        int copies = 0;
        // Counts calls of onCopy, to check that one click runs it exactly once.
        button.onCopy = [&] { ++copies; };
        QCOMPARE(button.toolTip(), QStringLiteral("Copy code"));
        QCOMPARE(button.focusPolicy(), Qt::TabFocus);
        // Presses through click() rather than copy(), so the button's own click handling is what
        // copies.
        button.click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("echo hi"));
        QCOMPARE(copies, 1);
        QCOMPARE(button.state(), CopyActionButton::CopyState::copied);
        QCOMPARE(button.toolTip(), QStringLiteral("Copied"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Copied"));
        // 2000 ms after the press, the reset brings back the idle tooltip given at construction.
        time.advanceTo(2000);
        QCOMPARE(button.toolTip(), QStringLiteral("Copy code"));
    }

    void failedCopy_showsFailedAndReportsIt()
    {
        FakeScheduler time;
        CopyActionButton button(QStringLiteral("x"), QStringLiteral("Copy response"),
                                QStringLiteral("Copy response"), 2.0, 12);
        button.setScheduler(time.scheduler());
        // An injected copier that returns an error makes the press take the failure path.
        button.setCopier([](const QString&) { return std::optional(PasteboardCopy::Error::rejected); });
        std::optional<PasteboardCopy::Error> reported;
        button.onError = [&](PasteboardCopy::Error e) { reported = e; };
        button.copy();
        QCOMPARE(button.state(), CopyActionButton::CopyState::failed);
        QCOMPARE(button.accessibleName(), QStringLiteral("Copy failed"));
        QCOMPARE(reported, std::optional(PasteboardCopy::Error::rejected));
        // A failed copy goes back to idle after the same 2000 ms as a successful one.
        time.advanceTo(2000);
        QCOMPARE(button.state(), CopyActionButton::CopyState::idle);
    }

    void realTimer_returnsToIdle()
    {
        // No scheduler is set, so the button's own timing handles the reset; QTRY_COMPARE polls
        // for up to 10 s.
        CopyActionButton button(QStringLiteral("x"), QStringLiteral("Copy"), QStringLiteral("Copy"), 0.05,
                                12);
        button.copy();
        QTRY_COMPARE_WITH_TIMEOUT(button.state(), CopyActionButton::CopyState::idle, 10000);
    }
};

// QTEST_MAIN creates the application object that the clipboard and the widgets need.
QTEST_MAIN(TestCopyAction)
#include "tst_copyaction.moc"
