/*
 * Tests ChatTabsBar against live stores from AppStoresFixture. Sessions are created and closed
 * through the session manager, and the bar's tabs, buttons and edge flags are checked to follow.
 * Bar writes the sidebar setting and adds a workspace with the requested number of sessions. It
 * then builds and shows the bar with two callbacks that only count their calls, so a test can tell
 * an activation from a request to show the sidebar. Both the setting and the sessions exist before
 * the bar is built; later changes reach the bar only through the stores.
 */
#include "../../app/AppStoresFixture.h"

#include "chat/ChatPaneState.h"
#include "chat/history/HistoryButton.h"
#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabStrip.h"
#include "chat/tabs/ChatTabsBar.h"
#include "chat/tabs/NewChatButton.h"
#include "components/SidebarToggleButton.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/SettingsKeys.h"

#include <QHoverEvent>
#include <QScrollBar>
#include <QTest>

namespace {

struct Bar
{
    explicit Bar(int sessionCount, bool collapsed = false, int width = 800)
    {
        f.settings->setValue(SettingsKeys::layoutSidebarCollapsed, collapsed);
        workspace = f.addWorkspace(f.makeFolder(QStringLiteral("alpha")));
        // ensureCurrentSession supplies the first session, so the loop adds sessionCount − 1 more;
        // for example, Bar(3) ends with three sessions.
        f.sessions->ensureCurrentSession(workspace);
        for (int i = 1; i < sessionCount; ++i)
            f.sessions->newSession(workspace);
        // The first callback counts activations and the second counts requests to show the
        // sidebar.
        bar = std::make_unique<ChatTabsBar>(
            f.stores(), state, [this] { ++activations; }, [this] { ++sidebarShown; });
        bar->setWorkspace(workspace);
        bar->resize(width, ChatTabsBar::barHeight);
        bar->show();
        // Lets layout and any queued updates run before a test reads geometry.
        QCoreApplication::processEvents();
    }

    // Session IDs in the session manager's order, which the tabs must match one for one.
    QStringList ids() const
    {
        QStringList out;
        for (ChatSession* s : f.sessions->sessions(workspace.id))
            out << s->sessionID();
        return out;
    }
    // Returns an empty string when the workspace has no current session.
    QString current() const { return f.sessions->currentSessionID(workspace).value_or(QString()); }
    static void hover(QWidget* widget, bool enter)
    {
        // A synthetic hover at (5, 5). On enter the old position is (−1, −1), outside the widget;
        // on leave it stays (5, 5). sendEvent delivers the event directly, without the event
        // queue.
        QHoverEvent event(enter ? QEvent::HoverEnter : QEvent::HoverLeave, QPointF(5, 5), QPointF(5, 5),
                          enter ? QPointF(-1, -1) : QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &event);
    }

    AppStoresFixture f;
    Workspace workspace;
    ChatPaneState state;
    // Declared after f and state, so the bar is destroyed before the stores and state it was
    // given.
    std::unique_ptr<ChatTabsBar> bar;
    int activations = 0;
    int sidebarShown = 0;
};

} // namespace

// The chat tab strip: tabs follow the session manager, their actions go back to it, and the strip
// fades only where tabs lie out of view.
class TestChatTabsBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsFollowSessionsInOrder()
    {
        Bar b(3);
        QCOMPARE(b.bar->tabs().size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(b.bar->tabs().at(i)->session()->sessionID(), b.ids().at(i));
        ChatTab* firstTab = b.bar->tabs().first();
        // The new session is added directly through the manager, not through the bar.
        b.f.sessions->newSession(b.workspace);
        QCOMPARE(b.bar->tabs().size(), 4);
        // Existing tabs are kept, not rebuilt.
        QCOMPARE(b.bar->tabs().first(), firstTab);
        // The new tab becomes current and is the only active tab.
        QVERIFY(b.bar->tabs().last()->isActive());
        QCOMPARE(std::count_if(b.bar->tabs().cbegin(), b.bar->tabs().cend(),
                               [](ChatTab* t) { return t->isActive(); }),
                 1);
    }

    void closeButton_closesWithoutSelectingOrActivating()
    {
        Bar b(3);
        const QStringList before = b.ids();
        // The last session made is current, so closing the first tab closes one beside the active
        // tab.
        QCOMPARE(b.current(), before.at(2));
        ChatTab* first = b.bar->tabs().first();
        // A leave event first makes sure the close button starts hidden; then an enter event shows
        // it along with the hover fill.
        Bar::hover(first, false);
        QVERIFY(!first->showsCloseButton());
        Bar::hover(first, true);
        QVERIFY(first->showsCloseButton());
        QVERIFY(first->showsHoverFill());
        // Closing a tab must not change the current session and must not count as an activation.
        QTest::mouseClick(first->closeButton(), Qt::LeftButton);
        QCOMPARE(b.ids(), (QStringList{before.at(1), before.at(2)}));
        QCOMPARE(b.current(), before.at(2));
        QCOMPARE(b.activations, 0);
        QCOMPARE(b.bar->tabs().size(), 2);
    }

    void clickOnTab_selectsThenActivates()
    {
        Bar b(3);
        const QStringList ids = b.ids();
        ChatTab* first = b.bar->tabs().first();
        // Clicking the tab body makes its session current and calls the activation callback once.
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(30, 18));
        QCOMPARE(b.current(), ids.at(0));
        QCOMPARE(b.activations, 1);
        QVERIFY(first->isActive());
        // The active tab shows its close button but no hover fill.
        Bar::hover(first, true);
        QVERIFY(first->showsCloseButton());
        QVERIFY(!first->showsHoverFill());
    }

    void closingLastTab_leavesANewSession()
    {
        Bar b(1);
        const QString only = b.ids().first();
        // Closing the only session must leave a new one, so the strip never empties, and this does
        // not count as an activation.
        QTest::mouseClick(b.bar->tabs().first()->closeButton(), Qt::LeftButton);
        QCOMPARE(b.ids().size(), 1);
        QVERIFY(b.ids().first() != only);
        QCOMPARE(b.bar->tabs().size(), 1);
        QVERIFY(b.bar->tabs().first()->isActive());
        QCOMPARE(b.activations, 0);
    }

    void deleteKey_closesTheFocusedTab_data()
    {
        QTest::addColumn<int>("focused");
        QTest::addColumn<int>("currentAfter"); // index into the ids before closing
        // Closing tab 0 leaves tab 2 current. Closing the active tab 2 moves current to tab 1, the
        // one before it.
        QTest::newRow("a tab beside the active one") << 0 << 2;
        QTest::newRow("the active tab") << 2 << 1;
    }
    // The close buttons are no stop of the Tab key: Delete on a focused tab closes it, and the focus
    // stays in the strip on the tab shown then.
    void deleteKey_closesTheFocusedTab()
    {
        QFETCH(int, focused);
        QFETCH(int, currentAfter);
        Bar b(3);
        // Key events need the bar's window to be active.
        QVERIFY(QTest::qWaitForWindowActive(b.bar.get()));
        const QStringList before = b.ids();
        ChatTab* tab = b.bar->tabs().at(focused);
        tab->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tab->hasFocus());
        QTest::keyClick(tab, Qt::Key_Delete);
        QStringList left = before;
        left.removeAt(focused);
        QCOMPARE(b.ids(), left);
        QCOMPARE(b.current(), before.at(currentAfter));
        QCOMPARE(b.activations, 0);
        // The index of the new current tab after removal, looked up in left from its ID in before.
        ChatTab* shown = b.bar->tabs().at(left.indexOf(before.at(currentAfter)));
        QVERIFY(shown->isActive());
        QVERIFY(shown->hasFocus());
    }

    void newChatButton_addsTabAndActivates()
    {
        Bar b(1);
        // The new session goes at the end, becomes current, and activates once.
        QTest::mouseClick(b.bar->newChatButton(), Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(b.ids().size(), 2);
        QCOMPARE(b.current(), b.ids().last());
        QCOMPARE(b.activations, 1);
        QCOMPARE(b.bar->newChatButton()->toolTip(), QStringLiteral("New chat"));
    }

    void historyButton_togglesAndStaysHighlightedWhileOpen()
    {
        Bar b(1);
        HistoryButton* history = b.bar->historyButton();
        QCOMPARE(history->accessibleName(), QStringLiteral("Recent chats"));
        QVERIFY(!history->isHighlighted());
        QTest::mouseClick(history, Qt::LeftButton, {}, QPoint(14, 14));
        QVERIFY(b.state.isHistoryOpen());
        QVERIFY(history->isHighlighted());
        // Closing history through the state rather than the button must still clear the highlight.
        b.state.setHistoryOpen(false);
        QVERIFY(!history->isHighlighted());
        QCOMPARE(b.activations, 0);
    }

    void sidebarToggle_onlyWhileCollapsed_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("sidebar shown") << false;
        QTest::newRow("sidebar collapsed") << true;
    }
    void sidebarToggle_onlyWhileCollapsed()
    {
        QFETCH(bool, collapsed);
        Bar b(3, collapsed);
        QCOMPARE(b.bar->sidebarToggle()->isVisible(), collapsed);
        QCOMPARE(b.bar->tabs().first()->x(), collapsed ? 0 : 8);
        if (collapsed) {
            QCOMPARE(b.bar->sidebarToggle()->mapTo(b.bar.get(), QPoint(0, 0)).x(),
                     ChatTabsBar::collapsedLead);
            // The toggle is clicked only when collapsed, because it is hidden otherwise.
            b.bar->sidebarToggle()->click();
            QCOMPARE(b.sidebarShown, 1);
        }
        // The setting is followed live.
        b.f.settings->setValue(SettingsKeys::layoutSidebarCollapsed, !collapsed);
        QCOMPARE(b.bar->sidebarToggle()->isVisible(), !collapsed);
    }

    void edgeFlags_followTheScrollPosition()
    {
        // The bar is as wide as the strip needs to be 600 once the history button takes its place.
        Bar b(10, false, 600 + ChatBarButton::side + ChatTabsBar::historyTrailing);
        QCOMPARE(b.bar->strip()->width(), 600);
        // Ten tabs at the 100 floor need 1000 against 600 visible, so the strip scrolls.
        QCOMPARE(b.bar->currentTabWidth(), 100.0);
        QVERIFY(b.bar->atLeading());
        QVERIFY(!b.bar->atTrailing());
        QScrollBar* scroll = b.bar->strip()->horizontalScrollBar();
        QVERIFY(scroll->maximum() > 400);
        // Half way, both ends are out of view, so neither flag is set.
        scroll->setValue(scroll->maximum() / 2);
        QVERIFY(!b.bar->atLeading());
        QVERIFY(!b.bar->atTrailing());
        scroll->setValue(scroll->maximum());
        QVERIFY(!b.bar->atLeading());
        QVERIFY(b.bar->atTrailing());

        // Closing tabs until they fit leaves both edges without a fade.
        while (b.ids().size() > 2)
            b.f.sessions->closeSession(b.ids().first(), b.workspace);
        QCoreApplication::processEvents();
        QVERIFY(b.bar->atLeading());
        QVERIFY(b.bar->atTrailing());
        // Two tabs fit, so each gets the 220 cap.
        QCOMPARE(b.bar->currentTabWidth(), 220.0);
    }

    void wheel_scrollsSideways()
    {
        // Here 600 is the whole bar's width, so the strip itself is narrower.
        Bar b(10, false, 600);
        QScrollBar* scroll = b.bar->strip()->horizontalScrollBar();
        QCOMPARE(scroll->value(), 0);
        QWidget* viewport = b.bar->strip()->viewport();
        // A vertical wheel step of −120 with no horizontal part.
        QWheelEvent wheel(QPointF(50, 10), viewport->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        // The vertical step moves the strip sideways, away from its leading end.
        QVERIFY(scroll->value() > 0);
        QVERIFY(!b.bar->atLeading());
    }
};

QTEST_MAIN(TestChatTabsBar)
#include "tst_chattabsbar.moc"
