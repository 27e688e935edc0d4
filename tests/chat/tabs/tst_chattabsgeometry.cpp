/*
 * Data-driven checks of ChatTabsGeometry's two pure functions, so no widgets are involved. Tab
 * width is the strip width less 8 and 32 with the sidebar shown, or less 32 alone when collapsed.
 * That remainder is shared among the tabs and held between 100 and 220; with no tabs the width is
 * 220. Scroll edges report whether the view sits at its leading and trailing ends, within a
 * tolerance that lies between 0.4 and 0.6.
 */
#include "chat/tabs/ChatTabsGeometry.h"

#include <QTest>

// Registers ScrollEdges with the meta-type system so it can serve as a test column and be read
// with QFETCH.
Q_DECLARE_METATYPE(ScrollEdges)

// The tab strip's width sharing and the edge flags that decide its fades.
class TestChatTabsGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabWidth_data()
    {
        QTest::addColumn<double>("stripWidth");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<double>("expected");
        QTest::newRow("no tabs") << 600.0 << false << 0 << 220.0;
        QTest::newRow("no tabs, narrow") << 10.0 << true << 0 << 220.0;
        QTest::newRow("one tab capped") << 600.0 << false << 1 << 220.0;
        // (600 − 40) / 3 ≈ 186.7 lies inside the range and is used as is; collapsed gives (600 −
        // 32) / 3 ≈ 189.3.
        QTest::newRow("three tabs, sidebar shown") << 600.0 << false << 3 << (600.0 - 8 - 32) / 3;
        QTest::newRow("three tabs, sidebar collapsed") << 600.0 << true << 3 << (600.0 - 32) / 3;
        // (600 − 40) / 10 = 56, which is raised to the floor of 100.
        QTest::newRow("ten tabs floor") << 600.0 << false << 10 << 100.0;
        QTest::newRow("exactly fits 220") << 8.0 + 32 + 2 * 220 << false << 2 << 220.0;
        // 30 − 40 is negative and still yields the floor.
        QTest::newRow("narrower than inset and button") << 30.0 << false << 1 << 100.0;
        QTest::newRow("zero width") << 0.0 << true << 4 << 100.0;
    }
    void tabWidth()
    {
        QFETCH(double, stripWidth);
        QFETCH(bool, collapsed);
        QFETCH(int, tabs);
        QFETCH(double, expected);
        QCOMPARE(ChatTabsGeometry::tabWidth(stripWidth, collapsed, tabs), expected);
    }

    void scrollEdges_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("visible");
        QTest::addColumn<double>("content");
        QTest::addColumn<ScrollEdges>("expected");
        // Content narrower than the view is at both ends at once.
        QTest::newRow("fits") << 0.0 << 600.0 << 400.0 << ScrollEdges{true, true};
        QTest::newRow("at leading end") << 0.0 << 600.0 << 1040.0 << ScrollEdges{true, false};
        QTest::newRow("middle") << 200.0 << 600.0 << 1040.0 << ScrollEdges{false, false};
        // 440 + 600 = 1040, the end of the content.
        QTest::newRow("at trailing end") << 440.0 << 600.0 << 1040.0 << ScrollEdges{false, true};
        QTest::newRow("0.4 still leading") << 0.4 << 600.0 << 1040.0 << ScrollEdges{true, false};
        QTest::newRow("0.6 not leading") << 0.6 << 600.0 << 1040.0 << ScrollEdges{false, false};
        QTest::newRow("0.4 short of trailing") << 439.6 << 600.0 << 1040.0 << ScrollEdges{false, true};
        QTest::newRow("0.6 short of trailing") << 439.4 << 600.0 << 1040.0 << ScrollEdges{false, false};
    }
    void scrollEdges()
    {
        QFETCH(double, offset);
        QFETCH(double, visible);
        QFETCH(double, content);
        QFETCH(ScrollEdges, expected);
        QCOMPARE(ChatTabsGeometry::scrollEdges(offset, visible, content), expected);
    }
};

// Only pure functions are tested, so a core application without widgets suffices.
QTEST_GUILESS_MAIN(TestChatTabsGeometry)
#include "tst_chattabsgeometry.moc"
