/*
 * Tests OverlayHost, which covers its parent window and places one panel by an anchor and an
 * offset. The host tracks the window's size, and each test waits for resizes with QTRY because the
 * new size arrives through events. Clicks on the host outside the panel emit outsideClicked.
 * dismiss() hides the host at once and deletes it later. A sibling that was stacked above the host
 * must stay above it when the host resizes.
 */
#include "components/OverlayHost.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A panel with a fixed size and the same size hint, as the overlay panels have.
class FixedPanel final : public QWidget
{
public:
    // The fixed size and matching hint keep placement independent of any layout stretch.
    explicit FixedPanel(QSize size) { setFixedSize(size); }
    QSize sizeHint() const override { return minimumSize(); }
};

} // namespace

class TestOverlayHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panel_isPlacedByItsAnchorAndFollowsResizes_data();
    void panel_isPlacedByItsAnchorAndFollowsResizes();
    void clickOutsideThePanel_isReportedAndClickOnItIsNot();
    void siblingPanelAbove_staysAboveWhenTheHostResizes();
};

void TestOverlayHost::panel_isPlacedByItsAnchorAndFollowsResizes_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("expectedAt800x600");
    QTest::addColumn<QRect>("expectedAt1000x700");

    // Centred in 800×600: ((800 − 200) / 2, (600 − 200) / 2) = (300, 200). At 1000×700 this
    // becomes (400, 250).
    QTest::newRow("centred") << int(OverlayHost::Anchor::center) << QPoint() << QRect(300, 200, 200, 200)
                             << QRect(400, 250, 200, 200);
    // At the bottom left, the offset insets from the left and the bottom: y = 600 − 200 − 56 =
    // 344, and later 700 − 200 − 56 = 444.
    QTest::newRow("bottom left, inset") << int(OverlayHost::Anchor::bottomLeft) << QPoint(10, 56)
                                        << QRect(10, 344, 200, 200) << QRect(10, 444, 200, 200);
}

void TestOverlayHost::panel_isPlacedByItsAnchorAndFollowsResizes()
{
    QFETCH(int, anchor);
    QFETCH(QPoint, offset);
    QFETCH(QRect, expectedAt800x600);
    QFETCH(QRect, expectedAt1000x700);

    QWidget window;
    window.resize(800, 600);
    auto* host = new OverlayHost(&window);
    host->setPanel(new FixedPanel(QSize(200, 200)), OverlayHost::Anchor(anchor), offset);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The host fills the whole window as soon as the window is shown.
    QCOMPARE(host->geometry(), window.rect());
    QCOMPARE(host->panel()->geometry(), expectedAt800x600);

    window.resize(1000, 700);
    QTRY_COMPARE(host->geometry(), QRect(0, 0, 1000, 700));
    // The panel is placed again by the same anchor after the host follows the resize.
    QCOMPARE(host->panel()->geometry(), expectedAt1000x700);
}

void TestOverlayHost::clickOutsideThePanel_isReportedAndClickOnItIsNot()
{
    QWidget window;
    window.resize(800, 600);
    auto* host = new OverlayHost(&window, 0.18);
    host->setPanel(new FixedPanel(QSize(200, 200)), OverlayHost::Anchor::center);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy outside(host, &OverlayHost::outsideClicked);
    // (100, 100) is in panel coordinates, inside the panel, so no outside click is reported.
    QTest::mouseClick(host->panel(), Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(outside.count(), 0);
    // (5, 5) on the host lies outside the centred panel at (300, 200).
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(outside.count(), 1);

    // Dismissed: out of sight at once, gone after the event.
    QPointer<OverlayHost> gone(host);
    // After dismiss() the host is hidden straight away, and the QPointer becomes null once the
    // event loop deletes the host.
    host->dismiss();
    QVERIFY(!host->isVisible());
    QTRY_VERIFY(gone.isNull());
}

void TestOverlayHost::siblingPanelAbove_staysAboveWhenTheHostResizes()
{
    QWidget window;
    window.resize(800, 600);
    auto* host = new OverlayHost(&window);
    // The panel is made a child of the window after the host, so it is stacked above the host.
    auto* panel = new FixedPanel(QSize(100, 100));
    panel->setParent(&window);
    panel->move(600, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.childAt(650, 70), panel);
    window.resize(900, 650);
    QTRY_COMPARE(host->geometry(), QRect(0, 0, 900, 650));
    QCOMPARE(window.childAt(650, 70), panel);
    // Away from the sibling, the host still covers the window.
    QCOMPARE(window.childAt(5, 5), host);
}

QTEST_MAIN(TestOverlayHost)
#include "tst_overlayhost.moc"
