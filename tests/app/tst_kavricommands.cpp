#include "app/KavriCommands.h"
#include "components/KavriShortcutSpec.h"
#include "preview/PreviewCommands.h"
#include "preview/PreviewEditController.h"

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
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        return QPlainTextEdit::event(e);
    }
};

} // namespace

// The menu commands against contexts the test controls, and the preview's own commands in their menu.
class TestKavriCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void menus_holdTheItemsInOrder();
    void catalogue_bindsEachEntryToExactlyOneItem();
    void enabledStates_followContexts_data();
    void enabledStates_followContexts();
    void editItem_titleFollowsEditing_data();
    void editItem_titleFollowsEditing();
    void items_callTheContextReadWhenChosen();
    void ctrlW_closesTabEvenInTextEditor_ctrlShiftW_closesWindow();
    void editorShortcuts_reachThePreviewFromAnEditor();
    void disabledItem_doesNotRun();

private:
    KavriAppCommandContext appContext(bool gateUp, bool workspaceSelected, int tabs);
    QStringList titles(QMenu* menu) const;
    void makeWindow();

    std::optional<KavriAppCommandContext> m_app;
    QStringList m_calls;
    std::unique_ptr<QMainWindow> m_window;
    QPlainTextEdit* m_editor = nullptr;
    KavriCommands* m_commands = nullptr;
};

KavriAppCommandContext TestKavriCommands::appContext(bool gateUp, bool workspaceSelected, int tabs)
{
    KavriAppCommandContext c;
    auto record = [this](const char* name) { return [this, name] { m_calls << QString::fromLatin1(name); }; };
    c.showSettings = record("showSettings");
    c.showKeyboardShortcuts = record("showKeyboardShortcuts");
    c.newWorkspace = record("newWorkspace");
    c.openWorkspace = record("openWorkspace");
    c.toggleSidebar = record("toggleSidebar");
    c.refreshWorkspace = record("refreshWorkspace");
    c.newChat = record("newChat");
    c.closeCurrentChat = record("closeCurrentChat");
    c.selectPreviousChat = record("selectPreviousChat");
    c.selectNextChat = record("selectNextChat");
    const bool gateDown = !gateUp;
    c.canNewWorkspace = gateDown;
    c.canOpenWorkspace = gateDown;
    c.canToggleSidebar = gateDown;
    c.canRefreshWorkspace = gateDown && workspaceSelected;
    c.canNewChat = gateDown && workspaceSelected;
    c.canCloseCurrentChat = gateDown && workspaceSelected;
    c.canSelectPreviousChat = gateDown && workspaceSelected && tabs >= 2;
    c.canSelectNextChat = c.canSelectPreviousChat;
    return c;
}

void TestKavriCommands::init()
{
    m_app.reset();
    m_calls.clear();
}

void TestKavriCommands::cleanup()
{
    m_window.reset();
    m_commands = nullptr;
    m_editor = nullptr;
}

void TestKavriCommands::makeWindow()
{
    m_window = std::make_unique<QMainWindow>();
    m_editor = new GreedyEditor;
    m_window->setCentralWidget(m_editor);
    m_commands = new KavriCommands(
        *m_window, [this] { return m_app; }, m_window.get());
    m_commands->setQuitHandler([this] { m_calls << QStringLiteral("quit"); });
    m_commands->install();
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_editor->setFocus();
}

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
    QVERIFY(m_commands->action("close-chat-menu")->shortcuts().isEmpty());
    QCOMPARE(m_commands->action("settings")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QCOMPARE(m_commands->action("previous-chat")->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
    QCOMPARE(m_commands->action("keyboard-shortcuts")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Slash));
    // Every item also belongs to the window, so its shortcut works wherever the focus is.
    QVERIFY(m_window->actions().contains(m_commands->action("save-file")));
}

void TestKavriCommands::catalogue_bindsEachEntryToExactlyOneItem()
{
    makeWindow();
    for (const KavriShortcutSpec& shortcut : KavriShortcutSpec::all()) {
        int bound = 0;
        for (QAction* action : m_window->actions()) {
            if (action->shortcuts().contains(shortcut.keySequence()))
                ++bound;
        }
        // The Escape entry only documents what the chat view does with Escape.
        QCOMPARE(bound, shortcut.id == QLatin1String("close-overlays") ? 0 : 1);
    }
    // X11 reports Ctrl+Shift+[ as the brace: both spellings run "Previous Chat Tab".
    QVERIFY(m_commands->action("previous-chat")
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BraceLeft)));
}

void TestKavriCommands::enabledStates_followContexts_data()
{
    QTest::addColumn<bool>("hasContext");
    QTest::addColumn<bool>("gateUp");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QStringList>("enabled");

    const QStringList always{"close-window", "quit", "check-for-updates", "about"};
    QTest::newRow("no context") << false << false << false << 0 << always;
    QTest::newRow("sign-in gate up") << true << true << true << 2
                                     << always + QStringList{"settings", "keyboard-shortcuts"};
    QTest::newRow("nothing selected")
        << true << false << false << 0
        << always + QStringList{"settings", "keyboard-shortcuts", "new-workspace", "open-workspace",
                                "toggle-sidebar"};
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

void TestKavriCommands::enabledStates_followContexts()
{
    QFETCH(bool, hasContext);
    QFETCH(bool, gateUp);
    QFETCH(bool, selected);
    QFETCH(int, tabs);
    QFETCH(QStringList, enabled);

    makeWindow();
    if (hasContext)
        m_app = appContext(gateUp, selected, tabs);
    m_commands->refresh();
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

    QTest::newRow("no preview shown") << false << false << false << false << "Edit File" << false << false;
    QTest::newRow("viewing an editable file")
        << true << false << true << false << "Edit File" << true << false;
    QTest::newRow("editing, clean") << true << true << true << false << "Done Editing" << true << false;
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
    PreviewEditController controller;
    controller.prepare(QStringLiteral("/f.txt"), true);
    controller.setCanBeginEditing(canToggle);
    controller.setEditing(isEditing);
    controller.setDirty(canSave);
    QCOMPARE(controller.canToggleEditMode(), canToggle);
    auto preview = std::make_unique<PreviewCommands>(controller);
    if (hasContext)
        m_commands->setPreviewActions(preview->editMode(), preview->save());
    m_commands->refresh();
    QCOMPARE(m_commands->action("toggle-file-edit-mode")->text(), title);
    QCOMPARE(m_commands->action("toggle-file-edit-mode")->isEnabled(), toggleEnabled);
    QCOMPARE(m_commands->action("save-file")->isEnabled(), saveEnabled);
    QCOMPARE(titles(m_commands->menus()[4]), (QStringList{title, "Save File"}));

    // The preview goes with its actions: the disabled stand-ins come back, keys and all.
    preview.reset();
    QCOMPARE(titles(m_commands->menus()[4]), (QStringList{"Edit File", "Save File"}));
    QVERIFY(!m_commands->action("toggle-file-edit-mode")->isEnabled());
    QVERIFY(!m_commands->action("save-file")->isEnabled());
    QVERIFY(m_window->actions().contains(m_commands->action("save-file")));
    QCOMPARE(m_commands->action("save-file")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
}

void TestKavriCommands::items_callTheContextReadWhenChosen()
{
    makeWindow();
    m_app = appContext(false, true, 2);
    m_commands->refresh();
    // The context changes after the menu was evaluated: the item calls the newest one.
    KavriAppCommandContext newer = appContext(false, true, 2);
    newer.newChat = [this] { m_calls << QStringLiteral("newerNewChat"); };
    m_app = newer;
    m_commands->action("new-chat")->trigger();
    m_commands->action("close-chat-menu")->trigger();
    m_commands->action("previous-chat")->trigger();
    m_commands->action("next-chat")->trigger();
    m_commands->action("quit")->trigger();
    QCOMPARE(m_calls, (QStringList{"newerNewChat", "closeCurrentChat", "selectPreviousChat", "selectNextChat",
                                   "quit"}));
}

void TestKavriCommands::ctrlW_closesTabEvenInTextEditor_ctrlShiftW_closesWindow()
{
    makeWindow();
    m_app = appContext(false, true, 1);
    m_commands->refresh();
    QVERIFY(m_editor->hasFocus());
    QTest::keyClick(m_editor, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(m_calls, QStringList{"closeCurrentChat"});
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_editor, Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(m_calls.last(), QStringLiteral("toggleSidebar"));
    QVERIFY(m_editor->toPlainText().isEmpty());

    QTest::keyClick(m_editor, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_calls.size(), 2);
}

void TestKavriCommands::editorShortcuts_reachThePreviewFromAnEditor()
{
    makeWindow();
    QStringList previewCalls;
    PreviewEditController controller;
    controller.prepare(QStringLiteral("/f.txt"), true);
    controller.beginEditingAction = [&] { previewCalls << "toggle"; };
    controller.finishEditingAction = [&] { previewCalls << "toggle"; };
    controller.saveAction = [&] {
        previewCalls << "save";
        return QtFuture::makeReadyFuture(true);
    };
    controller.setEditing(true);
    controller.setDirty(true);
    PreviewCommands preview(controller);
    m_commands->setPreviewActions(preview.editMode(), preview.save());
    m_commands->refresh();
    QTest::keyClick(m_editor, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(m_editor, Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(previewCalls, QStringList{"save"});
}

void TestKavriCommands::disabledItem_doesNotRun()
{
    makeWindow();
    m_app = appContext(true, true, 2);
    m_commands->refresh();
    QTest::keyClick(m_editor, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(m_editor, Qt::Key_T, Qt::ControlModifier);
    QVERIFY(m_calls.isEmpty());
    QTest::keyClick(m_editor, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(m_calls, QStringList{"showSettings"});
}

QTEST_MAIN(TestKavriCommands)
#include "tst_kavricommands.moc"
