/*
 * Tests a scroll model that takes viewport height, content height and offset, a view that measures
 * its content into that model and draws a thin indicator, and a thin overlay scroller placed on a
 * QScrollArea. Most model tests hand the model a ManualClock, so the idle delay that ends the
 * scrolling state passes only when the test advances it; one test leaves the model to its own
 * timer. The view tests check measuring, hover, wheel scrolling and the freeze while a pane is
 * being resized. The scroller tests check that it takes no width from the area, paints no track,
 * and asks for no repaint while its knob is hidden.
 */
#include "components/SubtleScrollModel.h"
#include "components/SubtleScrollView.h"
#include "components/ThinScroller.h"
#include "support/PaintCounter.h"

#include <QApplication>
#include <QEnterEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

// The indicator style is used as a QTest data column, which needs its type known to the meta-type
// system.
Q_DECLARE_METATYPE(SubtleScrollIndicatorStyle)

namespace {
// A model whose scrolling state has settled, with the given metrics stored.
void settle(SubtleScrollModel& model, ManualClock& clock, double viewport, double content, double offset)
{
    model.updateMetrics(viewport, content, offset);
    // The idle test shows the scrolling state ends once a full delay has passed since the last
    // move, so advancing by that delay and checking leaves a model at rest.
    clock.advance(SubtleScrollModel::idleDelayMs);
    model.checkIdle();
}

// With a resizable scroll area the content keeps at least its minimum height, so Tall(1000) gives
// content 1000 points high.
class Tall final : public QWidget
{
public:
    explicit Tall(int height) { setMinimumHeight(height); }
};

} // namespace

class TestSubtleScroll : public QObject
{
    Q_OBJECT

private slots:
    // Offset reports are the content top relative to the viewport top, so -10.8 means an offset of
    // 10.8. A move under 0.75 points is dropped unless it lands on or leaves 0, and a positive
    // report, content pulled down past the top, is stored as 0.
    void offsetChannel_threshold_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("reported"); // the content top relative to the viewport top
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("offsetAfter");
        // From 10 to 10.5 is a move of 0.5, below the 0.75 threshold, so the stored offset stays
        // 10.
        QTest::newRow("0.5 points: dropped") << 10.0 << -10.5 << false << 10.0;
        QTest::newRow("0.8 points: accepted") << 10.0 << -10.8 << true << 10.8;
        QTest::newRow("exactly 0.75: accepted") << 10.0 << -10.75 << true << 10.75;
        QTest::newRow("0.5 to 0: accepted") << 0.5 << 0.0 << true << 0.0;
        QTest::newRow("0 to 0.3: accepted") << 0.0 << -0.3 << true << 0.3;
        QTest::newRow("pulled above the top counts as 0") << 10.0 << 25.0 << true << 0.0;
        QTest::newRow("same value: dropped") << 4.0 << -4.0 << false << 4.0;
    }
    // The model is settled first, so an accepted report must both emit metricsChanged once and
    // start the scrolling state, and a dropped one must do neither.
    void offsetChannel_threshold()
    {
        QFETCH(double, stored);
        QFETCH(double, reported);
        QFETCH(bool, accepted);
        QFETCH(double, offsetAfter);
        ManualClock clock;
        SubtleScrollModel model(clock);
        settle(model, clock, 100, 1000, stored);
        QVERIFY(!model.isScrolling());
        QSignalSpy changed(&model, &SubtleScrollModel::metricsChanged);
        model.reportChannel(SubtleScrollModel::Channel::offset, reported);
        QCOMPARE(changed.count(), accepted ? 1 : 0);
        QCOMPARE(model.metrics().offsetY, offsetAfter);
        QCOMPARE(model.isScrolling(), accepted);
    }

    // Height channels drop small changes too: 500.2 to 500.6 is 0.4 and is dropped, while 500.2 to
    // 501.0 is 0.8 and is stored.
    void heightChannels_dropSubPointJitter()
    {
        ManualClock clock;
        SubtleScrollModel model(clock);
        model.reportChannel(SubtleScrollModel::Channel::viewportHeight, 100);
        model.reportChannel(SubtleScrollModel::Channel::contentHeight, 500.2);
        model.reportChannel(SubtleScrollModel::Channel::contentHeight, 500.6);
        QCOMPARE(model.metrics().contentHeight, 500.2);
        model.reportChannel(SubtleScrollModel::Channel::contentHeight, 501.0);
        QCOMPARE(model.metrics().contentHeight, 501.0);
        QCOMPARE(model.metrics().viewportHeight, 100.0);
        QVERIFY(!model.isScrolling()); // heights never start the scrolling state
    }

    // Geometry reports store any change, even the 0.5 the offset channel drops, but only a larger
    // move, here to 12, turns scrolling on.
    void geometryPath_hasNoThresholdButSmallMovesDoNotScroll()
    {
        ManualClock clock;
        SubtleScrollModel model(clock);
        settle(model, clock, 100, 1000, 10);
        model.reportGeometry(100, 1000, 10.5);
        QCOMPARE(model.metrics().offsetY, 10.5);
        QVERIFY(!model.isScrolling());
        model.reportGeometry(100, 1000, 12);
        QVERIFY(model.isScrolling());
    }

    // Near bottom means fewer than 70 points left below the viewport, content minus viewport minus
    // offset. The callback is called only when that answer changes.
    void nearBottom_callback()
    {
        ManualClock clock;
        SubtleScrollModel model(clock);
        QList<bool> calls;
        model.setNearBottomCallback([&calls](bool near) { calls << near; });
        QVERIFY(model.isNearBottom()); // the all-zero start counts as near

        // Content shorter than the viewport: still near, nothing to tell.
        model.updateMetrics(300, 200, 0);
        QVERIFY(calls.isEmpty());

        // Tall content at its top: one call, not near.
        model.updateMetrics(100, 1000, 0);
        // 1000 - 100 - 0 leaves 900 below, so the first change, to not near, is told.
        QCOMPARE(calls, QList<bool>{false});

        // Exactly 70 left below is not near; 69 is.
        model.updateMetrics(100, 1000, 830);
        QCOMPARE(calls, QList<bool>{false});
        model.updateMetrics(100, 1000, 831);
        QCOMPARE(calls, (QList<bool>{false, true}));
        model.updateMetrics(100, 1000, 831);
        QCOMPARE(calls.size(), 2); // same metrics: nothing
        // Scrolling back to 500 leaves 400 below, so the answer flips again and a third call
        // comes.
        model.updateMetrics(100, 1000, 500);
        QCOMPARE(calls, (QList<bool>{false, true, false}));
    }

    // The clock starts at 1000 ms. Scrolling ends 700 ms after the last move, not the first: the
    // move at 1500 keeps it on at 1700 and at 2199, and it ends at exactly 2200.
    void idle_turnsOffSevenTenthsAfterTheLastMove()
    {
        ManualClock clock(1000);
        SubtleScrollModel model(clock);
        QSignalSpy spy(&model, &SubtleScrollModel::scrollingChanged);
        // The first report only sets the heights at offset 0 and does not start scrolling; the
        // next one, at offset 10, does.
        model.updateMetrics(100, 1000, 0);
        model.updateMetrics(100, 1000, 10);
        QVERIFY(model.isScrolling());
        clock.advance(500);
        model.updateMetrics(100, 1000, 20); // a second move 0.5 s later
        clock.advance(200);
        model.checkIdle(); // 0.7 s after the first move
        QVERIFY(model.isScrolling());
        clock.advance(499);
        model.checkIdle();
        QVERIFY(model.isScrolling());
        clock.advance(1);
        model.checkIdle(); // 0.7 s after the second
        QVERIFY(!model.isScrolling());
        // Two changes in all, on and off: the second move while already scrolling emits nothing.
        QCOMPARE(spy.count(), 2);
    }

    // cancelIdle drops the pending end, so even 5 s later a check leaves the scrolling state on.
    void idle_cancelledCheckLeavesTheStateAlone()
    {
        ManualClock clock;
        SubtleScrollModel model(clock);
        model.updateMetrics(100, 1000, 0);
        model.updateMetrics(100, 1000, 10);
        model.cancelIdle();
        clock.advance(5000);
        model.checkIdle();
        QVERIFY(model.isScrolling());
    }

    // Built without a clock, the model ends scrolling on its own; QTRY keeps processing events for
    // up to 3 s while it waits.
    void idle_realTimerEndsScrolling()
    {
        SubtleScrollModel model;
        model.updateMetrics(100, 1000, 0);
        model.updateMetrics(100, 1000, 10);
        QVERIFY(model.isScrolling());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isScrolling(), 3000);
    }

    // While a pane is resizing, geometry and channel reports are dropped and the metrics stay at
    // their defaults. Ending the resize measures nothing by itself; only the next report is stored
    // and tells the callback.
    void paneResizing_dropsReportsAndRemeasuresNothing()
    {
        ManualClock clock;
        SubtleScrollModel model(clock);
        QList<bool> calls;
        model.setNearBottomCallback([&calls](bool near) { calls << near; });
        model.setPaneResizing(true);
        model.reportGeometry(100, 1000, 0);
        model.reportChannel(SubtleScrollModel::Channel::contentHeight, 1000);
        QCOMPARE(model.metrics(), SubtleScrollMetrics());
        QVERIFY(calls.isEmpty());
        model.setPaneResizing(false);
        QCOMPARE(model.metrics(), SubtleScrollMetrics());
        model.reportGeometry(100, 1000, 0);
        QCOMPARE(calls, QList<bool>{false});
    }

    // The thumb is viewport squared over content tall, at least 28, and sits in a track with 8
    // points kept at each end. Half way: 200*200/400 = 100 high, y = 8 + (200 - 16 - 100) *
    // 100/200 = 50.
    void thumbGeometry_data()
    {
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("y");
        QTest::newRow("ten times taller: 28 not 10") << 100.0 << 1000.0 << 0.0 << 28.0 << 8.0;
        QTest::newRow("offset above the top") << 100.0 << 1000.0 << -50.0 << 28.0 << 8.0;
        // Past the end is clamped to the last offset: y = 8 + (100 - 16 - 28) = 64, leaving 8
        // below.
        QTest::newRow("offset past the end touches the bottom margin")
            << 100.0 << 1000.0 << 5000.0 << 28.0 << 64.0;
        QTest::newRow("half way") << 200.0 << 400.0 << 100.0 << 100.0 << 50.0;
        // The track would be 30 - 16 - 28 = -14 long, so the thumb stays at the top margin.
        QTest::newRow("viewport shorter than thumb + 16") << 30.0 << 300.0 << 100.0 << 28.0 << 8.0;
        QTest::newRow("no content") << 100.0 << 0.0 << 0.0 << 0.0 << 8.0;
    }
    void thumbGeometry()
    {
        QFETCH(double, viewport);
        QFETCH(double, content);
        QFETCH(double, offset);
        QFETCH(double, height);
        QFETCH(double, y);
        const auto thumb = SubtleScrollModel::thumbGeometry({viewport, content, offset});
        QCOMPARE(thumb.height, height);
        QCOMPARE(thumb.y, y);
    }

    // Only the custom style on a vertical view shows an indicator, and only when the content
    // overflows by more than 1 point and the view is hovered or scrolling. Opacity is 0.42 on
    // hover, which wins over scrolling, 0.3 when only scrolling, and 0 at rest.
    void indicatorVisibility_data()
    {
        QTest::addColumn<SubtleScrollIndicatorStyle>("style");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("content");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<bool>("scrolling");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<double>("opacity");
        const auto custom = SubtleScrollIndicatorStyle::custom;
        QTest::newRow("hovering") << custom << true << 500.0 << true << false << true << 0.42;
        QTest::newRow("scrolling") << custom << true << 500.0 << false << true << true << 0.3;
        QTest::newRow("hovering while scrolling") << custom << true << 500.0 << true << true << true << 0.42;
        QTest::newRow("at rest") << custom << true << 500.0 << false << false << false << 0.0;
        // An overflow of 1 point over the 100 viewport counts as none, so nothing shows even while
        // hovered and scrolling.
        QTest::newRow("content = viewport + 1") << custom << true << 101.0 << true << true << false << 0.42;
        QTest::newRow("content = viewport + 2") << custom << true << 102.0 << true << false << true << 0.42;
        QTest::newRow("horizontal only") << custom << false << 500.0 << true << true << false << 0.42;
        QTest::newRow("hidden style")
            << SubtleScrollIndicatorStyle::hidden << true << 500.0 << true << true << false << 0.42;
        QTest::newRow("native style")
            << SubtleScrollIndicatorStyle::native << true << 500.0 << true << true << false << 0.42;
    }
    void indicatorVisibility()
    {
        QFETCH(SubtleScrollIndicatorStyle, style);
        QFETCH(bool, vertical);
        QFETCH(double, content);
        QFETCH(bool, hovering);
        QFETCH(bool, scrolling);
        QFETCH(bool, visible);
        QFETCH(double, opacity);
        // The viewport is 100 in every row, so each content value is read against it.
        QCOMPARE(SubtleScrollModel::indicatorVisible(style, vertical, {100, content, 0}, hovering, scrolling),
                 visible);
        QCOMPARE(SubtleScrollModel::indicatorOpacity(hovering, scrolling), opacity);
    }

    // The view feeds its measured heights to its model, hides the native bar, and draws the
    // indicator 2 points wide, 2 points in from the right edge. Its rect comes from the thumb
    // geometry: 28 high at y 8 at the top, and y 64 at offset 900, the last one for 1000 over 100.
    void view_measuresAndShowsTheIndicatorOnHover()
    {
        QList<bool> calls;
        SubtleScrollView view(Qt::Vertical, SubtleScrollIndicatorStyle::custom,
                              [&calls](bool n) { calls << n; });
        view.setReduceMotion(true);
        view.setContent(new Tall(1000));
        view.resize(200, 100);
        view.show();
        QTRY_COMPARE(view.model().metrics().contentHeight, 1000.0);
        QCOMPARE(view.model().metrics().viewportHeight, 100.0);
        QCOMPARE(calls, QList<bool>{false});
        QCOMPARE(view.verticalScrollBar()->isVisible(), false);
        // The hover state is cleared first, so the indicator must show because of the enter alone.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        QVERIFY(!view.isIndicatorVisible());

        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QApplication::sendEvent(&view, &enter);
        QVERIFY(view.isIndicatorVisible());
        QCOMPARE(view.indicatorTargetRect(), QRectF(196, 8, 2, 28));

        view.verticalScrollBar()->setValue(900);
        QCOMPARE(view.model().metrics().offsetY, 900.0);
        QCOMPARE(view.indicatorTargetRect(), QRectF(196, 64, 2, 28));
        // At offset 900 nothing is left below, so the second call says near.
        QCOMPARE(calls, (QList<bool>{false, true}));
    }

    // With hidden bars the wheel still moves the scroll bar, one notch down here, and the model
    // takes the new offset.
    void view_wheelScrollsThroughHiddenBars()
    {
        SubtleScrollView view(Qt::Vertical, SubtleScrollIndicatorStyle::hidden);
        view.setContent(new Tall(1000));
        view.resize(200, 100);
        view.show();
        QWheelEvent wheel(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        QVERIFY(view.verticalScrollBar()->value() > 0);
        QVERIFY(view.model().metrics().offsetY > 0);
    }

    // During a pane resize neither the new size nor a scroll reaches the model, and it is not
    // remeasured when the resize ends: the viewport stays 100 and the offset 0.
    void view_freezesWhilePaneResizing()
    {
        SubtleScrollView view(Qt::Vertical, SubtleScrollIndicatorStyle::custom);
        view.setContent(new Tall(1000));
        view.resize(200, 100);
        view.show();
        QTRY_COMPARE(view.model().metrics().viewportHeight, 100.0);
        view.setPaneResizing(true);
        view.resize(200, 300);
        view.verticalScrollBar()->setValue(50);
        QCOMPARE(view.model().metrics().viewportHeight, 100.0);
        QCOMPARE(view.model().metrics().offsetY, 0.0);
        QVERIFY(!view.model().isScrolling());
        view.setPaneResizing(false);
        QCOMPARE(view.model().metrics().viewportHeight, 100.0);
    }

    // The scroller lies over the area, 8 wide, with its right edge on the viewport's right edge,
    // while the viewport keeps the area's full inner width. Its range follows the area's own
    // vertical bar.
    void thinScroller_overlaysWithoutTakingWidth()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(new Tall(1000));
        area.resize(200, 100);
        auto* scroller = ThinScroller::overlay(&area, Qt::Vertical);
        area.show();
        QCOMPARE(scroller->width(), 8);
        QCOMPARE(scroller->sizeHint().width(), 8);
        QCOMPARE(area.viewport()->width(), area.width() - 2 * area.frameWidth());
        QCOMPARE(scroller->geometry().right(), area.viewport()->geometry().right());
        QTRY_COMPARE(scroller->maximum(), area.verticalScrollBar()->maximum());

        // Dragging the knob moves the area.
        scroller->setAutoHide(false);
        const QRectF knob = scroller->knobRect();
        QVERIFY(!knob.isEmpty());
        QCOMPARE(knob.width(), 4.0);
        const QPoint start = knob.center().toPoint();
        // A drag of 40 points down on the knob must move the area's bar, and the scroller's value
        // must follow it.
        QTest::mousePress(scroller, Qt::LeftButton, {}, start);
        QTest::mouseMove(scroller, start + QPoint(0, 40));
        QTest::mouseRelease(scroller, Qt::LeftButton, {}, start + QPoint(0, 40));
        QVERIFY(area.verticalScrollBar()->value() > 0);
        QCOMPARE(scroller->value(), area.verticalScrollBar()->value());
    }

    // Rendered into a transparent image, the knob's centre has colour but a point 4 in, 2 above
    // the bottom, below the knob at the top, stays clear.
    void thinScroller_paintsNoTrack()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(new Tall(1000));
        area.resize(200, 100);
        auto* scroller = ThinScroller::overlay(&area, Qt::Vertical);
        scroller->setAutoHide(false);
        area.show();
        QTRY_VERIFY(scroller->maximum() > 0);
        QImage image(scroller->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        scroller->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRectF knob = scroller->knobRect();
        QVERIFY(qAlpha(image.pixel(knob.center().toPoint())) > 0);
        QCOMPARE(qAlpha(image.pixel(4, scroller->height() - 2)), 0); // the track below the knob
        // At rest with auto-hide, nothing at all.
        scroller->setAutoHide(true);
        QTRY_VERIFY(!scroller->isRevealed());
    }

    // The scroller lies over the content, so each repaint of it repaints what is beneath: a range that
    // changes many times a second (a long text going in) must not ask for one while no knob shows.
    void thinScroller_hiddenKnobAsksForNoRepaint()
    {
        QScrollArea area;
        area.setWidgetResizable(true);
        auto* content = new Tall(1000);
        area.setWidget(content);
        area.resize(200, 100);
        auto* scroller = ThinScroller::overlay(&area, Qt::Vertical);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QTRY_VERIFY(scroller->maximum() > 0);
        QTRY_VERIFY(!scroller->isRevealed());
        // Paints already queued are flushed before counting, so only the range changes below are
        // counted.
        QApplication::processEvents();
        // What lies beneath the scroller is repainted with it.
        PaintCounter paints(content);
        for (int maximum = 1000; maximum <= 2000; maximum += 100) {
            area.verticalScrollBar()->setRange(0, maximum);
            QApplication::processEvents();
        }
        // While hidden the scroller still takes every new range; only the repaint is skipped.
        QCOMPARE(scroller->maximum(), 2000);
        QCOMPARE(paints.count, 0);
        // Shown, the knob follows the range.
        scroller->setAutoHide(false);
        QTRY_VERIFY(paints.count > 0);
        const int shown = paints.count;
        area.verticalScrollBar()->setRange(0, 3000);
        QTRY_VERIFY(paints.count > shown);
        // Hidden again, the knob drawn last is wiped once.
        const int moved = paints.count;
        scroller->setAutoHide(true);
        QTRY_VERIFY(paints.count > moved);
    }
};

// The view and scroller tests need a full application object, which QTEST_MAIN sets up in a
// widgets build.
QTEST_MAIN(TestSubtleScroll)
#include "tst_subtlescroll.moc"
