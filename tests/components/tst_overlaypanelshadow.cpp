#include "components/OverlayPanel.h"
#include "components/OverlayPanelShadowImage.h"

#include <QtTest>

// The stretched shadow must be the very image a blur of the whole area gives, at every size and
// scale a panel can have, or panels would change look with the speed-up.
class TestOverlayPanelShadow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stretchedEqualsWholeBlur_data()
    {
        QTest::addColumn<QSize>("card");
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("history panel") << QSize(380, 480) << qreal(1);
        QTest::newRow("history panel, 2x") << QSize(380, 480) << qreal(2);
        QTest::newRow("history panel, 1.5x") << QSize(380, 480) << qreal(1.5);
        QTest::newRow("odd sizes, 1.25x") << QSize(251, 97) << qreal(1.25);
        QTest::newRow("wide and low") << QSize(640, 44) << qreal(1);
        QTest::newRow("narrow and tall") << QSize(40, 300) << qreal(1);
        QTest::newRow("too small to stretch") << QSize(12, 12) << qreal(1);
        QTest::newRow("empty card") << QSize(0, 0) << qreal(1);
    }

    void stretchedEqualsWholeBlur()
    {
        QFETCH(QSize, card);
        QFETCH(qreal, dpr);
        const QMargins m = OverlayPanel::shadowMargins();
        const QSize area = card.grownBy(m);
        const QImage fast = OverlayPanelShadowImage::render(area, dpr);
        const QImage whole = OverlayPanelShadowImage::renderDirect(area, dpr);
        QCOMPARE(fast.size(), whole.size());
        QCOMPARE(fast.devicePixelRatio(), dpr);
        QCOMPARE(fast.format(), whole.format());
        int worst = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(fast.pixel(x, y)) - qAlpha(whole.pixel(x, y))));
        }
        QCOMPARE(worst, 0);
        // And it is a shadow: dark under the card's middle, clear at the area's corner.
        QVERIFY(qAlpha(whole.pixel(whole.width() / 2, whole.height() / 2)) > 0 || card.isEmpty());
        QCOMPARE(qAlpha(whole.pixel(0, 0)), 0);
    }
};

QTEST_MAIN(TestOverlayPanelShadow)
#include "tst_overlaypanelshadow.moc"
