/*
 * Drives a three-pane splitter view through real mouse events on its dividers, window resizes and
 * settings changes, then checks pane widths, the shared resizing flag and what lands in the
 * settings file. Each test gets a fresh settings file in a temporary folder and a fresh flag from
 * init. makeView then builds the view and hands it the manual timers, so a settle wait only ends
 * when a test advances them. A divider drag sets the flag at once and stores widths only after the
 * settle delay passes with no further move. Window resizes and setting changes lay the panes out
 * again without storing anything.
 */
#include "app/PaneLayout.h"
#include "app/RootSplitView.h"
#include "app/ThreePaneSplitView.h"
#include "components/ViewFlag.h"
#include "platform/AppSettings.h"
#include "platform/ManualTimers.h"
#include "platform/SettingsKeys.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestThreePaneSplitView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstLayout_followsDefaults();
    void dividerDrag_storesSidebarOnlyAfterQuiet();
    void dividerDrag_storesPreviewFractionAndUserSet();
    void dividerDrag_isClampedWhileDragging();
    void repeatedDragEvents_restartTheWait();
    void windowResize_storesNothing();
    void settingChange_reappliesLayout();
    void collapse_storesShownWidthAndExpandRestores();
    void collapsedSidebarDivider_cannotBeDragged();

private:
    // The default width of 1776 fits the default layout: 280 + 960 + 520 for the panes plus two
    // 8-pixel dividers.
    void makeView(int width = 1776);
    void dragDivider(int divider, QList<int> positions, int pauseMs = 0);
    QList<int> sizes() const { return m_view->splitView()->sizes(); }
    // The settle delay passes when the test says so.
    void settle() { m_timers.advance(PaneLayout::settleDelayMs); }

    // Given to the view by setSettleTimers; time passes for its waits only when settle or
    // dragDivider advances it.
    ManualTimers m_timers;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<ViewFlag> m_resizing;
    std::unique_ptr<ThreePaneSplitView> m_view;
};

void TestThreePaneSplitView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<AppSettings>(m_dir->filePath(QStringLiteral("settings.ini")));
    m_resizing = std::make_unique<ViewFlag>();
}

void TestThreePaneSplitView::cleanup()
{
    // The view was built with references to the settings and the flag, so it is destroyed first.
    // The folder goes last because the settings file lives in it.
    m_view.reset();
    m_resizing.reset();
    m_settings.reset();
    m_dir.reset();
}

void TestThreePaneSplitView::makeView(int width)
{
    m_view =
        std::make_unique<ThreePaneSplitView>(*m_settings, *m_resizing, new QWidget, new QWidget, new QWidget);
    // Installed before the first resize and show, so every wait the view starts runs on the manual
    // timers; windowResize_storesNothing counts those pending waits.
    m_view->setSettleTimers(&m_timers);
    m_view->resize(width, 800);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// Presses a divider, moves it through the given positions (splitter coordinates) and releases it.
void TestThreePaneSplitView::dragDivider(int divider, QList<int> positions, int pauseMs)
{
    RootSplitView* split = m_view->splitView();
    // In a QSplitter, handle 0 sits before the first pane and is never shown, so divider 0 is
    // handle 1.
    QSplitterHandle* handle = split->handle(divider + 1);
    // This is the grab point inside the handle. Each move places the grab point at x + 4, so the
    // handle's left edge lands on x in splitter coordinates.
    const QPoint local(4, 10);
    QMouseEvent press(QEvent::MouseButtonPress, local, handle->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    for (int x : positions) {
        const QPoint global = split->mapToGlobal(QPoint(x + local.x(), 10));
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(global), global, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // Each move is followed by pauseMs of manual time; with the default of 0, no wait can run
        // out in the middle of a drag.
        QApplication::sendEvent(handle, &move);
        m_timers.advance(pauseMs);
    }
    // The release happens where the last move left the handle, so it adds no movement of its own.
    const QPoint end = handle->mapFromGlobal(split->mapToGlobal(QPoint(positions.last() + local.x(), 10)));
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

void TestThreePaneSplitView::firstLayout_followsDefaults()
{
    makeView();
    // 280 + 960 + 520 + 2 × 8 = 1776.
    QCOMPARE(sizes(), (QList<int>{280, 960, 520}));
    QCOMPARE(m_view->splitView()->handle(1)->x(), 280);
    // The second divider starts after the sidebar, the first divider and the middle pane: 280 + 8
    // + 960 = 1248.
    QCOMPARE(m_view->splitView()->handle(2)->x(), 1248);
    // The defaults are applied without being written back.
    QVERIFY(!m_settings->contains(SettingsKeys::layoutSidebarWidth));
}

void TestThreePaneSplitView::dividerDrag_storesSidebarOnlyAfterQuiet()
{
    makeView();
    QSignalSpy resizing(m_resizing.get(), &ViewFlag::valueChanged);
    dragDivider(0, {300});
    QCOMPARE(sizes().at(0), 300);
    QVERIFY(m_resizing->value());
    // One millisecond short of the delay, the flag is still set and nothing is stored.
    m_timers.advance(PaneLayout::settleDelayMs - 1);
    QVERIFY(!m_settings->contains(SettingsKeys::layoutSidebarWidth));
    QVERIFY(m_resizing->value());

    m_timers.advance(1);
    QVERIFY(!m_resizing->value());
    QCOMPARE(m_settings->number(SettingsKeys::layoutSidebarWidth), 300.0);
    QVERIFY(!m_settings->contains(SettingsKeys::layoutPreviewWidth));
    QVERIFY(!m_settings->contains(SettingsKeys::layoutPreviewWidthFraction));
    QVERIFY(!m_settings->contains(SettingsKeys::layoutPreviewWidthUserSet));
    // The flag changes twice: to true when the drag starts and to false when the wait ends.
    QCOMPARE(resizing.count(), 2);
    // The middle pane gives up the 20 pixels the sidebar gained: 960 − 20 = 940, while the preview
    // keeps 520.
    QCOMPARE(sizes(), (QList<int>{300, 940, 520}));
}

void TestThreePaneSplitView::dividerDrag_storesPreviewFractionAndUserSet()
{
    makeView();
    dragDivider(1, {1000});
    settle();
    QVERIFY(m_settings->contains(SettingsKeys::layoutPreviewWidthUserSet));
    // The second divider at 1000 leaves the preview 1776 - 1008 = 768 wide: 768 / 1480 of the room.
    QCOMPARE(m_settings->number(SettingsKeys::layoutPreviewWidth), 768.0);
    // 1480 = 1776 − 280 − 16 is the room left after the sidebar and both dividers, and the stored
    // fraction is the preview's share of it.
    QCOMPARE(m_settings->number(SettingsKeys::layoutPreviewWidthFraction).value_or(0), 768.0 / 1480.0);
    QCOMPARE(m_settings->flag(SettingsKeys::layoutPreviewWidthUserSet), true);
    // The sidebar did not move and its stored default equals its width: nothing written for it.
    QVERIFY(!m_settings->contains(SettingsKeys::layoutSidebarWidth));
    QTRY_COMPARE(sizes(), (QList<int>{280, 712, 768}));
}

void TestThreePaneSplitView::dividerDrag_isClampedWhileDragging()
{
    makeView();
    dragDivider(0, {100});
    // 100 is below the sidebar's smallest width, so the drag already holds it at 240.
    QCOMPARE(sizes().at(0), 240);
    dragDivider(1, {1700});
    // Moving the divider to 1700 would leave the preview 68 pixels wide; it holds at 520 instead.
    QCOMPARE(sizes().at(2), 520);
    settle();
    QVERIFY(!m_resizing->value());
    QCOMPARE(m_settings->number(SettingsKeys::layoutSidebarWidth), 240.0);
}

void TestThreePaneSplitView::repeatedDragEvents_restartTheWait()
{
    makeView();
    // Each move comes just inside the settle delay after the previous one: nothing may be stored
    // until the drag has been quiet, and then only its last position.
    QSignalSpy resizing(m_resizing.get(), &ViewFlag::valueChanged);
    // There are four moves, each 1 ms short of the delay, so each one restarts the wait before it
    // can end.
    dragDivider(0, {290, 295, 300, 305}, PaneLayout::settleDelayMs - 1);
    QVERIFY(m_resizing->value());
    QVERIFY(!m_settings->contains(SettingsKeys::layoutSidebarWidth));
    settle();
    QVERIFY(!m_resizing->value());
    QCOMPARE(m_settings->number(SettingsKeys::layoutSidebarWidth), 305.0);
    QCOMPARE(resizing.count(), 2); // one wait, restarted by each move
}

void TestThreePaneSplitView::windowResize_storesNothing()
{
    makeView();
    QSignalSpy writes(m_settings.get(), &AppSettings::valueChanged);
    m_view->resize(1500, 800);
    // 1500 − 16 = 1484. The sidebar keeps 280 and the preview 520, and the middle pane takes the
    // rest: 684.
    QTRY_COMPARE(sizes(), (QList<int>{280, 684, 520}));
    m_view->resize(1296, 800);
    // At 1296 all three panes are at their smallest: 240 + 520 + 520 + 16.
    QTRY_COMPARE(sizes(), (QList<int>{240, 520, 520}));
    QCOMPARE(m_timers.pendingCount(), 0); // no settle waits to store anything
    QCOMPARE(writes.count(), 0);
    QVERIFY(!m_resizing->value());
}

void TestThreePaneSplitView::settingChange_reappliesLayout()
{
    makeView();
    m_settings->setValue(SettingsKeys::layoutPreviewWidthFraction, 0.5);
    // The fraction alone changes nothing; the preview follows it only once it is marked user-set.
    QCOMPARE(sizes(), (QList<int>{280, 960, 520}));
    m_settings->setValue(SettingsKeys::layoutPreviewWidthUserSet, true);
    // Half of the 1480 room, 740, goes to the preview; the middle pane gets the remaining 740.
    QCOMPARE(sizes(), (QList<int>{280, 740, 740}));
    m_settings->setValue(SettingsKeys::layoutSidebarWidth, 310.0);
    QCOMPARE(sizes().at(0), 310);
}

void TestThreePaneSplitView::collapse_storesShownWidthAndExpandRestores()
{
    m_settings->setValue(SettingsKeys::layoutSidebarWidth, 400.0);
    makeView();
    // The stored 400 is shown as 320 at this window width.
    QCOMPARE(sizes().at(0), 320);

    m_settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
    // Collapsing writes back the width that was shown, 320, not the 400 that had been stored.
    QCOMPARE(m_settings->number(SettingsKeys::layoutSidebarWidth), 320.0);
    // The middle pane absorbs the sidebar: 920 + 320 = 1240, while the hidden sidebar's divider
    // keeps its 8 pixels.
    QCOMPARE(sizes(), (QList<int>{0, 1240, 520}));
    QVERIFY(m_view->splitView()->sidebarCollapsed());

    m_settings->setValue(SettingsKeys::layoutSidebarCollapsed, false);
    // Expanding brings back the 320 written at collapse, and the middle pane returns to 920.
    QCOMPARE(sizes(), (QList<int>{320, 920, 520}));
}

void TestThreePaneSplitView::collapsedSidebarDivider_cannotBeDragged()
{
    m_settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
    makeView();
    QCOMPARE(sizes(), (QList<int>{0, 1240, 520}));
    // An arrow cursor marks the sidebar divider as locked, while the preview divider keeps the
    // split cursor.
    QCOMPARE(m_view->splitView()->handle(1)->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(m_view->splitView()->handle(2)->cursor().shape(), Qt::SplitHCursor);
    QSignalSpy moved(m_view->splitView(), &QSplitter::splitterMoved);
    dragDivider(0, {300});
    // The press and moves never reach the splitter: no splitterMoved is emitted, no width changes
    // and the resizing flag stays clear.
    QCOMPARE(moved.count(), 0);
    QCOMPARE(sizes(), (QList<int>{0, 1240, 520}));
    QVERIFY(!m_resizing->value());
}

QTEST_MAIN(TestThreePaneSplitView)
#include "tst_threepanesplitview.moc"
