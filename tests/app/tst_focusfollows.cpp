// The keyboard follows the user when an action replaces the control that had it: a new or switched
// chat puts it in the composer, an opened folder on its list, a path segment keeps it in the path
// bar, the sidebar's toggle hands it to the toggle that says what it does next, and the account
// popover opens with it on a row.
#include "FocusWindowFixture.h"
#include "components/FocusChain.h"
#include "components/OverlayMenuRow.h"
#include "components/SidebarToggleButton.h"
#include "files/FolderEntry.h"
#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"
#include "preview/BreadcrumbBar.h"
#include "preview/FilePreview.h"
#include "preview/folder/FolderTableModel.h"
#include "preview/folder/FolderView.h"
#include "preview/folder/FolderViewMode.h"
#include "sidebar/SidebarSettingsPopover.h"
#include "sidebar/SidebarTitlebar.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "theme/FocusRing.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTableView>

// Each test builds its own FocusWindowFixture and opens it, so no window state carries from one
// test to the next; only the keyboard mode set in init is applied before every test.
class TestFocusFollows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void newOrSwitchedChat_focusesItsComposer_data();
    void newOrSwitchedChat_focusesItsComposer();
    void openedFolder_focusesItsListOnTheFirstRow();
    void pathSegment_keepsTheKeyboardInThePathBar();
    void sidebarToggle_handsTheKeyboardToTheToggleThatSaysWhatItDoes_data();
    void sidebarToggle_handsTheKeyboardToTheToggleThatSaysWhatItDoes();
    void accountPopover_opensWithTheKeyboardOnARow();

private:
    // The folder view the preview shows now, once its listing is in.
    static FolderView* shownFolder(const FocusWindowFixture& w);
};

void TestFocusFollows::init()
{
    // QtTest calls init before each test function, so every test starts in keyboard mode, the mode
    // in which the FocusRing::isShown checks below are made.
    FocusRing::setKeyboardMode(true);
}

// Polled through QTRY_VERIFY, so a null result just means "not yet"; the first visible FolderView
// with at least one listing applied wins, which skips a hidden view left from an earlier folder.
FolderView* TestFocusFollows::shownFolder(const FocusWindowFixture& w)
{
    for (FolderView* folder : w.view()->previewPane()->findChildren<FolderView*>()) {
        if (folder->isVisible() && folder->listingsApplied() > 0)
            return folder;
    }
    return nullptr;
}

void TestFocusFollows::newOrSwitchedChat_focusesItsComposer_data()
{
    // `from` is the accessible name of the control to start on, except "file view", which the test
    // resolves by object name; key and modifiers are stored as ints and cast back before the
    // press.
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int ctrl = int(Qt::ControlModifier);
    const QString copy = QStringLiteral("Copy response");
    const QString tools = QStringLiteral("1 tool call");
    const QString file = QStringLiteral("file view");
    QTest::newRow("Copy response, Ctrl+T") << copy << int(Qt::Key_T) << ctrl;
    QTest::newRow("1 tool call, Ctrl+T") << tools << int(Qt::Key_T) << ctrl;
    QTest::newRow("file view, Ctrl+T") << file << int(Qt::Key_T) << ctrl;
    QTest::newRow("Copy response, Ctrl+PgDn") << copy << int(Qt::Key_PageDown) << ctrl;
    QTest::newRow("1 tool call, Ctrl+PgDn") << tools << int(Qt::Key_PageDown) << ctrl;
    QTest::newRow("Copy response, Ctrl+PgUp") << copy << int(Qt::Key_PageUp) << ctrl;
    QTest::newRow("1 tool call, Ctrl+Tab") << tools << int(Qt::Key_Tab) << ctrl;
    // Both modifiers travel in one int, e.g. Ctrl|Shift, and become Qt::KeyboardModifiers again in
    // the test.
    QTest::newRow("file view, Ctrl+Shift+]")
        << file << int(Qt::Key_BracketRight) << int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Copy response, Ctrl+W") << copy << int(Qt::Key_W) << ctrl;
}

void TestFocusFollows::newOrSwitchedChat_focusesItsComposer()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    FocusWindowFixture w;
    QVERIFY(w.open());
    // Only "file view" is looked up by object name in the preview pane; every other start is found
    // through w.named, retried until the control exists.
    QWidget* start =
        from == QLatin1String("file view")
            ? w.view()->previewPane()->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"))
            : nullptr;
    if (!start)
        QTRY_VERIFY((start = w.named(from)));
    start->setFocus(Qt::BacktabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // The chat before the press, so the check after it waits until the shown chat has really
    // changed; a nullopt here still compares as different from any chat that follows.
    const std::optional<QString> before = w.currentChat();

    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(w.currentChat() != before);
    // The composer is fetched again after the switch, so this is the composer of the chat now
    // shown, not of the one left behind.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.composer()));
    // The next keys land in the chat now shown.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lost words"));
    QCOMPARE(w.composer()->toPlainText(), QStringLiteral("lost words"));
}

void TestFocusFollows::openedFolder_focusesItsListOnTheFirstRow()
{
    FocusWindowFixture w(QStringLiteral("src"));
    // Stored before open so the window starts in list mode and the folder shows its table.
    FolderViewModes::store(*w.f->settings, FolderViewMode::list);
    QVERIFY(w.open());
    FolderView* folder = nullptr;
    QTRY_VERIFY((folder = shownFolder(w)));
    QTableView* table = folder->tableView();
    QTRY_VERIFY(table->isVisible());
    // Finds the row of "lib" in the folder's sorted order; if no entry has that name, lib stays -1
    // and the check below fails.
    int lib = -1;
    for (int row = 0; row < folder->sortedEntries().size(); ++row) {
        if (folder->sortedEntries().at(row).name == QLatin1String("lib"))
            lib = row;
    }
    QVERIFY(lib >= 0);
    table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(table->hasFocus());
    // The current index is set on the name column of that row, so Return acts on "lib".
    table->setCurrentIndex(folder->model()->index(lib, FolderTableModel::nameColumn));

    QTest::keyClick(table, Qt::Key_Return);
    QTRY_COMPARE(w.f->navigation->selection()->url.fileName(), QStringLiteral("lib"));
    FolderView* opened = nullptr;
    // Wait for a folder view other than the one just left; the old one may still be found until it
    // is hidden.
    QTRY_VERIFY((opened = shownFolder(w)) && opened != folder);
    QCOMPARE(opened->sortedEntries().first().name, QStringLiteral("util.cpp"));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(opened->tableView()));
    // The list of the opened folder must start with its first row current, so Return acts on
    // util.cpp.
    QCOMPARE(opened->tableView()->currentIndex().row(), 0);
    // Return again opens what the list shows, not the sidebar's toggle.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(w.f->navigation->selection()->url.fileName(), QStringLiteral("util.cpp"));
    // Proves the second Return reached the list: had it reached the sidebar's toggle, the
    // collapsed setting would be true.
    QVERIFY(!w.f->settings->value(StoredSettings::sidebarCollapsed));
}

void TestFocusFollows::pathSegment_keepsTheKeyboardInThePathBar()
{
    // Starting in src/lib gives the bar a "project" segment and a "src" segment before "lib".
    FocusWindowFixture w(QStringLiteral("src/lib"));
    QVERIFY(w.open());
    auto* bar = w.view()->previewPane()->findChild<BreadcrumbBar*>();
    QVERIFY(bar);
    // Only button segments count, matched by accessible name; called again after each navigation
    // instead of keeping old pointers, so it finds the segments shown now.
    const auto segment = [bar](const QString& name) -> QWidget* {
        for (QWidget* s : bar->segmentWidgets()) {
            if (qobject_cast<QAbstractButton*>(s) && s->accessibleName() == name)
                return s;
        }
        return nullptr;
    };
    QWidget* src = segment(QStringLiteral("src"));
    QVERIFY(src);
    src->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(src->hasFocus());

    // "src" opens and becomes the bar's last item; the segment before it takes the keyboard.
    QTest::keyClick(src, Qt::Key_Return);
    QTRY_COMPARE(w.f->navigation->selection()->url.fileName(), QStringLiteral("src"));
    QWidget* project = segment(QStringLiteral("project"));
    QVERIFY(project);
    QTRY_COMPARE(QApplication::focusWidget(), project);

    // The workspace opens: no segment is left to take it, so the folder's list does.
    QTest::keyClick(project, Qt::Key_Return);
    QTRY_COMPARE(w.f->navigation->selection()->url.fileName(), QStringLiteral("project"));
    FolderView* opened = nullptr;
    QTRY_VERIFY((opened = shownFolder(w)));
    // Any control inside the opened folder passes, not only its table.
    QTRY_VERIFY(QApplication::focusWidget() && opened->isAncestorOf(QApplication::focusWidget()));
}

void TestFocusFollows::sidebarToggle_handsTheKeyboardToTheToggleThatSaysWhatItDoes_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("Space on the toggle") << false;
    QTest::newRow("Ctrl+B in the tree") << true;
}

void TestFocusFollows::sidebarToggle_handsTheKeyboardToTheToggleThatSaysWhatItDoes()
{
    QFETCH(bool, byShortcut);
    FocusWindowFixture w;
    QVERIFY(w.open());
    SidebarView* sidebar = w.view()->sidebarPane();
    // The toggle receives Space directly; Ctrl+B is pressed in the tree, so both rows start from a
    // different control.
    QWidget* start = byShortcut ? static_cast<QWidget*>(sidebar->tree())
                                : static_cast<QWidget*>(sidebar->titlebar()->toggleButton());
    start->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(start->hasFocus());
    if (byShortcut)
        QTest::keyClick(start, Qt::Key_B, Qt::ControlModifier);
    else
        QTest::keyClick(start, Qt::Key_Space);
    QTRY_VERIFY(w.f->settings->value(StoredSettings::sidebarCollapsed));
    // Reads the focus afresh on each call and yields null when the focused widget is not a
    // SidebarToggleButton, so the polled check below waits for one.
    const auto focusedToggle = [] { return qobject_cast<SidebarToggleButton*>(QApplication::focusWidget()); };
    // The focused toggle must sit outside the collapsed sidebar, that is, the other toggle left in
    // sight.
    QTRY_VERIFY(focusedToggle() && !sidebar->isAncestorOf(focusedToggle()));
    QCOMPARE(FocusWindowFixture::spoken(focusedToggle()), QStringLiteral("Show Sidebar"));
    QVERIFY(FocusRing::isShown(focusedToggle()));
    // A non-empty visible region means part of the toggle is on screen, not only that it is marked
    // visible.
    QVERIFY(!focusedToggle()->visibleRegion().isEmpty());
    // Tab no longer walks into the sidebar out of sight.
    for (QWidget* stop : FocusChain::order(w.view()))
        QVERIFY2(!sidebar->isAncestorOf(stop), qPrintable(FocusWindowFixture::spoken(stop)));

    // Shown again from there: the keyboard goes on to the sidebar's own toggle.
    QTest::keyClick(focusedToggle(), Qt::Key_Space);
    QTRY_VERIFY(!w.f->settings->value(StoredSettings::sidebarCollapsed));
    // After the sidebar shows again, the keyboard must be on the sidebar's own toggle, whose
    // spoken label now offers to hide it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sidebar->titlebar()->toggleButton()));
    QCOMPARE(FocusWindowFixture::spoken(QApplication::focusWidget()), QStringLiteral("Hide Sidebar"));
    QVERIFY(FocusRing::isShown(QApplication::focusWidget()));
}

void TestFocusFollows::accountPopover_opensWithTheKeyboardOnARow()
{
    FocusWindowFixture w;
    QVERIFY(w.open());
    QWidget* button = w.view()->sidebarPane()->settingsButton();
    button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Space);
    SidebarSettingsPopover* popover = nullptr;
    // The popover is polled, since it may appear only after the press is handled.
    QTRY_VERIFY((popover = w.view()->accountPopover()));
    auto* row = qobject_cast<OverlayMenuRow*>(QApplication::focusWidget());
    QVERIFY2(row && popover->isAncestorOf(row),
             qPrintable(FocusWindowFixture::spoken(QApplication::focusWidget())));
    // The row must be interactive, so the keyboard is not parked on a row that cannot act.
    QVERIFY(row->isInteractive());
    QVERIFY(FocusRing::isShown(row));
    // Escape from the row closes the popover and gives the keyboard back.
    QTest::keyClick(row, Qt::Key_Escape);
    QTRY_VERIFY(!w.view()->accountPopover());
    // The keyboard returns to the same settings button that opened the popover.
    QTRY_COMPARE(QApplication::focusWidget(), button);
}

QTEST_MAIN(TestFocusFollows)
#include "tst_focusfollows.moc"
