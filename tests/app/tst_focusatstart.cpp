// Where the keyboard is when the window opens and when it comes back: in the shown chat's composer,
// or on the welcome's first action when there is no workspace, so that what the user types at once
// lands somewhere; a window made active again gives the keyboard back to the control that had it.
#include "FocusWindowFixture.h"
#include "chat/WelcomeActionButton.h"
#include "chat/WorkspaceWelcomeView.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "support/EventQuiet.h"

#include <QWidget>

class TestFocusAtStart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opening_putsTheKeyboardInTheComposer_data();
    void opening_putsTheKeyboardInTheComposer();
    void opening_withoutAWorkspace_putsTheKeyboardOnTheFirstAction_data();
    void opening_withoutAWorkspace_putsTheKeyboardOnTheFirstAction();
    void reactivatedWindow_givesTheKeyboardBackToTheControlThatHadIt();

private:
    // Shows `w`'s window opened as `opening` and waits until its panes are there.
    static bool open(FocusWindowFixture& w, ContentView::Opening opening);
};

bool TestFocusAtStart::open(FocusWindowFixture& w, ContentView::Opening opening)
{
    w.window = std::make_unique<MainWindow>(w.f->stores(), *w.appearance, *w.updater, opening);
    w.window->show();
    if (!QTest::qWaitForWindowActive(w.window.get()))
        return false;
    return QTest::qWaitFor([&w] { return w.view()->chatPane() && w.view()->sidebarPane(); });
}

void TestFocusAtStart::opening_putsTheKeyboardInTheComposer_data()
{
    QTest::addColumn<int>("opening");
    QTest::addColumn<QString>("shown");
    const int atOnce = int(ContentView::Opening::atOnce);
    const int afterFirstFrame = int(ContentView::Opening::afterFirstFrame);
    QTest::newRow("at once, a file shown") << atOnce << QStringLiteral("notes.txt");
    QTest::newRow("after the first frame, a file shown") << afterFirstFrame << QStringLiteral("notes.txt");
    QTest::newRow("after the first frame, a folder shown") << afterFirstFrame << QStringLiteral("src");
    // Nothing selected yet: the window selects the first workspace as it shows, as at every start.
    QTest::newRow("at once, the workspace selected on showing") << atOnce << QString();
    QTest::newRow("after the first frame, the workspace selected on showing") << afterFirstFrame << QString();
}

void TestFocusAtStart::opening_putsTheKeyboardInTheComposer()
{
    QFETCH(int, opening);
    QFETCH(QString, shown);
    FocusWindowFixture w(shown.isEmpty() ? QStringLiteral("notes.txt") : shown);
    if (shown.isEmpty())
        w.f->navigation->setSelection(std::nullopt);
    QVERIFY(open(w, ContentView::Opening(opening)));
    QTRY_VERIFY(w.view()->chatPane()->composer());
    // The panes painted one by one, the preview's content in: nothing takes the keyboard later.
    TestSupport::settle();
    QTRY_COMPARE(FocusWindowFixture::spoken(QApplication::focusWidget()),
                 FocusWindowFixture::spoken(w.composer()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.composer()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("typed at once"));
    QCOMPARE(w.composer()->toPlainText(), QStringLiteral("typed at once"));
}

void TestFocusAtStart::opening_withoutAWorkspace_putsTheKeyboardOnTheFirstAction_data()
{
    QTest::addColumn<int>("opening");
    QTest::newRow("at once") << int(ContentView::Opening::atOnce);
    QTest::newRow("after the first frame") << int(ContentView::Opening::afterFirstFrame);
}

void TestFocusAtStart::opening_withoutAWorkspace_putsTheKeyboardOnTheFirstAction()
{
    QFETCH(int, opening);
    FocusWindowFixture w;
    w.f->workspaces->removeWorkspace(w.workspace);
    w.f->navigation->setSelection(std::nullopt);
    QVERIFY(open(w, ContentView::Opening(opening)));
    WorkspaceWelcomeView* welcome = nullptr;
    QTRY_VERIFY((welcome = w.view()->chatPane()->findChild<WorkspaceWelcomeView*>()) && welcome->isVisible());
    TestSupport::settle();
    QTRY_COMPARE(FocusWindowFixture::spoken(QApplication::focusWidget()), QStringLiteral("New Workspace"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(welcome->newWorkspaceButton()));
}

void TestFocusAtStart::reactivatedWindow_givesTheKeyboardBackToTheControlThatHadIt()
{
    FocusWindowFixture w;
    QVERIFY(open(w, ContentView::Opening::afterFirstFrame));
    SidebarTreeView* tree = w.view()->sidebarPane()->tree();
    tree->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tree));

    QWidget other;
    other.setWindowTitle(QStringLiteral("another window"));
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_VERIFY(!w.window->isActiveWindow());

    w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QTRY_COMPARE(FocusWindowFixture::spoken(QApplication::focusWidget()), FocusWindowFixture::spoken(tree));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(tree));
}

QTEST_MAIN(TestFocusAtStart)
#include "tst_focusatstart.moc"
