/*
 * Tests how KavriCommands builds the menu bar, shortcuts and menu items from actions it is given,
 * using a QMainWindow whose central widget is an editor that claims every key. Before each test,
 * init makes ten test-owned actions that record their id in m_calls when triggered. Each test then
 * calls makeWindow, which builds the window and installs those actions plus PreviewCommands' edit
 * and save actions into a new KavriCommands. setAppState enables the test's actions as their owner
 * would, and cleanup destroys the window before the actions. Most checks compare m_calls, action
 * enabled states or menu titles after triggering items or clicking keys.
 */
#include "app/KavriCommands.h"
#include "components/KavriShortcutSpec.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewEditController.h"
#include "support/ShownDocument.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

// An editor that claims every key combination for itself, as editors with their own key bindings do.
class GreedyEditor final : public QPlainTextEdit
{
protected:
    // Accepting ShortcutOverride asks Qt to deliver the key to this widget instead of firing a
    // matching shortcut, so any command key that still runs an action below got there despite the
    // editor's claim.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        // Every other event takes the normal path, so plain typing still edits the text.
        return QPlainTextEdit::event(e);
    }
};

} // namespace

// The menus placing command actions the test owns and enables, and the preview's own commands in their
// menu.
class TestKavriCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init before each test function, so every test starts with fresh actions and an
    // empty call log.
    void init();
    void cleanup();
    void menus_holdTheItemsInOrder();
    void catalogue_bindsEachEntryToExactlyOneItem();
    void enabledStates_followTheActionsOwners_data();
    void enabledStates_followTheActionsOwners();
    void editItem_titleFollowsEditing_data();
    void editItem_titleFollowsEditing();
    void items_triggerTheOwnersActions();
    void ctrlW_closesTabEvenInTextEditor_ctrlShiftW_closesWindow();
    void editorShortcuts_reachThePreviewFromAnEditor();
    void disabledItem_doesNotRun();

private:
    // The application's actions as their owner would keep them for this state.
    void setAppState(bool gateUp, bool workspaceSelected, int tabs);
    QStringList titles(QMenu* menu) const;
    void makeWindow();

    // Parent of the test's actions only; it outlives every test, and cleanup deletes its children
    // one by one.
    QObject m_owner;
    // Keyed by object name; value() gives nullptr for a missing id, so setAppState needs all ten
    // actions from init.
    QHash<QString, QAction*> m_app;
    QStringList m_calls;
    // Sole owner of the window; KavriCommands, PreviewCommands and the editor are its children and
    // go with it.
    std::unique_ptr<QMainWindow> m_window;
    QPlainTextEdit* m_editor = nullptr;
    KavriCommands* m_commands = nullptr;
    PreviewCommands* m_preview = nullptr;
};

// Example: gateUp false, workspaceSelected true, tabs 1 enables everything here except
// previous-chat and next-chat. Settings and keyboard-shortcuts are never touched, so they keep the
// enabled state they were created with.
void TestKavriCommands::setAppState(bool gateUp, bool workspaceSelected, int tabs)
{
    const bool gateDown = !gateUp;
    m_app.value("new-workspace")->setEnabled(gateDown);
    m_app.value("open-workspace")->setEnabled(gateDown);
    m_app.value("toggle-sidebar")->setEnabled(gateDown);
    m_app.value("refresh-workspace")->setEnabled(gateDown && workspaceSelected);
    m_app.value("new-chat")->setEnabled(gateDown && workspaceSelected);
    m_app.value("close-chat")->setEnabled(gateDown && workspaceSelected);
    // Switching tabs needs at least two, so tabs 0 or 1 leave both disabled.
    m_app.value("previous-chat")->setEnabled(gateDown && workspaceSelected && tabs >= 2);
    m_app.value("next-chat")->setEnabled(gateDown && workspaceSelected && tabs >= 2);
}

void TestKavriCommands::init()
{
    m_calls.clear();
    for (const char* id :
         {"settings", "keyboard-shortcuts", "new-workspace", "open-workspace", "toggle-sidebar",
          "refresh-workspace", "new-chat", "close-chat", "previous-chat", "next-chat"}) {
        // Parented to m_owner rather than the window, so resetting the window does not delete
        // them.
        auto* action = new QAction(&m_owner);
        action->setObjectName(QString::fromLatin1(id));
        // id points at a string literal, which lives for the whole run, so capturing the pointer
        // is enough.
        connect(action, &QAction::triggered, this, [this, id] { m_calls << QString::fromLatin1(id); });
        m_app.insert(action->objectName(), action);
    }
}

void TestKavriCommands::cleanup()
{
    // The window goes first, taking KavriCommands and PreviewCommands with it while the test's
    // actions still exist.
    m_window.reset();
    m_commands = nullptr;
    m_editor = nullptr;
    // When a test already emptied m_app, this deletes nothing.
    qDeleteAll(m_app);
    m_app.clear();
}

// A QVERIFY failure here returns only from this helper, so the calling test goes on with a partly
// built window.
void TestKavriCommands::makeWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_editor = new GreedyEditor;
    m_window->setCentralWidget(m_editor);
    m_commands = new KavriCommands(*m_window, m_window.get());
    connect(m_commands, &KavriCommands::quitRequested, this, [this] { m_calls << QStringLiteral("quit"); });
    m_preview = new PreviewCommands(m_window.get());
    // The hash's values come in no set order, so the fixed menu order checked later cannot come
    // from the order of this list.
    m_commands->install(m_app.values() + QList<QAction*>{m_preview->editMode(), m_preview->save()});
    m_window->resize(800, 600);
    m_window->show();
    // The window must be active and the editor focused for QTest key clicks to pass through
    // GreedyEditor and the window's shortcuts.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_editor->setFocus();
}

// Separators come out as "-" so a menu's layout can be compared as one list.
QStringList TestKavriCommands::titles(QMenu* menu) const
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

void TestKavriCommands::menus_holdTheItemsInOrder()
{
    makeWindow();
    QStringList bar;
    for (QAction* a : m_window->menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{"&File", "&View", "&Workspace", "&Chat", "&Preview", "&Help"}));
    // The menus come back in menu-bar order: File, View, Workspace, Chat, Preview, Help.
    const QList<QMenu*> menus = m_commands->menus();
    QCOMPARE(titles(menus[0]), (QStringList{"New Workspace…", "Open Workspace…", "-", "Close Chat Tab",
                                            "Close Window", "-", "Settings", "-", "Quit"}));
    QCOMPARE(titles(menus[1]), QStringList{"Toggle Left Sidebar"});
    QCOMPARE(titles(menus[2]), QStringList{"Refresh Workspace"});
    QCOMPARE(titles(menus[3]),
             (QStringList{"New Chat Tab", "Close Chat Tab", "-", "Previous Chat Tab", "Next Chat Tab"}));
    QCOMPARE(titles(menus[4]), (QStringList{"Edit File", "Save File"}));
    QCOMPARE(titles(menus[5]), (QStringList{"Keyboard Shortcuts", "Check for Updates…", "About Kavri"}));

    QCOMPARE(m_commands->action("close-chat")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    QCOMPARE(m_commands->action("close-window")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    // The Chat menu's Close Chat Tab item carries no key, so Ctrl+W stays bound to the single
    // close-chat item.
    QVERIFY(m_commands->action("close-chat-menu")->shortcuts().isEmpty());
    QCOMPARE(m_commands->action("settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QCOMPARE(m_commands->action("previous-chat")->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    QCOMPARE(m_commands->action("keyboard-shortcuts")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    // Every item also belongs to the window, so its shortcut works wherever the focus is.
    QVERIFY(m_window->actions().contains(m_commands->action("save-file")));
}

// Counts the window actions carrying each catalogue key; each key must land on exactly one item,
// since Qt runs none of several actions that share a key.
void TestKavriCommands::catalogue_bindsEachEntryToExactlyOneItem()
{
    makeWindow();
    for (const KavriShortcutSpec& shortcut : KavriShortcutSpec::all()) {
        int bound = 0;
        for (QAction* action : m_window->actions()) {
            // shortcuts() includes the alternate sequences, so an item reached by a second
            // spelling still counts.
            if (action->shortcuts().contains(shortcut.keySequence()))
                ++bound;
        }
        // The Escape and send entries document what the chat view does with those keys.
        const bool chatViewKey =
            shortcut.id == QLatin1String("close-overlays") || shortcut.id == QLatin1String("send-message");
        QCOMPARE(bound, chatViewKey ? 0 : 1);
    }
    // X11 reports Ctrl+Shift+[ as the brace: both spellings run "Previous Chat Tab".
    QVERIFY(m_commands->action("previous-chat")
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)));
}

void TestKavriCommands::enabledStates_followTheActionsOwners_data()
{
    QTest::addColumn<bool>("offered");
    QTest::addColumn<bool>("gateUp");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QStringList>("enabled");

    // Items KavriCommands makes itself are enabled whatever the test's actions say.
    const QStringList always{"close-window", "quit", "check-for-updates", "about"};
    // Rows with offered false empty m_app before makeWindow, so the items bound to the app's ids
    // have nothing to follow and stay disabled.
    QTest::newRow("no actions offered") << false << false << false << 0 << always;
    // Selection and two tabs change nothing while the gate is up, because setAppState ANDs every
    // workspace and chat item with gateDown.
    QTest::newRow("sign-in gate up") << true << true << true << 2
                                     << always + QStringList{"settings", "keyboard-shortcuts"};
    QTest::newRow("nothing selected")
        << true << false << false << 0
        << always + QStringList{"settings", "keyboard-shortcuts", "new-workspace", "open-workspace",
                                "toggle-sidebar"};
    // close-chat-menu follows close-chat, so it is enabled alongside it; with one tab
    // previous-chat and next-chat stay off.
    QTest::newRow("one tab") << true << false << true << 1
                             << always +
                                    QStringList{"settings",       "keyboard-shortcuts", "new-workspace",
                                                "open-workspace", "toggle-sidebar",     "refresh-workspace",
                                                "new-chat",       "close-chat",         "close-chat-menu"};
    QTest::newRow("two tabs") << true << false << true << 2
                              << always +
                                     QStringList{"settings",       "keyboard-shortcuts", "new-workspace",
                                                 "open-workspace", "toggle-sidebar",     "refresh-workspace",
                                                 "new-chat",       "close-chat",         "close-chat-menu",
                                                 "previous-chat",  "next-chat"};
}

void TestKavriCommands::enabledStates_followTheActionsOwners()
{
    QFETCH(bool, offered);
    QFETCH(bool, gateUp);
    QFETCH(bool, selected);
    QFETCH(int, tabs);
    QFETCH(QStringList, enabled);

    if (!offered) {
        qDeleteAll(m_app);
        m_app.clear();
    }
    makeWindow();
    // Skipped without offered actions, since m_app is then empty.
    if (offered)
        setAppState(gateUp, selected, tabs);
    // Edit and save appear in no enabled list because no preview controller is ever set in this
    // test.
    const QStringList all{"new-workspace",
                          "open-workspace",
                          "close-chat",
                          "close-window",
                          "settings",
                          "quit",
                          "toggle-sidebar",
                          "refresh-workspace",
                          "new-chat",
                          "close-chat-menu",
                          "previous-chat",
                          "next-chat",
                          "toggle-file-edit-mode",
                          "save-file",
                          "keyboard-shortcuts",
                          "check-for-updates",
                          "about"};
    for (const QString& id : all)
        QVERIFY2(m_commands->action(id)->isEnabled() == enabled.contains(id), qPrintable(id));
}

void TestKavriCommands::editItem_titleFollowsEditing_data()
{
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<bool>("isEditing");
    QTest::addColumn<bool>("canToggle");
    QTest::addColumn<bool>("canSave");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("toggleEnabled");
    QTest::addColumn<bool>("saveEnabled");

    // Without a bound document the controller gives no context, so the edit item keeps its resting
    // title and both items stay disabled.
    QTest::newRow("no preview shown") << false << false << false << false << "Edit File" << false << false;
    QTest::newRow("viewing an editable file")
        << true << false << true << false << "Edit File" << true << false;
    QTest::newRow("editing, clean") << true << true << true << false << "Done Editing" << true << false;
    // Unsaved changes disable Done Editing and enable Save File.
    QTest::newRow("editing, unsaved changes")
        << true << true << false << true << "Done Editing" << false << true;
}

void TestKavriCommands::editItem_titleFollowsEditing()
{
    QFETCH(bool, hasContext);
    QFETCH(bool, isEditing);
    QFETCH(bool, canToggle);
    QFETCH(bool, canSave);
    QFETCH(QString, title);
    QFETCH(bool, toggleEnabled);
    QFETCH(bool, saveEnabled);

    makeWindow();
    // A shown file in the state the row describes: unsaved changes forbid leaving edit mode.
    ShownDocument shown;
    PreviewEditController controller;
    controller.prepare(shown.path, true);
    if (hasContext)
        controller.bindDocument(&shown.doc());
    QVERIFY(shown.loaded());
    // "mine " leaves unsaved changes for the rows where canSave is true; an empty string enters
    // editing with the text unchanged.
    if (isEditing)
        QVERIFY(shown.edit(canSave ? QStringLiteral("mine ") : QString()));
    QCOMPARE(controller.canToggleEditMode(), canToggle);
    QAction* edit = m_commands->action("toggle-file-edit-mode");
    QAction* save = m_commands->action("save-file");
    // Without a context the controller is never set, so the items show their unbound state.
    if (hasContext)
        m_preview->setController(&controller);
    QCOMPARE(m_commands->action("toggle-file-edit-mode")->text(), title);
    QCOMPARE(m_commands->action("toggle-file-edit-mode")->isEnabled(), toggleEnabled);
    QCOMPARE(m_commands->action("save-file")->isEnabled(), saveEnabled);
    QCOMPARE(titles(m_commands->menus()[4]), (QStringList{title, "Save File"}));

    // The pane goes: the same two actions stay, bound to nothing, keys and all.
    m_preview->setController(nullptr);
    // The very same QAction objects stay in place, so keys and window membership need no
    // re-registering.
    QCOMPARE(m_commands->action("toggle-file-edit-mode"), edit);
    QCOMPARE(m_commands->action("save-file"), save);
    QCOMPARE(titles(m_commands->menus()[4]), (QStringList{"Edit File", "Save File"}));
    QVERIFY(!m_commands->action("toggle-file-edit-mode")->isEnabled());
    QVERIFY(!m_commands->action("save-file")->isEnabled());
    QVERIFY(m_window->actions().contains(m_commands->action("save-file")));
    QCOMPARE(m_commands->action("save-file")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

void TestKavriCommands::items_triggerTheOwnersActions()
{
    makeWindow();
    // Gate down, a workspace selected and two tabs enable every test action, so each trigger below
    // reaches its owner.
    setAppState(false, true, 2);
    m_commands->action("new-chat")->trigger();
    m_commands->action("close-chat-menu")->trigger();
    m_commands->action("previous-chat")->trigger();
    m_commands->action("next-chat")->trigger();
    m_commands->action("quit")->trigger();
    // The Chat menu's item records "close-chat" because it runs the owner's close-chat action;
    // quit is recorded through quitRequested.
    QCOMPARE(m_calls, (QStringList{"new-chat", "close-chat", "previous-chat", "next-chat", "quit"}));

    // The Chat menu's own "Close Chat Tab" follows the command's state, both ways.
    m_app.value("close-chat")->setEnabled(false);
    QVERIFY(!m_commands->action("close-chat-menu")->isEnabled());
    m_commands->action("close-chat-menu")->trigger();
    // trigger() on a disabled QAction does nothing, so the count stays at 5.
    QCOMPARE(m_calls.size(), 5);
    m_app.value("close-chat")->setEnabled(true);
    QVERIFY(m_commands->action("close-chat-menu")->isEnabled());
}

void TestKavriCommands::ctrlW_closesTabEvenInTextEditor_ctrlShiftW_closesWindow()
{
    makeWindow();
    setAppState(false, true, 1);
    QVERIFY(m_editor->hasFocus());
    // Ctrl+W reaches close-chat although the greedy editor claimed it, and the window stays open.
    QTest::keyClick(m_editor, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_calls, QStringList{"close-chat"});
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_editor, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(m_calls.last(), QStringLiteral("toggle-sidebar"));
    // Ctrl+B ran toggle-sidebar without typing a character into the editor.
    QVERIFY(m_editor->toPlainText().isEmpty());

    QTest::keyClick(m_editor, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!m_window->isVisible());
    // Ctrl+Shift+W hides the window through an item of KavriCommands' own, so no test action is
    // recorded.
    QCOMPARE(m_calls.size(), 2);
}

void TestKavriCommands::editorShortcuts_reachThePreviewFromAnEditor()
{
    makeWindow();
    ShownDocument shown;
    PreviewEditController controller;
    controller.prepare(shown.path, true);
    controller.bindDocument(&shown.doc());
    QVERIFY(shown.edit(QStringLiteral("mine ")));
    m_preview->setController(&controller);
    QTest::keyClick(m_editor, Qt::Key_S, Qt::ControlModifier);
    // The save has started but not finished, which is the window in which Ctrl+E must have no
    // effect.
    QVERIFY(shown.doc().isSaving());
    // Done Editing waits for the save: the key changes nothing meanwhile.
    QTest::keyClick(m_editor, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(shown.doc().isEditing());
    QTRY_VERIFY(!shown.doc().isSaving());
    // The typed text sits before the file's original line, and one write shows Ctrl+E started no
    // second save.
    QCOMPARE(TestSupport::readFile(shown.path), QByteArray("mine base\n"));
    QCOMPARE(shown.writes, 1);
}

void TestKavriCommands::disabledItem_doesNotRun()
{
    makeWindow();
    setAppState(true, true, 2);
    // With the gate up, no recorded action runs for Ctrl+N or Ctrl+T.
    QTest::keyClick(m_editor, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(m_editor, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(m_calls.isEmpty());
    QTest::keyClick(m_editor, Qt::Key_Comma, Qt::ControlModifier);
    // Settings is never disabled by setAppState, so Ctrl+Comma still runs while the gate is up.
    QCOMPARE(m_calls, QStringList{"settings"});
}

QTEST_MAIN(TestKavriCommands)
#include "tst_kavricommands.moc"
