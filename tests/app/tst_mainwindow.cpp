/*
 * Tests the main window, each test against a fresh AppStoresFixture: title and size limits,
 * fitting into a screen's available area, the sidecar engine starting and stopping as the window
 * is shown and closed, the close shortcut, command enablement following navigation and the
 * preview, and appearance switching. init() connects to the sidecar's stateChanged before building
 * the window, so every state change lands in m_states, and starts() counts the starting states
 * among them. cleanup() destroys objects in reverse order of creation because the window takes the
 * fixture's stores and both controllers, and the appearance controller takes the fixture's
 * settings and the desktop.
 */
#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "app/KavriCommands.h"
#include "app/MainWindow.h"
#include "platform/DesktopAppearance.h"
#include "platform/SettingsKeys.h"
#include "platform/UpdateChecker.h"
#include "theme/AppPalette.h"
#include "theme/AppearanceController.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void window_hasTitleAndSizes();
    void fitInto_keepsTheWindowOnASmallerScreen_data();
    void fitInto_keepsTheWindowOnASmallerScreen();
    void engine_startsOnceAcrossShowHideAndRestore();
    void closing_stopsTheEngine();
    void ctrlShiftW_closesTheWindow_ctrlW_doesNot();
    void menus_followTheRootWindow();
    void appearance_appliesOnShowAndOnChange();

private:
    int starts() const;
    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<DesktopAppearance> m_desktop;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<UpdateChecker> m_updater;
    std::unique_ptr<MainWindow> m_window;
    QList<SidecarState> m_states;
};

void TestMainWindow::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    // No session bus in this test: the desktop counts as light.
    m_desktop = std::make_unique<DesktopAppearance>(QDBusConnection(QStringLiteral("none")), 0);
    m_appearance = std::make_unique<AppearanceController>(*m_f->settings, *m_desktop);
    m_updater = std::make_unique<UpdateChecker>(QString(), QStringLiteral("0.1.0"));
    m_states.clear();
    SidecarController* sidecar = m_f->sidecar.get();
    // The sidecar is the connection's context object, so the lambda is dropped when the fixture
    // destroys it; m_states is cleared just above so each test counts from zero.
    connect(sidecar, &SidecarController::stateChanged, sidecar,
            [this, sidecar] { m_states << sidecar->state(); });
    m_window = std::make_unique<MainWindow>(m_f->stores(), *m_appearance, *m_updater);
}

void TestMainWindow::cleanup()
{
    m_window.reset();
    m_updater.reset();
    m_appearance.reset();
    m_desktop.reset();
    m_f.reset();
}

int TestMainWindow::starts() const
{
    // Counts recorded starting states; a start that later fails still counts once, which is how
    // the restore test tells a retry from no retry.
    return int(std::count_if(m_states.begin(), m_states.end(),
                             [](const SidecarState& s) { return s.isStarting(); }));
}

void TestMainWindow::window_hasTitleAndSizes()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kavri"));
    QCOMPARE(m_window->minimumSize(), QSize(1296, 720));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(m_window->size(), QSize(1776, 940));
    // Resizing below the minimum clamps to it: 800x500 becomes 1296x720.
    m_window->resize(800, 500);
    QCOMPARE(m_window->size(), QSize(1296, 720));
}

void TestMainWindow::fitInto_keepsTheWindowOnASmallerScreen_data()
{
    // Each row gives the available screen rect and the size and minimum fitInto() must leave. The
    // ideal 1776x940 is kept when it fits. On a 1600x968 area only the width shrinks, because 940
    // still fits the height. On 1280x690, which is below the 1296x720 minimum, both the size and
    // the minimum drop to the area. A null QRect leaves the defaults.
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::newRow("large screen") << QRect(0, 0, 2560, 1400) << QSize(1776, 940) << QSize(1296, 720);
    QTest::newRow("exactly the ideal size") << QRect(0, 0, 1776, 940) << QSize(1776, 940) << QSize(1296, 720);
    QTest::newRow("narrower") << QRect(0, 32, 1600, 968) << QSize(1600, 940) << QSize(1296, 720);
    QTest::newRow("smaller than the minimum")
        << QRect(0, 0, 1280, 690) << QSize(1280, 690) << QSize(1280, 690);
    QTest::newRow("no screen geometry") << QRect() << QSize(1776, 940) << QSize(1296, 720);
}

void TestMainWindow::fitInto_keepsTheWindowOnASmallerScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    m_window->fitInto(available);
    QCOMPARE(m_window->size(), size);
    QCOMPARE(m_window->minimumSize(), minimum);
}

void TestMainWindow::engine_startsOnceAcrossShowHideAndRestore()
{
    QVERIFY(m_f->sidecar->state().isStopped());
    QCOMPARE(starts(), 0);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // QTRY_COMPARE because the start may be recorded after the window is exposed rather than
    // during show().
    QTRY_COMPARE(starts(), 1);
    // Without an engine the start fails; coming back must not retry it behind the user's back.
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    // Hiding, showing, minimizing and restoring each give the window a chance to start the engine
    // again; after posted events are flushed the count must still be one and the state still
    // failed.
    m_window->hide();
    m_window->show();
    m_window->showMinimized();
    m_window->showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(starts(), 1);
    QVERIFY(m_f->sidecar->state().isFailed());
}

void TestMainWindow::closing_stopsTheEngine()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_f->sidecar->state().isFailed());
    // close() returns true once the close is accepted, and the sidecar is already stopped when it
    // returns.
    QVERIFY(m_window->close());
    QVERIFY(m_f->sidecar->state().isStopped());
}

void TestMainWindow::ctrlShiftW_closesTheWindow_ctrlW_doesNot()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Ctrl+W alone must leave the window visible; only Ctrl+Shift+W hides it, and that close also
    // stops the sidecar.
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier);
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_f->sidecar->state().isStopped());
}

void TestMainWindow::menus_followTheRootWindow()
{
    // new-chat is expected enabled right after showing, before this test sets a selection;
    // clearing the selection disables it and selecting the workspace root enables it again.
    const Workspace w = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("w")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    KavriCommands* commands = m_window->commands();
    QVERIFY(commands->action(QStringLiteral("new-chat"))->isEnabled());
    m_f->navigation->setSelection(std::nullopt);
    QVERIFY(!commands->action(QStringLiteral("new-chat"))->isEnabled());
    m_f->navigation->setSelection(WorkspaceNode{w.id, w.url});
    QVERIFY(commands->action(QStringLiteral("new-chat"))->isEnabled());
    // next-chat stays disabled until new-chat is triggered, and is enabled afterwards.
    QVERIFY(!commands->action(QStringLiteral("next-chat"))->isEnabled());
    commands->action(QStringLiteral("new-chat"))->trigger();
    QVERIFY(commands->action(QStringLiteral("next-chat"))->isEnabled());

    // The preview's items follow whether the preview is shown.
    QVERIFY(m_window->contentView()->previewEditController());
    // Triggering settings removes the preview edit controller; the edit-mode action then reads
    // "Edit File" and is disabled.
    commands->action(QStringLiteral("settings"))->trigger();
    QVERIFY(!m_window->contentView()->previewEditController());
    QCOMPARE(commands->action(QStringLiteral("toggle-file-edit-mode"))->text(), QStringLiteral("Edit File"));
    QVERIFY(!commands->action(QStringLiteral("toggle-file-edit-mode"))->isEnabled());
    commands->action(QStringLiteral("keyboard-shortcuts"))->trigger();
    QVERIFY(m_window->contentView()->isKeyboardShortcutsPresented());
}

void TestMainWindow::appearance_appliesOnShowAndOnChange()
{
    // The preference is set to dark before show, so this step checks that the appearance is
    // applied on show; the application palette's Window colour must equal the dark background.
    m_f->settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("dark"));
    QSignalSpy dark(m_appearance.get(), &AppearanceController::darkChanged);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_appearance->isDark());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppPalette::background().dark());

    // The change applies with no wait. darkChanged fires twice: once to dark on show, because the
    // desktop counts as light, and once back to light here.
    m_f->settings->setValue(SettingsKeys::appearancePreference, QStringLiteral("light"));
    QVERIFY(!m_appearance->isDark());
    QCOMPARE(QApplication::palette().color(QPalette::Window), AppPalette::background().light());
    QCOMPARE(dark.count(), 2);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
