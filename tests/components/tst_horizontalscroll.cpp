/*
 * Tests how a horizontally scrolling strip inside a vertically scrolling page routes wheel input,
 * and how it decides and draws its trailing overflow. HorizontalScrollGeometry's pure functions
 * are checked on their own: wheel routing, thumb size and position, and drag-to-offset mapping.
 * The widget tests build a Page, process events so the layout settles, then check scroll bar
 * values and visibility flags. Scroll requests carry an id, and a request takes effect only when
 * its id is new. The indicator drag test ties the two halves together: dragging the thumb by its
 * travel must scroll the strip to its end.
 */
#include "components/HorizontalOverflowIndicator.h"
#include "components/HorizontalScrollGeometry.h"
#include "components/WheelForwardingHorizontalScrollView.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace HorizontalScrollGeometry;

// Lets the WheelRoute enum be used as a test data column.
Q_DECLARE_METATYPE(WheelRoute)

namespace {
// Content with a fixed natural size.
class Block final : public QWidget
{
public:
    // Only sizeHint is overridden, so the view's layout sees exactly the given size.
    Block(int w, int h) : m_size(w, h) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

// A vertically scrolling page holding one wide block among tall filler.
struct Page
{
    QScrollArea outer;
    WheelForwardingHorizontalScrollView* view = nullptr;

    // The view sits between a 100-point filler and a 600-point filler, so the 300×300 outer area
    // can scroll vertically. The vertical scroll bar is hidden, but its value still shows whether
    // the page moved. The view's width is 300, and contentWidth decides how far the strip
    // overflows, for example 900 − 300 = 600.
    explicit Page(int contentWidth, bool fade = true, bool indicator = true)
    {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* filler = new QWidget;
        filler->setFixedHeight(100);
        layout->addWidget(filler);
        view = new WheelForwardingHorizontalScrollView(new Block(contentWidth, 80), true, fade, indicator);
        layout->addWidget(view);
        auto* filler2 = new QWidget;
        filler2->setFixedHeight(600);
        layout->addWidget(filler2);
        outer.setWidgetResizable(true);
        outer.setFrameShape(QFrame::NoFrame);
        outer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        outer.setWidget(column);
        outer.resize(300, 300);
        outer.show();
    }
};

// Sends a wheel event straight to `target` with the same value as pixel and angle delta, at local
// point (20, 20). Nothing passes through the platform queue, so the result is settled when
// sendEvent returns.
void wheel(QWidget* target, QPoint pixelDelta)
{
    const QPointF pos(20, 20);
    QWheelEvent event(pos, target->mapToGlobal(pos), pixelDelta, pixelDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}
} // namespace

class TestHorizontalScroll : public QObject
{
    Q_OBJECT

private slots:
    // The larger axis decides: vertical goes to the page and horizontal to the strip. A tie, as in
    // (4, 4) or (−4, 4), and a zero delta both stay with the strip.
    void route_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<WheelRoute>("route");
        QTest::newRow("(3, 5): page") << 3.0 << 5.0 << WheelRoute::forwardToParent;
        QTest::newRow("(5, 3): block") << 5.0 << 3.0 << WheelRoute::scrollHorizontally;
        QTest::newRow("(4, 4): block") << 4.0 << 4.0 << WheelRoute::scrollHorizontally;
        QTest::newRow("(-4, 4): block") << -4.0 << 4.0 << WheelRoute::scrollHorizontally;
        QTest::newRow("(0, 0): block") << 0.0 << 0.0 << WheelRoute::scrollHorizontally;
        QTest::newRow("(0, -1): page") << 0.0 << -1.0 << WheelRoute::forwardToParent;
    }
    void route()
    {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(WheelRoute, route);
        QCOMPARE(HorizontalScrollGeometry::route(dx, dy), route);
    }

    void wheel_verticalGoesToThePage_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("pageMoves");
        QTest::addColumn<bool>("blockMoves");
        // The signs follow the wheel: a negative y delta scrolls the page down and a negative x
        // delta scrolls the strip right. Either way the moved bar's value rises above 0.
        QTest::newRow("(3, 5) scrolls the page") << QPoint(3, -5) << true << false;
        QTest::newRow("(5, 3) scrolls the block") << QPoint(-5, 3) << false << true;
        QTest::newRow("(4, 4) scrolls the block") << QPoint(-4, 4) << false << true;
    }
    void wheel_verticalGoesToThePage()
    {
        QFETCH(QPoint, delta);
        QFETCH(bool, pageMoves);
        QFETCH(bool, blockMoves);
        Page page(900);
        QApplication::processEvents();
        // A precondition: the 900-wide content must overflow the 300-wide view, or no horizontal
        // move could be seen.
        QVERIFY(page.view->horizontalScrollBar()->maximum() > 0);
        wheel(page.view->viewport(), delta);
        QCOMPARE(page.outer.verticalScrollBar()->value() > 0, pageMoves);
        QCOMPARE(page.view->horizontalScrollBar()->value() > 0, blockMoves);
    }

    // The strip overflows only when the content is at least 2 points wider than the view. One
    // extra point is treated as fitting.
    void overflow_oneVersusTwoPoints_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("shown");
        QTest::newRow("narrower") << -50 << false;
        QTest::newRow("1 point wider") << 1 << false;
        QTest::newRow("2 points wider") << 2 << true;
    }
    void overflow_oneVersusTwoPoints()
    {
        QFETCH(int, extra);
        QFETCH(bool, shown);
        // The content width is 300 + extra inside a 300-wide view, so the rows give 250, 301 and
        // 302.
        Page page(300 + extra);
        QApplication::processEvents();
        QCOMPARE(page.view->width(), 300);
        QCOMPARE(page.view->hasHorizontalScroller(), shown);
        QCOMPARE(page.view->showsTrailingOverflow(), shown);
        QCOMPARE(page.view->isFadeShown(), shown);
        // The scroller, trailing overflow, fade and indicator all switch on together at the same
        // threshold when fade and the indicator are allowed.
        QCOMPARE(page.view->isIndicatorShown(), shown);
        // The document is never narrower than the view.
        QCOMPARE(page.view->content()->width(), std::max(300, 300 + extra));
        // The metrics report the real viewport width, not the content width.
        QCOMPARE(page.view->scrollMetrics().viewportWidth, 300.0);
    }

    void fadeAndIndicator_onlyWhereAllowed()
    {
        // With fade and the indicator disallowed, the overflow is still detected but neither
        // overlay appears.
        Page page(900, false, false);
        QApplication::processEvents();
        QVERIFY(page.view->showsTrailingOverflow());
        QVERIFY(!page.view->isFadeShown());
        QVERIFY(!page.view->isIndicatorShown());
    }

    void fade_goesWithinOnePointOfTheEnd()
    {
        Page page(900);
        QApplication::processEvents();
        // The maximum is 900 − 300 = 600. At 599 the remaining 1 point is under the threshold, so
        // the end counts as reached.
        page.view->horizontalScrollBar()->setValue(599); // overflow 600: 1 point left
        QVERIFY(!page.view->showsTrailingOverflow());
        QVERIFY(!page.view->isFadeShown());
        // At 598, 2 points remain, which is enough to count as overflow again.
        page.view->horizontalScrollBar()->setValue(598);
        QVERIFY(page.view->showsTrailingOverflow());
        QVERIFY(page.view->isFadeShown());
    }

    void requests_clampedAndAppliedOnce()
    {
        Page page(900);
        QApplication::processEvents();
        QScrollBar* bar = page.view->horizontalScrollBar();
        bar->setValue(100);
        // A request is an {id, offset} pair, and id 0 is the starting value.
        page.view->applyScrollRequest({0, 400}); // the initial id is never applied
        QCOMPARE(bar->value(), 100);
        // A negative offset is clamped to the start.
        page.view->applyScrollRequest({1, -50});
        QCOMPARE(bar->value(), 0);
        // An offset past the end is clamped to the maximum, 600.
        page.view->applyScrollRequest({2, 1e9});
        QCOMPARE(bar->value(), 600);
        // Only the id decides whether a request is new. A repeat of id 2 is dropped even with a
        // different offset.
        page.view->applyScrollRequest({2, 10}); // same id, other offset: ignored
        QCOMPARE(bar->value(), 600);
        QCOMPARE(page.view->scrollMetrics().offsetX, 600.0);
    }

    // Each row gives content width, viewport width and offset, the track width on offer, and the
    // expected thumb width and x.
    void indicatorThumb_data()
    {
        QTest::addColumn<double>("content");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("offered");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("x");
        // The proportional width is 200 × 100 / 2000 = 10, which is raised to a minimum of 36.
        QTest::newRow("twenty times wider: 36 not 10") << 2000.0 << 100.0 << 0.0 << 200.0 << 36.0 << 0.0;
        // When the track is narrower than that minimum, the thumb fills the track, here 30.
        QTest::newRow("narrower than 36: as wide as the track")
            << 2000.0 << 100.0 << 0.0 << 30.0 << 30.0 << 0.0;
        // With zero content the thumb spans the whole track.
        QTest::newRow("no content") << 0.0 << 100.0 << 0.0 << 200.0 << 200.0 << 0.0;
        // The thumb is 200 × 200 / 400 = 100 wide, leaving a travel of 100. An offset of 100 out
        // of a scrollable 200 puts x at 50.
        QTest::newRow("half") << 400.0 << 200.0 << 100.0 << 200.0 << 100.0 << 50.0;
        // At the end of scrolling the thumb sits at the end of its travel, x = 100.
        QTest::newRow("at the end") << 400.0 << 200.0 << 200.0 << 200.0 << 100.0 << 100.0;
        QTest::newRow("no overflow") << 200.0 << 200.0 << 0.0 << 200.0 << 200.0 << 0.0;
    }
    void indicatorThumb()
    {
        QFETCH(double, content);
        QFETCH(double, viewport);
        QFETCH(double, offset);
        QFETCH(double, offered);
        QFETCH(double, width);
        QFETCH(double, x);
        const auto t = HorizontalScrollGeometry::indicatorThumb({content, viewport, offset}, offered);
        QCOMPARE(t.width, width);
        QCOMPARE(t.x, x);
        // The travel is the track minus the thumb, never below 1, so it is safe to divide by. For
        // the first row: 200 − 36 = 164.
        QCOMPARE(t.travel, std::max(std::max(offered, 1.0) - width, 1.0));
    }

    void dragMapping_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("wanted");
        // content 2000, viewport 100 in a 200 track: thumb 36, travel 164, scrollable 1900.
        QTest::newRow("full travel: full width") << 0.0 << 164.0 << 1900.0;
        QTest::newRow("beyond: no overscroll") << 0.0 << 400.0 << 1900.0;
        // 100 − 300 × 1900 / 164 is negative and is clamped to 0.
        QTest::newRow("back past the start") << 100.0 << -300.0 << 0.0;
        // 82 / 164 × 1900 = 950.
        QTest::newRow("half the travel") << 0.0 << 82.0 << 950.0;
        QTest::newRow("click without movement") << 700.0 << 0.0 << 700.0;
    }
    void dragMapping()
    {
        QFETCH(double, start);
        QFETCH(double, translation);
        QFETCH(double, wanted);
        const HorizontalScrollMetrics m{2000, 100, start};
        const auto t = HorizontalScrollGeometry::indicatorThumb(m, 200);
        // The metrics carry the start as the current offset, and the travel comes from the same
        // thumb calculation, matching what the widget does.
        QCOMPARE(HorizontalScrollGeometry::dragOffset(m, start, translation, t.travel), wanted);
    }

    void indicatorDrag_scrollsTheBlock()
    {
        Page page(900);
        QApplication::processEvents();
        HorizontalOverflowIndicator* indicator = page.view->indicator();
        QVERIFY(indicator->isVisible());
        // The indicator is inset 8 points on each side of the 300-wide view, giving 284, and is 12
        // high with its bottom 4 points above the view's bottom.
        QCOMPARE(indicator->geometry(), QRect(8, page.view->height() - 16, 284, 12));
        const auto t = indicator->thumb();
        // The press lands on the thumb's centre, halfway down the 12-point indicator.
        const QPoint start(int(t.x + t.width / 2), 6);
        QTest::mousePress(indicator, Qt::LeftButton, {}, start);
        // The travel is rounded up so the drag reaches at least the full travel. Clamping then
        // holds the result at the maximum, 600.
        QTest::mouseMove(indicator, start + QPoint(int(std::ceil(t.travel)), 0));
        QTest::mouseRelease(indicator, Qt::LeftButton, {}, start + QPoint(int(std::ceil(t.travel)), 0));
        QCOMPARE(page.view->horizontalScrollBar()->value(), 600);
        // The press issues request 1 and the move issues request 2. The release adds none.
        QCOMPARE(page.view->lastRequest().id, qint64(2)); // press and one move
    }

    void sizeHint_isTheContentsFittingSize()
    {
        // The view's size hint is the content's own hint. Its minimum width is 0, so layouts may
        // shrink it and let it scroll.
        WheelForwardingHorizontalScrollView view(new Block(640, 80), true, false, false);
        QCOMPARE(view.sizeHint(), QSize(640, 80));
        QCOMPARE(view.minimumSizeHint().width(), 0);
    }
};

QTEST_MAIN(TestHorizontalScroll)
#include "tst_horizontalscroll.moc"
