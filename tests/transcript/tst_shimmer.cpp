// Shimmer text: where the band is, that all shimmers share one phase, and when the timer runs.
#include "theme/MotionPreference.h"
#include "theme/UiFont.h"
#include "transcript/ShimmerText.h"
#include "transcript/ShimmerTimeline.h"

#include <QTest>
#include <QVBoxLayout>

// Each shimmer gets its phase from the wall time passed in, so shimmers with the same duration
// share one phase without talking to each other; one ShimmerTimeline drives them all.
class TestShimmer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows trace the band's travel. At 50 wide the offset goes from -90 at phase 0, through 0
    // at 0.5, to 89.82 at 0.999, which is 180 per period. At 20 wide it goes from -72 to -36 at a
    // quarter, so the offset is start × (1 − 2 × phase).
    void band_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("phase");
        // 40 is 0.8 of 50 and 160 is 0.8 of 200, but a text 20 wide gets 28 rather than 16.
        QTest::addColumn<double>("bandWidth");
        QTest::addColumn<double>("offset");

        QTest::newRow("50 wide, start") << 50.0 << 0.0 << 40.0 << -90.0;
        QTest::newRow("50 wide, middle") << 50.0 << 0.5 << 40.0 << 0.0;
        QTest::newRow("50 wide, near end") << 50.0 << 0.999 << 40.0 << 89.82;
        QTest::newRow("20 wide, start") << 20.0 << 0.0 << 28.0 << -72.0;
        QTest::newRow("20 wide, quarter") << 20.0 << 0.25 << 28.0 << -36.0;
        QTest::newRow("200 wide") << 200.0 << 0.0 << 160.0 << -360.0;
    }

    void band()
    {
        QFETCH(double, width);
        QFETCH(double, phase);
        QFETCH(double, bandWidth);
        QFETCH(double, offset);
        const auto b = ShimmerText::band(width, phase);
        QCOMPARE(b.width, bandWidth);
        QVERIFY(qAbs(b.offset - offset) < 1e-6);
    }

    void phase_data()
    {
        QTest::addColumn<qint64>("wallMs");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("expected");

        // Phase is the share of a period that has passed since y2001, with the duration in
        // seconds. 800 ms of 1.6 s gives 0.5. At 1600.4 s, 0.4 s is left over after the whole
        // periods, so the phase is 0.25. A duration of zero or less gives 0 and is never divided
        // by.
        const qint64 y2001 = 978307200000LL;
        QTest::newRow("start of 2001") << y2001 << 1.6 << 0.0;
        QTest::newRow("half a period") << y2001 + 800 << 1.6 << 0.5;
        QTest::newRow("periods later") << y2001 + 1600 * 1000 + 400 << 1.6 << 0.25;
        QTest::newRow("zero duration") << y2001 + 123 << 0.0 << 0.0;
        QTest::newRow("negative duration") << y2001 + 123 << -1.0 << 0.0;
    }

    void phase()
    {
        QFETCH(qint64, wallMs);
        QFETCH(double, duration);
        QFETCH(double, expected);
        QVERIFY(qAbs(ShimmerText::phase(wallMs, duration) - expected) < 1e-6);
    }

    // Zero duration keeps the band S left of centre: outside a text of any width.
    void zeroDuration_keepsTheBandOutsideTheText()
    {
        for (double w : {10.0, 50.0, 300.0}) {
            const auto b = ShimmerText::band(w, ShimmerText::phase(1234567, 0));
            // At phase 0 the band's right edge is offset + width/2. For a text 50 wide that is -90
            // + 20 = -70, which lies left of the text's left edge at -25.
            QVERIFY(b.offset + b.width / 2 <= -w / 2);
        }
    }

    void timer_runsOnlyWhileAShimmerIsShownAndMotionIsAllowed()
    {
        ShimmerTimeline timeline;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* a = new ShimmerText(QStringLiteral("Running"), UiFont::system(10), 1.35, &window, &timeline);
        auto* b =
            new ShimmerText(QStringLiteral("2 tool calls"), UiFont::system(12), 1.6, &window, &timeline);
        layout->addWidget(a);
        layout->addWidget(b);
        // A shimmer is attached only once it is shown, so constructing shimmers never starts the
        // timer.
        QVERIFY(!timeline.isRunning());

        window.show();
        QCOMPARE(timeline.attachedCount(), 2);
        QVERIFY(timeline.isRunning());

        a->hide();
        // One visible shimmer keeps the shared timer running; it stops only when the last one
        // hides.
        QVERIFY(timeline.isRunning());
        b->hide();
        QVERIFY(!timeline.isRunning());

        b->show();
        QVERIFY(timeline.isRunning());
        // Hiding the parent window detaches both shimmers as well as stopping the timer.
        window.hide();
        QVERIFY(!timeline.isRunning());
        QCOMPARE(timeline.attachedCount(), 0);
    }

    void reduceMotion_startsNoTimerAndDrawsNoBand()
    {
        MotionPreference motion;
        ShimmerTimeline timeline(&motion);
        motion.setReduceMotion(true);
        ShimmerText text(QStringLiteral("Thinking"), UiFont::system(13), 2.0, nullptr, &timeline);
        text.show();
        // Under reduced motion the text stays attached, so switching the preference back starts
        // the timer and the highlight without showing the text again.
        QCOMPARE(timeline.attachedCount(), 1);
        QVERIFY(!timeline.isRunning());
        QVERIFY(!text.showsHighlight());

        motion.setReduceMotion(false);
        QVERIFY(timeline.isRunning());
        QVERIFY(text.showsHighlight());
        motion.setReduceMotion(true);
        QVERIFY(!timeline.isRunning());
    }

    void destroyedShimmer_leavesTheTimeline()
    {
        ShimmerTimeline timeline;
        {
            ShimmerText text(QStringLiteral("x"), UiFont::system(13), 2.0, nullptr, &timeline);
            text.show();
            QVERIFY(timeline.isRunning());
        }
        // The shimmer's destructor detaches it from the timeline, which outlives it.
        QCOMPARE(timeline.attachedCount(), 0);
        QVERIFY(!timeline.isRunning());
    }

    void size_isTheTextsSize()
    {
        ShimmerTimeline timeline;
        const QFont font = UiFont::system(12, QFont::Medium);
        ShimmerText text(QStringLiteral("3 tool calls"), font, 1.6, nullptr, &timeline);
        const QFontMetrics fm(font);
        // The size hint is just the text's advance and line height; the band adds no room.
        QCOMPARE(text.sizeHint(), QSize(fm.horizontalAdvance(QStringLiteral("3 tool calls")), fm.height()));
    }
};

QTEST_MAIN(TestShimmer)
#include "tst_shimmer.moc"
