// The Linux desktop's keys in the window: Shift+F10 and the Menu key open the focused row's menu, the
// tab keys switch chat tabs from anywhere in the three panes, Return presses the focused button, the
// focus comes back after the settings, and Shift+Tab crosses a long transcript as Tab does.
#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryPanel.h"
#include "components/DesktopKeys.h"
#include "components/FocusChain.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "support/EventQuiet.h"
#include "theme/FocusRing.h"
#include "transcript/TranscriptPane.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QtTest/qtestspontaneevent.h>

namespace {

// A menu opened by these keys is the application's active popup, not a child of the window, so it
// is looked up there. This gives null when no popup is up or the popup is not a QMenu.
QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Closes popups one at a time until none is active, so a submenu and its parent both go. The next
// step or test then starts with no menu open.
void closeMenus()
{
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// The menu's current item, as the arrows and Return see it.
QString currentItem(const QMenu* menu)
{
    // Gives an empty string when there is no menu or no item is highlighted, so a comparison with
    // an item's text fails rather than crashing.
    return menu && menu->activeAction() ? menu->activeAction()->text() : QString();
}

// Lists the text of each item in order and leaves out separators, so the comparisons name only
// what the user can pick.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// A user's question and a reply of a few lines, `pairs` times.
QList<ChatMessage> exchanges(int pairs)
{
    // Builds 2 × pairs messages, alternating user and assistant. For example, exchanges(2) gives
    // Question 0, Answer 0, Question 1, Answer 1. Each reply has two paragraphs, so it spans
    // several lines.
    QList<ChatMessage> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << ChatMessage::make(ChatMessage::Role::user, QStringLiteral("Question %1").arg(i));
        messages << ChatMessage::make(ChatMessage::Role::assistant,
                                      QStringLiteral("Answer %1, first line.\n\nSecond paragraph.").arg(i));
    }
    return messages;
}

// The keys that move to the next or the previous chat tab wherever the focus is: key, modifiers, and
// the step they take.
void addTabKeyRows()
{
    // Keys and modifiers are stored as plain ints and cast back to Qt::Key and
    // Qt::KeyboardModifiers where they are used. The step is added to index 1 of three tabs, so +1
    // expects ids.at(2) and -1 expects ids.at(0).
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1;
    QTest::newRow("Ctrl+PgUp") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << -1;
    QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 1;
}

} // namespace

// Each slot gets a fresh fixture from init and loses it in cleanup. Tests that need the main
// window call openWindow themselves; the recent-chats test shows only its own panel.
class TestDesktopKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void contextMenuKeys_openTheFocusedRowsMenu_data();
    void contextMenuKeys_openTheFocusedRowsMenu();
    void contextMenuKeys_openTheCurrentRecentChatsMenu_data();
    void contextMenuKeys_openTheCurrentRecentChatsMenu();
    void tabKeys_switchTheChatTabFromTheComposer_data();
    void tabKeys_switchTheChatTabFromTheComposer();
    void tabKeys_switchTheChatTabFromASidebarRow_data();
    void tabKeys_switchTheChatTabFromASidebarRow();
    void returnKeys_pressTheFocusedButtonOnce_data();
    void returnKeys_pressTheFocusedButtonOnce();
    void settingsClosed_focusComesBack_data();
    void settingsClosed_focusComesBack();
    void settingsOpened_focusLandsOnTheContentArea();
    void longTranscript_shiftTabLeavesAsTabDoes();

private:
    void openWindow();
    WorkspaceChatView* workspaceChat() const;
    QWidget* named(const QString& name) const;

    // The fixture holds the stores the view is built from. cleanup resets the view before the
    // fixture, so the window never outlives them.
    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ContentView> m_view;
    // The workspace added in init over the temporary project folder; sessions and chat history are
    // created under its id.
    Workspace m_workspace;
};

void TestDesktopKeys::init()
{
    // A new fixture for every data row, so sessions, history and the selection from one row don't
    // carry into the next.
    m_f = std::make_unique<AppStoresFixture>();
    // Five files, one of them in a subfolder. notes.txt is then selected, so the sidebar's current
    // row is a file and not the workspace root.
    const QString root = m_f->makeFolder(
        QStringLiteral("project"), {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                                    QStringLiteral("notes.txt"), QStringLiteral("src/main.cpp")});
    m_workspace = m_f->addWorkspace(root);
    m_f->navigation->setSelection(
        WorkspaceNode{m_workspace.id, QUrl::fromLocalFile(root + QStringLiteral("/notes.txt"))});
    FocusRing::setKeyboardMode(true);
}

void TestDesktopKeys::openWindow()
{
    // Built only after the test has created and selected its sessions, so the window starts with
    // the tabs and the current chat the test chose.
    m_view = std::make_unique<ContentView>(m_f->stores());
    m_view->resize(1600, 900);
    m_view->show();
    // Key clicks are meant for the active window, so nothing is sent until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    // The chat pane and its workspace chat appear some time after show(), hence the polling wait.
    QTRY_VERIFY(m_view->chatPane() && workspaceChat());
    // Delivers events queued during setup, so the first key meets a settled window.
    QCoreApplication::sendPostedEvents();
}

void TestDesktopKeys::cleanup()
{
    // Popups are closed first, while the window they came from still exists.
    closeMenus();
    m_view.reset();
    m_f.reset();
    // After the stores are gone, waits for work on the global thread pool. It then flushes posted
    // events, so nothing left from this test runs during the next one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

WorkspaceChatView* TestDesktopKeys::workspaceChat() const
{
    // Null until the chat pane exists, which lets openWindow poll on it.
    return m_view->chatPane() ? m_view->chatPane()->findChild<WorkspaceChatView*>() : nullptr;
}

QWidget* TestDesktopKeys::named(const QString& name) const
{
    // Returns the first visible widget whose accessible name, or whose button text, equals name.
    // Hidden widgets are skipped, so a control on a page not shown is never picked. Returns null
    // when nothing matches.
    for (QWidget* w : m_view->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (w->isVisible() && (w->accessibleName() == name || (button && button->text() == name)))
            return w;
    }
    return nullptr;
}

void TestDesktopKeys::contextMenuKeys_openTheFocusedRowsMenu_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // These two rows are also the data for the recent-chats test, through its _data function.
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void TestDesktopKeys::contextMenuKeys_openTheFocusedRowsMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    openWindow();
    SidebarTreeView* tree = m_view->sidebarPane()->tree();
    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    // The shown file is the current row; the workspace's root, whose menu differs, is the first.
    const QModelIndex current = tree->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(current.data(Qt::DisplayRole).toString(), QStringLiteral("notes.txt"));

    QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (key == Qt::Key_Menu) {
        // X11 follows the Menu key with a menu request of its own to the window, at the pointer,
        // here over the workspace's root row.
        const QPoint pointer =
            tree->viewport()->mapToGlobal(tree->visualRect(tree->model()->index(0, 0)).center());
        // Built as the window system's own request would be: the keyboard reason, the pointer's
        // position relative to the window and on screen, and marked spontaneous. It is sent to the
        // window handle, not to the tree.
        QContextMenuEvent platform(QContextMenuEvent::Keyboard, m_view->mapFromGlobal(pointer), pointer);
        QSpontaneKeyEvent::setSpontaneous(&platform);
        QCoreApplication::sendEvent(m_view->windowHandle(), &platform);
    }
    QTRY_VERIFY(openMenu());
    QMenu* menu = openMenu();
    // Counts the visible top-level menus. Exactly one shows that the key and the follow-up request
    // did not each open a menu.
    int shownMenus = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        shownMenus += qobject_cast<QMenu*>(w) && w->isVisible();
    QCOMPARE(shownMenus, 1);
    // The file's menu, beside its row.
    QCOMPARE(actionTexts(menu), QStringList{QStringLiteral("Show in File Manager")});
    // Placed at the centre of the current row's rect, mapped to the screen, and not at the pointer
    // over the root row.
    QCOMPARE(menu->pos(), tree->viewport()->mapToGlobal(tree->visualRect(current).center()));
    // Opened from the keyboard, the menu starts on its first item.
    QTRY_COMPARE(currentItem(menu), QStringLiteral("Show in File Manager"));
    closeMenus();

    // One row up: that row's menu.
    QTest::keyClick(tree, Qt::Key_Home);
    // Home has made the first row current, the workspace root, whose menu has three items.
    QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(openMenu());
    QCOMPARE(actionTexts(openMenu()),
             (QStringList{QStringLiteral("Refresh"), QStringLiteral("Show in File Manager"),
                          QStringLiteral("Remove Workspace")}));
    QTRY_COMPARE(currentItem(openMenu()), QStringLiteral("Refresh"));
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QCOMPARE(currentItem(openMenu()), QStringLiteral("Show in File Manager"));
    // Up stops at the first item: it never wraps round to the last, the one that removes.
    QTest::keyClick(openMenu(), Qt::Key_Up);
    QTest::keyClick(openMenu(), Qt::Key_Up);
    QCOMPARE(currentItem(openMenu()), QStringLiteral("Refresh"));
    // Two Downs from Refresh reach the last item. One more Down leaves it there, just as Up
    // stopped at the top.
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QCOMPARE(currentItem(openMenu()), QStringLiteral("Remove Workspace"));
    QTest::keyClick(openMenu(), Qt::Key_Down);
    QCOMPARE(currentItem(openMenu()), QStringLiteral("Remove Workspace"));
}

void TestDesktopKeys::contextMenuKeys_openTheCurrentRecentChatsMenu_data()
{
    contextMenuKeys_openTheFocusedRowsMenu_data();
}

void TestDesktopKeys::contextMenuKeys_openTheCurrentRecentChatsMenu()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Declared before the panel, so it lives for the whole test and outlives the panel.
    DesktopKeys keys;
    QStringList deleted;
    // Both callbacks do nothing. Only the menu is checked, not what picking a chat or closing the
    // panel does.
    ChatHistoryPanel panel(
        m_f->stores(), m_workspace, [](const ChatHistoryEntry&) {}, [] {});
    QList<ChatHistoryEntry> entries;
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        ChatHistoryEntry e;
        e.sessionID = id;
        // Each entry gets its own id, URL and title; the files are never created.
        e.url = QUrl::fromLocalFile(QStringLiteral("/nonexistent/%1.jsonl").arg(id));
        e.modifiedAt = QDateTime::currentDateTime();
        e.title = QStringLiteral("Chat %1").arg(id);
        entries << e;
    }
    // Three chats go into the workspace's history, all stamped with the current time.
    m_f->sessions->setHistory(m_workspace.id, entries);
    panel.resize(ChatHistoryPanel::panelWidth, ChatHistoryPanel::panelHeight);
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    ChatHistoryList* list = panel.list();
    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    // The section header is row 0; the first chat is current, Down makes the second so.
    QTest::keyClick(list, Qt::Key_Down);
    const int row = list->currentIndex().row();
    // The header is row 0 and the chats are rows 1 to 3, so Down from row 1 lands on row 2.
    QCOMPARE(row, 2);

    QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(openMenu());
    QCOMPARE(actionTexts(openMenu()), QStringList{QStringLiteral("Delete chat")});
    // Placed at the centre of the list's own rect for that row, mapped to the screen.
    QCOMPARE(openMenu()->pos(), list->viewport()->mapToGlobal(list->rowRect(row).center()));
    QTRY_COMPARE(currentItem(openMenu()), QStringLiteral("Delete chat"));
}

void TestDesktopKeys::tabKeys_switchTheChatTabFromTheComposer_data()
{
    // The shared rows, plus two forms of Ctrl+Shift+Tab: the key may arrive as Backtab or as Tab
    // with Shift, and both step back.
    addTabKeyRows();
    QTest::newRow("Ctrl+Shift+Tab (X11's Backtab)")
        << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier | Qt::ShiftModifier) << -1;
}

void TestDesktopKeys::tabKeys_switchTheChatTabFromTheComposer()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    // Three tabs, the middle one current.
    QList<QString> ids;
    // Three new sessions become the tabs, indexed 0 to 2 in ids.
    for (int i = 0; i < 3; ++i)
        ids << m_f->sessions->newSession(m_workspace)->sessionID();
    m_f->sessions->selectSession(ids.at(1), m_workspace);
    openWindow();
    ComposerEdit* composer = m_view->chatPane()->composer();
    composer->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(composer->hasFocus());
    // A draft is typed so that a Tab reaching the editor would show up as a tab character.
    composer->setPlainText(QStringLiteral("draft"));

    QTest::keyClick(composer, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // For example, Ctrl+PgUp has step -1, so the current session must become ids.at(0).
    QTRY_COMPARE(m_f->sessions->currentSessionID(m_workspace), std::optional<QString>(ids.at(1 + step)));
    // The key went to the tabs, not into the draft.
    QTRY_VERIFY(m_view->chatPane()->composer());
    QCOMPARE(m_view->chatPane()->composer()->toPlainText().contains(QLatin1Char('\t')), false);
}

void TestDesktopKeys::tabKeys_switchTheChatTabFromASidebarRow_data()
{
    // Only the three shared rows; the Ctrl+Shift+Tab forms are checked from the composer alone.
    addTabKeyRows();
}

// The tab keys win over the tree's own paging: the chat changes, the tree's row stays.
void TestDesktopKeys::tabKeys_switchTheChatTabFromASidebarRow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, step);
    QList<QString> ids;
    for (int i = 0; i < 3; ++i)
        ids << m_f->sessions->newSession(m_workspace)->sessionID();
    m_f->sessions->selectSession(ids.at(1), m_workspace);
    openWindow();
    SidebarTreeView* tree = m_view->sidebarPane()->tree();
    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    // The current index can arrive after the focus does, so the test waits for it before saving
    // the row.
    QTRY_VERIFY(tree->currentIndex().isValid());
    const QModelIndex row = tree->currentIndex();

    QTest::keyClick(tree, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(m_f->sessions->currentSessionID(m_workspace), std::optional<QString>(ids.at(1 + step)));
    // The same index as before the key, so the tree did not page.
    QCOMPARE(tree->currentIndex(), row);
}

void TestDesktopKeys::returnKeys_pressTheFocusedButtonOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // A stock push button, one with Return handling of its own, one drawn by the app.
    for (const QString& name :
         {QStringLiteral("Restart"), QStringLiteral("Dark"), QStringLiteral("Back to app")}) {
        // Each of the three buttons gets two rows, Return and keypad Enter, six rows in all.
        // Keypad Enter carries KeypadModifier, as the keypad sends it.
        QTest::addRow("%s, Return", qPrintable(name)) << name << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::addRow("%s, keypad Enter", qPrintable(name))
            << name << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
}

void TestDesktopKeys::returnKeys_pressTheFocusedButtonOnce()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    openWindow();
    m_view->showSettings();
    QTRY_VERIFY(m_view->settingsView());
    // Restart is on the advanced tab. That tab is selected first, because named skips hidden
    // widgets and would not find the button otherwise.
    if (button == QLatin1String("Restart"))
        m_view->settingsView()->selectTab(SettingsTab::advanced);
    QTRY_VERIFY(named(button));
    auto* target = qobject_cast<QAbstractButton*>(named(button));
    QVERIFY(target);
    // The spy is attached before the focus and the key, so it counts every click the key causes.
    QSignalSpy clicked(target, &QAbstractButton::clicked);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Exactly one click: zero means the key was lost, and two means it was acted on twice.
    QCOMPARE(clicked.count(), 1);
}

void TestDesktopKeys::settingsClosed_focusComesBack_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byEscape");
    for (const QString& control :
         {QStringLiteral("composer"), QStringLiteral("Workspaces"), QStringLiteral("New chat")}) {
        // Three controls times two ways of leaving settings gives six rows. The composer is found
        // through the chat pane, and the others by name.
        QTest::addRow("%s, Escape", qPrintable(control)) << control << true;
        QTest::addRow("%s, Back to app", qPrintable(control)) << control << false;
    }
}

void TestDesktopKeys::settingsClosed_focusComesBack()
{
    QFETCH(QString, control);
    QFETCH(bool, byEscape);
    openWindow();
    // Called both before and after settings, so focus is compared with the widget shown once the
    // panes are back.
    const auto find = [&]() -> QWidget* {
        if (control == QLatin1String("composer"))
            return m_view->chatPane()->composer();
        return named(control);
    };
    QWidget* before = find();
    QVERIFY(before);
    before->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(before->hasFocus());

    m_view->showSettings();
    QTRY_VERIFY(m_view->settingsView());
    // Opening settings must already have moved focus inside it; Escape is sent to that widget.
    QWidget* inSettings = QApplication::focusWidget();
    QVERIFY(inSettings && m_view->settingsView()->isAncestorOf(inSettings));
    if (byEscape)
        QTest::keyClick(inSettings, Qt::Key_Escape);
    else
        QTest::keyClick(m_view->settingsView()->backButton(), Qt::Key_Space);
    // The test waits for the panes mode before checking focus, so the check meets the restored
    // panes.
    QTRY_COMPARE(m_view->mode(), ContentView::Mode::panes);
    QWidget* after = find();
    QVERIFY(after);
    QTRY_COMPARE(QApplication::focusWidget(), after);
}

void TestDesktopKeys::settingsOpened_focusLandsOnTheContentArea()
{
    openWindow();
    m_view->chatPane()->composer()->setFocus(Qt::OtherFocusReason);
    m_view->showSettings();
    QTRY_VERIFY(m_view->settingsView());
    auto* content =
        m_view->settingsView()->findChild<QAbstractScrollArea*>(QStringLiteral("SettingsContent"));
    QVERIFY(content);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(content));
    // A Tab stop of its own: Shift+Tab from the first control after it comes back to it.
    QVERIFY(FocusChain::order(m_view->settingsView()).contains(content));
}

void TestDesktopKeys::longTranscript_shiftTabLeavesAsTabDoes()
{
    // 2000 exchanges make 4000 messages, far more than fit on screen.
    ChatSession* session = m_f->sessions->ensureCurrentSession(m_workspace);
    session->setMessages(exchanges(2000));
    openWindow();
    WorkspaceChatView* chat = workspaceChat();
    auto* area = chat->transcript()->findChild<QAbstractScrollArea*>();
    QVERIFY(area);
    ComposerEdit* composer = m_view->chatPane()->composer();
    // The stop just before the transcript in the Tab order, where Shift+Tab from the composer must
    // end.
    QWidget* tabBefore = named(QStringLiteral("Recent chats"));
    QVERIFY(tabBefore);
    // The transcript settles at its end.
    TestSupport::settle();
    // True for the scroll area itself or any widget inside it.
    const auto inTranscript = [&](QWidget* w) { return w && (w == area || area->isAncestorOf(w)); };

    // Shift+Tab from the composer: through the transcript and out of it, before the chat's tabs.
    composer->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(composer->hasFocus());
    // Saved once the transcript has settled at its end, so any scroll caused by a focus change
    // would show.
    const int offset = area->verticalScrollBar()->value();
    int backward = 0;
    // Capped at 100 presses, so a focus loop fails instead of hanging. Each press must land in the
    // transcript, on the composer or on the tab before, and the failure message names the class of
    // any other widget.
    for (; backward < 100 && QApplication::focusWidget() != tabBefore; ++backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(QApplication::focusWidget() == tabBefore || QApplication::focusWidget() == composer ||
                     inTranscript(QApplication::focusWidget()),
                 QApplication::focusWidget()->metaObject()->className());
    }
    QCOMPARE(QApplication::focusWidget(), tabBefore);
    // Never scrolled: only what was on screen was visited.
    QCOMPARE(area->verticalScrollBar()->value(), offset);

    // Tab from there back to the composer: the same number of presses.
    int forward = 0;
    // The same 100-press cap, going forward from the tab before the transcript to the composer.
    for (; forward < 100 && QApplication::focusWidget() != composer; ++forward)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(composer));
    QCOMPARE(area->verticalScrollBar()->value(), offset);
    // Equal counts mean Tab visits the same stops as Shift+Tab, in the opposite order.
    QCOMPARE(forward, backward);
    // A few controls on screen, not the whole chat.
    QVERIFY2(backward < 40, qPrintable(QString::number(backward)));
}

// QTEST_MAIN creates the application object the widgets need and runs every private slot, each
// between init and cleanup.
QTEST_MAIN(TestDesktopKeys)
#include "tst_desktopkeys.moc"
