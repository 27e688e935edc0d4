/*
 * Tests the chat pane's welcome view: the top row's height and the column's place with the sidebar
 * shown or collapsed, a focus ring drawn round the two links when they take keyboard focus, and
 * the fill colours of the two main buttons at rest and on hover. Every test builds its own
 * AppStoresFixture and WorkspaceWelcomeView. The hover() helper sends hover events straight to a
 * widget, so no real pointer is needed.
 */
#include "ChatFixture.h"

#include "chat/WelcomeActionButton.h"
#include "chat/WorkspaceWelcomeView.h"
#include "components/SidebarToggleButton.h"
#include "platform/SettingsKeys.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"

#include <QAbstractButton>
#include <QHoverEvent>
#include <QTest>

namespace {

void hover(QWidget* widget, bool enter)
{
    // The old position of (-1, -1) marks the pointer as coming from outside the widget.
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
        // The setting is written before the view is built, so the view starts in that sidebar
        // state.
        f.settings->setValue(SettingsKeys::layoutSidebarCollapsed, collapsed);
        int toggled = 0;
        WorkspaceWelcomeView view(f.stores());
        connect(&view, &WorkspaceWelcomeView::toggleSidebarRequested, this, [&] { ++toggled; });
        view.resize(900, 700);
        view.show();
        // Lets the pending layout run, so the geometry read below is final.
        QCoreApplication::processEvents();
        QCOMPARE(view.topRow()->height(), WorkspaceWelcomeView::topRowHeight);
        QCOMPARE(view.sidebarToggle()->isVisible(), collapsed);
        if (collapsed) {
            QVERIFY(view.sidebarToggle()->x() >= WorkspaceWelcomeView::collapsedLead);
            view.sidebarToggle()->click();
            QCOMPARE(toggled, 1);
        }
        QCOMPARE(view.column()->width(), WorkspaceWelcomeView::columnWidth);
        // The column must sit centred horizontally in the view, not just have the right width.
        QCOMPARE(view.column()->geometry().center().x(), view.rect().center().x());
    }

    // The two links under the tips show a ring while they hold the focus, as every control does.
    void welcomeLinks_showARingWhenFocused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Settings and API Keys") << QStringLiteral("welcomeSettings");
        QTest::newRow("Keyboard Shortcuts") << QStringLiteral("welcomeShortcuts");
    }
    void welcomeLinks_showARingWhenFocused()
    {
        QFETCH(QString, name);
        AppStoresFixture f;
        WorkspaceWelcomeView view(f.stores());
        view.resize(900, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto* link = view.findChild<QAbstractButton*>(name);
        QVERIFY(link);
        // Counts the grabbed pixels that exactly match the ring colour for this link.
        const auto ringPixels = [link] {
            const QRgb ring = FocusRing::color(link).rgb();
            const QImage image = link->grab().toImage();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixel(x, y) == ring;
            }
            return count;
        };
        // With keyboard mode on, no ring must show until the link takes focus.
        FocusRing::setKeyboardMode(true);
        QCOMPARE(ringPixels(), 0);
        link->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(link->hasFocus());
        // All the way round: both long sides of the ring at least.
        QVERIFY2(ringPixels() > 2 * link->width(), qPrintable(QString::number(ringPixels())));
    }

    void welcomeButtons_hoverFills()
    {
        AppStoresFixture f;
        WorkspaceWelcomeView view(f.stores());
        WelcomeActionButton* primary = view.newWorkspaceButton();
        WelcomeActionButton* other = view.openWorkspaceButton();
        QCOMPARE(primary->size(), QSize(178, 40));
        // At rest the primary button uses the plain primary colour; hovering switches it to the
        // 0.9 variant.
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary));
        hover(primary, true);
        QCOMPARE(primary->fillColor(), AppPalette::primary().resolve(primary, 0.9));
        // The other button rests on the input colour at 0.55 and takes the accent colour only on
        // hover.
        QCOMPARE(other->fillColor(), AppPalette::input().resolve(other, 0.55));
        hover(other, true);
        QCOMPARE(other->fillColor(), AppPalette::accent().resolve(other));
    }
};

QTEST_MAIN(TestWelcomeViews)
#include "tst_welcomeviews.moc"
