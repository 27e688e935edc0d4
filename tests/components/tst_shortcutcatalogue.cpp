/*
 * Checks a fixed catalogue of keyboard shortcuts against a table of expected entries, position by
 * position, and then the pieces built on it. Each catalogue row is read at its index and compared
 * on id, title, category raw value, portable key sequence and key caps, then found again by id.
 * Named accessors must hand back the catalogue's own entries, the categories must come in a set
 * order with set titles and counts, and the bindings of an entry, put on a QAction in an active
 * window, must trigger it for a real key press. The tests share no state.
 */
#include "components/KavriShortcutSpec.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

class TestShortcutCatalogue : public QObject
{
    Q_OBJECT

private slots:
    // The index column pins each entry to its place in all(), so moving an entry in the catalogue
    // fails this test even if nothing else about it changes. Key caps are compared joined with
    // '|', so three caps such as Ctrl, Shift and [ read "Ctrl|Shift|[".
    void catalogue_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("sequence");
        QTest::addColumn<QString>("keyCaps");
        QTest::newRow("1") << 0 << "keyboard-shortcuts"
                           << "Keyboard Shortcuts"
                           << "general"
                           << "Ctrl+/"
                           << "Ctrl|/";
        QTest::newRow("2") << 1 << "settings"
                           << "Settings"
                           << "general"
                           << "Ctrl+,"
                           << "Ctrl|,";
        QTest::newRow("3") << 2 << "new-workspace"
                           << "New Workspace"
                           << "workspace"
                           << "Ctrl+N"
                           << "Ctrl|N";
        QTest::newRow("4") << 3 << "open-workspace"
                           << "Open Workspace"
                           << "workspace"
                           << "Ctrl+O"
                           << "Ctrl|O";
        QTest::newRow("5") << 4 << "refresh-workspace"
                           << "Refresh Workspace"
                           << "workspace"
                           << "Ctrl+R"
                           << "Ctrl|R";
        QTest::newRow("6") << 5 << "toggle-sidebar"
                           << "Toggle Left Sidebar"
                           << "view"
                           << "Ctrl+B"
                           << "Ctrl|B";
        QTest::newRow("7") << 6 << "new-chat"
                           << "New Chat Tab"
                           << "chat"
                           << "Ctrl+T"
                           << "Ctrl|T";
        QTest::newRow("8") << 7 << "close-chat"
                           << "Close Chat Tab"
                           << "chat"
                           << "Ctrl+W"
                           << "Ctrl|W";
        // Shift is spelled out in the sequence and as its own cap, even though Shift with [ types
        // a brace on a US layout.
        QTest::newRow("9") << 8 << "previous-chat"
                           << "Previous Chat Tab"
                           << "chat"
                           << "Ctrl+Shift+["
                           << "Ctrl|Shift|[";
        QTest::newRow("10") << 9 << "next-chat"
                            << "Next Chat Tab"
                            << "chat"
                            << "Ctrl+Shift+]"
                            << "Ctrl|Shift|]";
        QTest::newRow("11") << 10 << "send-message"
                            << "Send Message / Stop"
                            << "chat"
                            << "Ctrl+Return"
                            << "Ctrl|Return";
        QTest::newRow("12") << 11 << "toggle-file-edit-mode"
                            << "Toggle File Edit Mode"
                            << "preview"
                            << "Ctrl+E"
                            << "Ctrl|E";
        QTest::newRow("13") << 12 << "save-file"
                            << "Save Edited File"
                            << "preview"
                            << "Ctrl+S"
                            << "Ctrl|S";
        // The one entry with a single cap and no modifier.
        QTest::newRow("14") << 13 << "close-overlays"
                            << "Close Overlays / Cancel Stream"
                            << "general"
                            << "Esc"
                            << "Esc";
    }
    void catalogue()
    {
        QFETCH(int, index);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, category);
        QFETCH(QString, sequence);
        QFETCH(QString, keyCaps);
        // The count is checked in every row, so adding or dropping an entry fails all fourteen
        // rows, not just one.
        QCOMPARE(KavriShortcutSpec::all().size(), 14);
        const KavriShortcutSpec& shortcut = KavriShortcutSpec::all().at(index);
        QCOMPARE(shortcut.id, id);
        QCOMPARE(shortcut.title, title);
        QCOMPARE(KavriShortcutCategories::rawValue(shortcut.category), category);
        // PortableText keeps the modifier names the same on every platform, so "Ctrl+/" compares
        // equal wherever the test runs, unlike the native form.
        QCOMPARE(shortcut.keySequence().toString(QKeySequence::PortableText), sequence);
        QCOMPARE(shortcut.keyCaps.join(QLatin1Char('|')), keyCaps);
        // The id lookup must reach the same entry as the position, so ids are unique within the
        // catalogue.
        QCOMPARE(KavriShortcutSpec::withID(id).value().title, title);
    }

    void singleEntries_areTheCatalogueEntries()
    {
        QCOMPARE(KavriShortcutSpec::keyboardShortcuts().id, QStringLiteral("keyboard-shortcuts"));
        QCOMPARE(KavriShortcutSpec::settings().id, QStringLiteral("settings"));
        QCOMPARE(KavriShortcutSpec::toggleSidebar().id, QStringLiteral("toggle-sidebar"));
        QCOMPARE(KavriShortcutSpec::previousChat().id, QStringLiteral("previous-chat"));
        QCOMPARE(KavriShortcutSpec::saveFile().id, QStringLiteral("save-file"));
        QCOMPARE(KavriShortcutSpec::closeOverlays().id, QStringLiteral("close-overlays"));
        // Esc is bound with no modifier at all, not with a modifier that happens to be empty.
        QVERIFY(KavriShortcutSpec::closeOverlays().modifiers == Qt::NoModifier);
        // Lookup is by exact id: the title spelling "Settings" finds nothing, though the id
        // "settings" does.
        QVERIFY(!KavriShortcutSpec::withID(QStringLiteral("Settings")).has_value());
    }

    void categories_inOrderWithTitlesAndCounts()
    {
        const auto all = KavriShortcutCategories::allCases();
        QStringList titles;
        QList<int> counts;
        for (auto category : all) {
            titles << KavriShortcutCategories::displayTitle(category);
            counts << int(
                std::count_if(KavriShortcutSpec::all().cbegin(), KavriShortcutSpec::all().cend(),
                              [category](const KavriShortcutSpec& s) { return s.category == category; }));
            // A category's raw value must map back to the same category, as the catalogue row
            // checks rely on raw values like "general".
            QCOMPARE(KavriShortcutCategories::fromRawValue(KavriShortcutCategories::rawValue(category)),
                     category);
        }
        QCOMPARE(titles, QStringList({"General", "Workspace", "View", "Chat", "Preview"}));
        // The counts add up to the 14 entries: general has keyboard-shortcuts, settings and
        // close-overlays, and chat has five tab and message entries.
        QCOMPARE(counts, QList<int>({3, 3, 1, 5, 2}));
    }

    // Shift with a bracket arrives as the bracket on some platforms and as the brace on others; both
    // must trigger the command once, and the bracket without Shift must not.
    void bindings_fireOnAUsLayout_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("expected");
        // Modifiers go through int columns, so the flags are combined and cast here and turned
        // back into KeyboardModifiers when the key is sent.
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("previous, bracket") << "previous-chat" << int(Qt::Key_BracketLeft) << ctrlShift << 1;
        QTest::newRow("previous, brace") << "previous-chat" << int(Qt::Key_BraceLeft) << ctrlShift << 1;
        // Ctrl with the bracket alone must not match the Shift binding, so nothing triggers.
        QTest::newRow("previous, no shift")
            << "previous-chat" << int(Qt::Key_BracketLeft) << int(Qt::ControlModifier) << 0;
        QTest::newRow("next, bracket") << "next-chat" << int(Qt::Key_BracketRight) << ctrlShift << 1;
        QTest::newRow("next, brace") << "next-chat" << int(Qt::Key_BraceRight) << ctrlShift << 1;
        QTest::newRow("settings") << "settings" << int(Qt::Key_Comma) << int(Qt::ControlModifier) << 1;
        QTest::newRow("shortcuts") << "keyboard-shortcuts" << int(Qt::Key_Slash) << int(Qt::ControlModifier)
                                   << 1;
        QTest::newRow("new chat") << "new-chat" << int(Qt::Key_T) << int(Qt::ControlModifier) << 1;
        QTest::newRow("escape") << "close-overlays" << int(Qt::Key_Escape) << int(Qt::NoModifier) << 1;
    }
    // An action holds the entry's bindings, so a key click in the window fires it only when one of
    // the bindings matches.
    void bindings_fireOnAUsLayout()
    {
        QFETCH(QString, id);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, expected);
        // QAction's shortcuts act in the window's context by default, so the action is added to a
        // shown, active window rather than used on its own.
        QWidget window;
        auto* action = new QAction(&window);
        // keyBindings gives a list, so one action carries both the bracket and the brace form of a
        // chat shortcut.
        action->setShortcuts(KavriShortcutSpec::withID(id)->keyBindings());
        window.addAction(action);
        QSignalSpy spy(action, &QAction::triggered);
        window.show();
        window.activateWindow();
        // Without an active window no shortcut is delivered and every row would see zero triggers.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // The count is exact: a key event that matched twice would show 2, and a missed binding 0.
        QCOMPARE(spy.count(), expected);
    }
};

// Key clicks and widgets need a full application object, which QTEST_MAIN sets up in a widgets
// build.
QTEST_MAIN(TestShortcutCatalogue)
#include "tst_shortcutcatalogue.moc"
