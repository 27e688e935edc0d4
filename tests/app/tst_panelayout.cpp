/*
 * Checks the pure pane-width arithmetic in PaneLayout without any widgets. paneWidths splits a
 * window width into sidebar, chat and preview widths. constrainDivider limits a divider drag. The
 * stored*Width helpers and previewFraction clamp and round values before they are saved.
 * migrateStoredWidths rewrites old settings once, guarded by marker keys. Across the rows, the
 * three panes always sum to 16 points less than the total, so that 16 is left outside every pane.
 * The "room beside the sidebar" is the total minus the sidebar minus those 16.
 */
#include "app/PaneLayout.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

#include <QTemporaryDir>
#include <QTest>

using PaneLayout::Settings;

class TestPaneLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paneWidths_followSettingsAndMinimums_data();
    void paneWidths_followSettingsAndMinimums();
    void constrainDivider_limitsDrags_data();
    void constrainDivider_limitsDrags();
    void storedWidths_areClampedAndRounded();
    void previewFraction_isShareOfRoomBesideSidebar_data();
    void previewFraction_isShareOfRoomBesideSidebar();
    void migrateStoredWidths_runsOnce_data();
    void migrateStoredWidths_runsOnce();
};

namespace {

// Builds a Settings value whose defaults (280 sidebar, 0.35 fraction, not user-set, not collapsed)
// match the "ideal window, defaults" row, so most rows override only the field they test.
Settings settings(double sidebar = 280, double fraction = 0.35, bool userSet = false, bool collapsed = false)
{
    Settings s;
    s.sidebarWidth = sidebar;
    s.previewWidthFraction = fraction;
    s.previewWidthUserSet = userSet;
    s.sidebarCollapsed = collapsed;
    return s;
}

} // namespace

void TestPaneLayout::paneWidths_followSettingsAndMinimums_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("sidebarSetting");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("userSet");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<double>("sidebar");
    QTest::addColumn<double>("chat");
    QTest::addColumn<double>("preview");

    // 1296 - 16 = 1280 = 240 + 520 + 520, so the sidebar drops from the stored 280 to its 240
    // minimum and chat and preview sit at their 520 minimums.
    QTest::newRow("minimum window") << 1296.0 << 1.0 << 280.0 << 0.35 << false << false << 240.0 << 520.0
                                    << 520.0;
    // 0.35 of the 1480 beside the sidebar is 518, raised to the 520 minimum.
    QTest::newRow("ideal window, defaults")
        << 1776.0 << 1.0 << 280.0 << 0.35 << false << false << 280.0 << 960.0 << 520.0;
    QTest::newRow("user fraction 0.5")
        << 1776.0 << 1.0 << 280.0 << 0.5 << true << false << 280.0 << 740.0 << 740.0;
    // Without the user-set flag the stored 0.5 is ignored: preview stays at the 0.35 share, which
    // is raised to 520, and chat takes the rest.
    QTest::newRow("fraction ignored until user set")
        << 1776.0 << 1.0 << 280.0 << 0.5 << false << false << 280.0 << 960.0 << 520.0;
    // A collapsed sidebar takes 0, yet the 16 is still subtracted: 1776 - 16 - 520 = 1240 for
    // chat.
    QTest::newRow("collapsed") << 1776.0 << 1.0 << 280.0 << 0.35 << false << true << 0.0 << 1240.0 << 520.0;
    // When even the minimums do not fit, chat gives way: 1200 - 16 - 240 - 520 = 424, below chat's
    // 520 minimum, while preview keeps its 520.
    QTest::newRow("narrower than all minimums")
        << 1200.0 << 1.0 << 280.0 << 0.35 << false << false << 240.0 << 424.0 << 520.0;
    // 0.35 of the 1520 beside a 240 sidebar is 532.
    QTest::newRow("stored sidebar below minimum")
        << 1776.0 << 1.0 << 200.0 << 0.35 << false << false << 240.0 << 988.0 << 532.0;
    // 400 is clamped to the 320 maximum; 0.35 × (1776 - 320 - 16 = 1440) = 504, raised to 520,
    // leaving 920 for chat.
    QTest::newRow("stored sidebar above maximum")
        << 1776.0 << 1.0 << 400.0 << 0.35 << false << false << 320.0 << 920.0 << 520.0;
    // Sidebar 320, room 1400 - 336 = 1064, preview 520, chat 544.
    QTest::newRow("wide stored sidebar, narrow window")
        << 1400.0 << 1.0 << 400.0 << 0.35 << false << false << 320.0 << 544.0 << 520.0;
    QTest::newRow("fraction zero") << 1776.0 << 1.0 << 280.0 << 0.0 << true << false << 280.0 << 960.0
                                   << 520.0;
    // A fraction over one is held so chat keeps its 520: preview gets 1480 - 520 = 960.
    QTest::newRow("fraction above one")
        << 1776.0 << 1.0 << 280.0 << 1.5 << true << false << 280.0 << 520.0 << 960.0;
    // 0.4105 x 1480 = 607.54: on a 2x display it rounds to half points, on a 1x display to whole ones.
    QTest::newRow("pixel rounding 2x")
        << 1776.0 << 2.0 << 280.0 << 0.4105 << true << false << 280.0 << 872.5 << 607.5;
    QTest::newRow("pixel rounding 1x")
        << 1776.0 << 1.0 << 280.0 << 0.4105 << true << false << 280.0 << 872.0 << 608.0;
    // With no width at all, chat is floored at 0 while sidebar and preview still report their
    // minimums.
    QTest::newRow("zero width") << 0.0 << 1.0 << 280.0 << 0.35 << false << false << 240.0 << 0.0 << 520.0;
}

void TestPaneLayout::paneWidths_followSettingsAndMinimums()
{
    QFETCH(double, total);
    QFETCH(double, scale);
    QFETCH(double, sidebarSetting);
    QFETCH(double, fraction);
    QFETCH(bool, userSet);
    QFETCH(bool, collapsed);
    QFETCH(double, sidebar);
    QFETCH(double, chat);
    QFETCH(double, preview);

    const PaneLayout::Widths w =
        PaneLayout::paneWidths(total, settings(sidebarSetting, fraction, userSet, collapsed), scale);
    QCOMPARE(w.sidebar, sidebar);
    QCOMPARE(w.chat, chat);
    QCOMPARE(w.preview, preview);
}

// Divider 0 yields a sidebar width. Divider 1 yields the preview divider's position measured from
// the left edge, so its bounds include the sidebar and 8 of the 16 points on each side.
void TestPaneLayout::constrainDivider_limitsDrags_data()
{
    QTest::addColumn<int>("divider");
    QTest::addColumn<double>("proposed");
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<double>("currentSidebar");
    QTest::addColumn<double>("expected");

    QTest::newRow("sidebar below minimum") << 0 << 100.0 << 1776.0 << false << 280.0 << 240.0;
    QTest::newRow("sidebar within range") << 0 << 300.0 << 1776.0 << false << 280.0 << 300.0;
    QTest::newRow("sidebar above maximum") << 0 << 400.0 << 1776.0 << false << 280.0 << 320.0;
    // At the minimum window, 1296 - 16 - 520 - 520 leaves exactly 240, so no drag can widen the
    // sidebar past it.
    QTest::newRow("sidebar at minimum window") << 0 << 300.0 << 1296.0 << false << 240.0 << 240.0;
    QTest::newRow("collapsed sidebar stays shut") << 0 << 300.0 << 1776.0 << true << 0.0 << 0.0;
    // The lower bound keeps chat at its minimum: 280 + 8 + 520 = 808.
    QTest::newRow("preview divider keeps chat minimum") << 1 << 500.0 << 1776.0 << false << 280.0 << 808.0;
    // The upper bound keeps preview at its minimum: 1776 - 520 - 8 = 1248.
    QTest::newRow("preview divider keeps preview minimum")
        << 1 << 1700.0 << 1776.0 << false << 280.0 << 1248.0;
    // Collapsed counts the sidebar as 0 even though 280 is passed: 0 + 8 + 520 = 528.
    QTest::newRow("preview divider, collapsed sidebar") << 1 << 300.0 << 1776.0 << true << 280.0 << 528.0;
    // The chat bound 240 + 8 + 520 = 768 exceeds the preview bound 1200 - 520 - 8 = 672; the
    // expected 672 shows the preview minimum is applied last.
    QTest::newRow("crossing bounds: preview minimum wins") << 1 << 700.0 << 1200.0 << false << 240.0 << 672.0;
    // With a zero total, no bounds are applied and the proposal comes back unchanged.
    QTest::newRow("zero width passes through") << 1 << 42.0 << 0.0 << false << 240.0 << 42.0;
}

void TestPaneLayout::constrainDivider_limitsDrags()
{
    QFETCH(int, divider);
    QFETCH(double, proposed);
    QFETCH(double, total);
    QFETCH(bool, collapsed);
    QFETCH(double, currentSidebar);
    QFETCH(double, expected);

    QCOMPARE(PaneLayout::constrainDivider(divider, proposed, total, settings(280, 0.35, false, collapsed),
                                          currentSidebar),
             expected);
}

void TestPaneLayout::storedWidths_areClampedAndRounded()
{
    // The sidebar is clamped to 240..320 and then rounded to the device pixel: at scale 2, 300.3
    // becomes 300.5. The preview has only the 520 floor and whole-pixel rounding at scale 1.
    QCOMPARE(PaneLayout::storedSidebarWidth(200, 1), 240.0);
    QCOMPARE(PaneLayout::storedSidebarWidth(333.3, 1), 320.0);
    QCOMPARE(PaneLayout::storedSidebarWidth(300.4, 1), 300.0);
    QCOMPARE(PaneLayout::storedSidebarWidth(300.3, 2), 300.5);
    QCOMPARE(PaneLayout::storedPreviewWidth(400, 1), 520.0);
    QCOMPARE(PaneLayout::storedPreviewWidth(700.6, 1), 701.0);
}

void TestPaneLayout::previewFraction_isShareOfRoomBesideSidebar_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("preview");
    QTest::addColumn<double>("sidebarSetting");
    QTest::addColumn<double>("expected");

    // The fraction is preview over the room beside the sidebar: 740 / (1776 - 280 - 16 = 1480) =
    // 0.5.
    QTest::newRow("half") << 1776.0 << 740.0 << 280.0 << 0.5;
    QTest::newRow("capped at one") << 1776.0 << 2000.0 << 280.0 << 1.0;
    // 200 - 280 - 16 is negative, so there is no room to divide by; the result is 1 rather than a
    // negative or infinite share.
    QTest::newRow("no room gives one") << 200.0 << 520.0 << 280.0 << 1.0;
    // The stored 320 sets the room: 720 / (1776 - 320 - 16 = 1440) = 0.5.
    QTest::newRow("uses the stored sidebar") << 1776.0 << 720.0 << 320.0 << 0.5;
}

void TestPaneLayout::previewFraction_isShareOfRoomBesideSidebar()
{
    QFETCH(double, total);
    QFETCH(double, preview);
    QFETCH(double, sidebarSetting);
    QFETCH(double, expected);

    QCOMPARE(PaneLayout::previewFraction(total, preview, settings(sidebarSetting), 1), expected);
}

void TestPaneLayout::migrateStoredWidths_runsOnce_data()
{
    QTest::addColumn<bool>("alreadyMigrated");
    QTest::addColumn<double>("expectedWidth");
    // Without the semantic marker, the stored 900 is replaced, the user-set flag is cleared and
    // the fraction goes back to 0.35. With the marker present, every stored value is left as it
    // was.
    QTest::newRow("earlier version's width is replaced") << false << 760.0;
    QTest::newRow("marker set: nothing written") << true << 900.0;
}

void TestPaneLayout::migrateStoredWidths_runsOnce()
{
    QFETCH(bool, alreadyMigrated);
    QFETCH(double, expectedWidth);

    QTemporaryDir dir;
    AppSettings stored(dir.filePath(QStringLiteral("settings.ini")));
    stored.setValue(SettingsKeys::layoutPreviewWidth, 900.0);
    stored.setValue(SettingsKeys::layoutPreviewWidthFraction, 0.6);
    stored.setValue(SettingsKeys::layoutPreviewWidthUserSet, true);
    stored.setValue(SettingsKeys::layoutSidebarWidth, 300.0);
    if (alreadyMigrated)
        stored.setValue(SettingsKeys::layoutPreviewWidthSemanticMigrated, true);
    // The stored sidebar width is seeded only to check that migration leaves it untouched.
    PaneLayout::migrateStoredWidths(stored);
    QCOMPARE(stored.number(SettingsKeys::layoutPreviewWidth), expectedWidth);
    QCOMPARE(stored.flag(SettingsKeys::layoutPreviewWidthUserSet), alreadyMigrated);
    QCOMPARE(stored.number(SettingsKeys::layoutPreviewWidthFraction), alreadyMigrated ? 0.6 : 0.35);
    // When the semantic marker is already present, the ratio marker is not written either, so a
    // migrated store gains no keys.
    if (alreadyMigrated)
        QVERIFY(!stored.contains(SettingsKeys::layoutPreviewWidthRatioMigrated));
    else
        QCOMPARE(stored.flag(SettingsKeys::layoutPreviewWidthRatioMigrated), true);
    QCOMPARE(stored.flag(SettingsKeys::layoutPreviewWidthSemanticMigrated), true);
    QCOMPARE(stored.number(SettingsKeys::layoutSidebarWidth), 300.0);

    // The next start migrates nothing again.
    stored.setValue(SettingsKeys::layoutPreviewWidth, 901.0);
    // A second run sees the marker this run wrote and leaves the new 901 alone.
    PaneLayout::migrateStoredWidths(stored);
    QCOMPARE(stored.number(SettingsKeys::layoutPreviewWidth), 901.0);
}

QTEST_GUILESS_MAIN(TestPaneLayout)
#include "tst_panelayout.moc"
