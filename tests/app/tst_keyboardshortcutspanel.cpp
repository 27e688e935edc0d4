/*
 * Tests the keyboard shortcuts panel at two levels: the static filtered() and sections()
 * functions, which turn a query into matching shortcut specs and group them by category, and a
 * live panel whose search field decides which section and row widgets are visible. The widget
 * tests find children by object names of the form shortcut-section:<category raw value> and
 * shortcut-row:<id>, so those names are part of what is checked. The focus and Escape tests need
 * an active window, so they wait for activation before checking focus.
 */
#include "app/KeyboardShortcutsPanel.h"
#include "components/SymbolImage.h"
#include "theme/IconRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {
// Reduces a shortcut list to its ids in their order, so one QStringList comparison checks both
// which shortcuts matched and their order.
QStringList ids(const QList<KavriShortcutSpec>& shortcuts)
{
    QStringList result;
    for (const auto& s : shortcuts)
        result << s.id;
    return result;
}
} // namespace

class TestKeyboardShortcutsPanel : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a query with the ids filtered() must return, in catalogue order. The empty
    // and whitespace-only rows expect every id, so a blank query filters nothing. "Ctrl," matches
    // settings while "Ctrl ," matches nothing, so key caps are matched as one joined string and
    // only the ends of the query are trimmed.
    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QStringList all;
        for (const auto& s : KavriShortcutSpec::all())
            all << s.id;
        QTest::newRow("empty") << "" << all;
        QTest::newRow("spaces and line breaks") << "  \n " << all;
        // "view" is expected to reach these three through their category titles rather than their
        // own ids; the panel test below shows they span both the view and the preview sections.
        const QStringList view{"toggle-sidebar", "toggle-file-edit-mode", "save-file"};
        QTest::newRow("view, by category title") << "view" << view;
        QTest::newRow("VIEW, any case") << "VIEW" << view;
        QTest::newRow("esc, by key cap") << "esc" << QStringList{"close-overlays"};
        QTest::newRow("key caps joined without spaces") << "Ctrl," << QStringList{"settings"};
        QTest::newRow("a space inside the query stays") << "Ctrl ," << QStringList{};
        QTest::newRow("trimmed at both ends") << "  settings " << QStringList{"settings"};
        // Both chat-switching shortcuts carry a Shift key cap and come back in catalogue order,
        // previous before next.
        QTest::newRow("shift") << "shift" << QStringList{"previous-chat", "next-chat"};
        QTest::newRow("no match") << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(KeyboardShortcutsPanel::filtered(query)), expected);
    }

    void sections_allInCategoryOrder()
    {
        // A null QString filters nothing, so sections() gets every shortcut here; of the five
        // sections only the first, fourth and fifth are spot-checked.
        const auto sections = KeyboardShortcutsPanel::sections(KeyboardShortcutsPanel::filtered(QString()));
        QCOMPARE(sections.size(), 5);
        QCOMPARE(sections[0].category, KavriShortcutCategory::general);
        QCOMPARE(ids(sections[0].shortcuts),
                 QStringList({"keyboard-shortcuts", "settings", "close-overlays"}));
        QCOMPARE(sections[4].category, KavriShortcutCategory::preview);
        QCOMPARE(ids(sections[3].shortcuts),
                 QStringList({"new-chat", "close-chat", "previous-chat", "next-chat", "send-message"}));
    }

    void panel_showsOnlyMatchingSectionsAndRows()
    {
        QWidget window;
        window.resize(800, 700);
        // Inside an 800x700 parent the panel must come out at 640x560.
        auto* panel = new KeyboardShortcutsPanel(QStringLiteral("view"), &window);
        window.show();
        QCOMPARE(panel->size(), QSize(640, 560));
        // A child counts as shown only if it exists and isVisible() is true, which also needs
        // every ancestor shown, so a row inside a hidden section reads as hidden.
        auto visible = [panel](const QString& name) {
            auto* w = panel->findChild<QWidget*>(name);
            return w && w->isVisible();
        };
        QVERIFY(visible(QStringLiteral("shortcut-section:view")));
        QVERIFY(visible(QStringLiteral("shortcut-section:preview")));
        QVERIFY(!visible(QStringLiteral("shortcut-section:general")));
        QVERIFY(visible(QStringLiteral("shortcut-row:save-file")));

        // Setting the text re-filters at once: query() and the visibility checks that follow are
        // read with no wait.
        panel->searchField()->setText(QStringLiteral("esc"));
        QCOMPARE(panel->query(), QStringLiteral("esc"));
        QVERIFY(visible(QStringLiteral("shortcut-section:general")));
        QVERIFY(visible(QStringLiteral("shortcut-row:close-overlays")));
        QVERIFY(!visible(QStringLiteral("shortcut-row:settings")));
        QVERIFY(!visible(QStringLiteral("shortcut-section:view")));

        panel->searchField()->setText(QStringLiteral("nothing like this"));
        // With no match, visibleSections() is empty and every category's section widget is hidden;
        // looping over allCases() covers categories added later.
        QVERIFY(panel->visibleSections().isEmpty());
        for (auto category : KavriShortcutCategories::allCases())
            QVERIFY(
                !visible(QStringLiteral("shortcut-section:") + KavriShortcutCategories::rawValue(category)));
    }

    // The title carries no command-key glyph of another platform: its symbol is a keyboard.
    void title_showsAKeyboardAndNoCommandGlyph()
    {
        KeyboardShortcutsPanel panel;
        const auto symbols = panel.findChildren<SymbolImage*>();
        QVERIFY(!symbols.isEmpty());
        // The first SymbolImage found is taken as the title symbol, and its name must resolve
        // through IconRegistry to the keyboard icon resource.
        QCOMPARE(IconRegistry::resourcePath(symbols.first()->symbolName()),
                 QStringLiteral(":/icons/keyboard.svg"));
        for (const QLabel* label : panel.findChildren<QLabel*>())
            QVERIFY2(!label->text().contains(QChar(0x2318)), qPrintable(label->text()));
        QVERIFY(!panel.windowTitle().contains(QChar(0x2318)));
    }

    void closeButtonAndEscape_askToCloseOnceEach()
    {
        QWidget window;
        window.resize(800, 700);
        auto* panel = new KeyboardShortcutsPanel(QString(), &window);
        // The spy is attached before the window is shown so nothing emitted while showing is
        // missed; each close path must add exactly one emission.
        QSignalSpy closes(panel, &KeyboardShortcutsPanel::closeRequested);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // QTRY_VERIFY waits for the search field to get focus once the window is active, because
        // the Escape below is sent to that field.
        QTRY_VERIFY(panel->isSearchFocused());

        QTest::keyClick(panel->searchField(), Qt::Key_Escape);
        QCOMPARE(closes.count(), 1);

        auto buttons = panel->findChildren<QAbstractButton*>();
        // The panel holds exactly one button, so buttons[0] is the close button; the click at
        // (2,14) falls inside its 28x28 area near the left edge.
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->toolTip(), QStringLiteral("Close"));
        QCOMPARE(buttons[0]->size(), QSize(28, 28));
        QTest::mouseClick(buttons[0], Qt::LeftButton, {}, QPoint(2, 14));
        QCOMPARE(closes.count(), 2);
    }

    void showing_focusesTheSearchField()
    {
        QWidget window;
        window.resize(800, 700);
        auto* other = new QLineEdit(&window);
        other->setFocus();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The panel is created after another line edit already holds focus, so the check shows
        // that showing the panel pulls focus into its search field.
        auto* panel = new KeyboardShortcutsPanel(QString(), &window);
        panel->show();
        QTRY_VERIFY(panel->isSearchFocused());
        QCOMPARE(panel->searchField()->placeholderText(), QStringLiteral("Search shortcuts..."));
    }
};

QTEST_MAIN(TestKeyboardShortcutsPanel)
#include "tst_keyboardshortcutspanel.moc"
