#include "ChatFixture.h"

#include "chat/WelcomeActionButton.h"
#include "chat/WorkspaceWelcomeView.h"
#include "components/SidebarToggleButton.h"
#include "platform/SettingsKeys.h"
#include "theme/AppPalette.h"

#include <QHoverEvent>
#include <QTest>

namespace {

void hover(QWidget* widget, bool enter)
{
    QHoverEvent event(enter ? QEvent::HoverEnter : QEvent::HoverLeave, QPointF(5, 5), QPointF(5, 5),
                      QPointF(-1, -1));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// The welcome screen of the chat pane.
class TestWelcomeViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void welcomeTopRow_keepsItsHeightInBothSidebarStates_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("sidebar shown") << false;
        QTest::newRow("sidebar collapsed") << true;
    }
    void welcomeTopRow_keepsItsHeightInBothSidebarStates()
    {
        QFETCH(bool, collapsed);
        AppStoresFixture f;
        f.settings->setValue(SettingsKeys::layoutSidebarCollapsed, collapsed);
        int toggled = 0;
        WorkspaceWelcomeView view(f.stores());
        connect(&view, &WorkspaceWelcomeView::toggleSidebarRequested, this, [&] { ++toggled; });
        view.resize(900, 700);
        view.show();
        QCoreApplication::processEvents();
        QCOMPARE(view.topRow()->height(), WorkspaceWelcomeView::topRowHeight);
        QCOMPARE(view.sidebarToggle()->isVisible(), collapsed);
        if (collapsed) {
            QVERIFY(view.sidebarToggle()->x() >= WorkspaceWelcomeView::collapsedLead);
            view.sidebarToggle()->click();
            QCOMPARE(toggled, 1);
        }
        QCOMPARE(view.column()->width(), WorkspaceWelcomeView::columnWidth);
        QCOMPARE(view.column()->geometry().center().x(), view.rect().center().x());
    }

    void welcomeButtons_hoverFills()
    {
        AppStoresFixture f;
        WorkspaceWelcomeView view(f.stores());
        WelcomeActionButton* primary = view.newWorkspaceButton();
        WelcomeActionButton* other = view.openWorkspaceButton();
        QCOMPARE(primary->size(), QSize(178, 40));
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary));
        hover(primary, true);
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary, 0.9));
        QCOMPARE(other->fillColor(), AppPalette::input().resolve(other, 0.55));
        hover(other, true);
        QCOMPARE(other->fillColor(), AppPalette::accent().resolve(other));
    }
};

QTEST_MAIN(TestWelcomeViews)
#include "tst_welcomeviews.moc"
