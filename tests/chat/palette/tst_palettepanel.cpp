/*
 * Widget tests for the command palette panel and for the Escape key monitor used by the chat view.
 * The palette tests feed PalettePanel a PaletteOpenState from openState and check what the panel
 * shows: the empty label, list height and scrolling, hover and click signals, selection repaints,
 * match highlighting and focus. The Escape tests build real windows, menus and dialogs, install an
 * EscapeKeyMonitor with a callback, and count which presses reach that callback and which pass on
 * to the focused widget. The callback consumes a press by returning true; once it returns false
 * the key goes on as usual.
 */
#include "chat/EscapeKeyMonitor.h"
#include "chat/palette/PalettePanel.h"
#include "chat/palette/PaletteRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Ranges = QList<QPair<int, int>>;

// Builds a state for source "skills" with trigger "/" and count entries numbered from zero. For
// example, openState(3) yields skill-0, skill-1 and skill-2, with ids prefixed "skills:". A count
// of 0 gives an empty list, which is how the empty-state tests reach the label.
PaletteOpenState openState(int count, const QString& filter = QString(), int selected = 0)
{
    PaletteOpenState state;
    state.sourceID = QStringLiteral("skills");
    state.trigger = QStringLiteral("/");
    state.filter = filter;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("skill-%1").arg(i);
        state.entries.append(PaletteEntry{QStringLiteral("skills:") + name,
                                          name,
                                          QStringLiteral("does %1").arg(i),
                                          {QStringLiteral("skills"), name},
                                          {}});
    }
    // The index is stored as given, with no check against count.
    state.selectedIndex = selected;
    return state;
}

} // namespace

class TestPalettePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyStates_data();
    void emptyStates();
    void listHeight_data();
    void listHeight();
    void hoverAndClick_reportTheRow();
    void selectionFill_followsTheState();
    void matchedRanges_coverGraphemes_data();
    void matchedRanges_coverGraphemes();
    void engineText_isNeverMarkup();
    void nothingTakesTheFocus();

    void escape_chainOrderAndModifiers();
    void escape_otherActiveWindowPasses();
    void escape_belongsToWhatIsOpen_data();
    void escape_belongsToWhatIsOpen();
    void escape_exactlyOneMonitorPerView();
};

// Each row pairs a filter with the label text expected when no entries come back. Without a filter
// the panel says nothing is available; with one it says nothing matched.
void TestPalettePanel::emptyStates_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::newRow("no filter") << ""
                               << "No skills available";
    QTest::newRow("filter") << "zz"
                            << "No matches";
}

void TestPalettePanel::emptyStates()
{
    QFETCH(QString, filter);
    QFETCH(QString, text);
    PalettePanel panel;
    // With no entries the panel must hide the list and show the label instead.
    panel.setOpenState(openState(0, filter));
    // show() must come before the isVisible checks, since isVisible is false for any widget whose
    // window is hidden.
    panel.show();
    QVERIFY(panel.emptyLabel()->isVisible());
    QVERIFY(!panel.list()->isVisible());
    QCOMPARE(panel.emptyLabel()->text(), text);
}

void TestPalettePanel::listHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("scrolls");
    // Expected heights grow by 28 per row, so 3 × 28 = 84 and 8 × 28 = 224. Nine rows would need
    // 252, so the list stops at 240 and starts to scroll.
    QTest::newRow("three") << 3 << 84 << false;
    QTest::newRow("eight") << 8 << 224 << false;
    QTest::newRow("nine") << 9 << 240 << true;
    QTest::newRow("hundred") << 100 << 240 << true;
}

void TestPalettePanel::listHeight()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QFETCH(bool, scrolls);
    PalettePanel panel;
    // The test expects the panel to size its own height to the list plus padding, whatever height
    // is asked for here.
    panel.resize(500, 300);
    panel.setOpenState(openState(count));
    panel.show();
    // Heights and the scroll range are read only after the window is exposed, when layout has run.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.list()->height(), height);
    QCOMPARE(panel.height(), height + 2 * PalettePanel::verticalPadding);
    // A scroll range above zero is how the test tells that some rows lie out of view.
    QCOMPARE(panel.list()->verticalScrollBar()->maximum() > 0, scrolls);
}

void TestPalettePanel::hoverAndClick_reportTheRow()
{
    PalettePanel panel;
    panel.resize(500, 200);
    panel.setOpenState(openState(3));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy hovered(&panel, &PalettePanel::rowHovered);
    QSignalSpy chosen(&panel, &PalettePanel::rowChosen);
    QWidget* viewport = panel.list()->viewport();
    // The point is ten pixels into the second row, so the hover must report row 1. The click below
    // lands five pixels into the third row and must report row 2.
    const QPoint second(200, PaletteRow::rowHeight + 10);
    QTest::mouseMove(viewport, second);
    // QTRY polls, because the hover signal may only follow once the move event is processed.
    QTRY_COMPARE(hovered.count(), 1);
    QCOMPARE(hovered.first().first().toInt(), 1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(450, 2 * PaletteRow::rowHeight + 5));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toInt(), 2);
}

void TestPalettePanel::selectionFill_followsTheState()
{
    PalettePanel panel;
    panel.setOpenState(openState(3, QString(), 0));
    // No show() here: the model's data is read directly, without painting.
    auto* model = panel.list()->model();
    QVERIFY(model->index(0, 0).data(PaletteRow::SelectedRole).toBool());
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // The entries stay the same; only selectedIndex moves from 0 to 2.
    panel.setOpenState(openState(3, QString(), 2));
    QVERIFY(!model->index(0, 0).data(PaletteRow::SelectedRole).toBool());
    QVERIFY(model->index(2, 0).data(PaletteRow::SelectedRole).toBool());
    QCOMPARE(reset.count(), 0); // a moved selection repaints two rows, it does not rebuild the list
    // One signal for each row whose SelectedRole changed: row 0 and row 2.
    QCOMPARE(changed.count(), 2);
}

void TestPalettePanel::matchedRanges_coverGraphemes_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<int>>("offsets");
    QTest::addColumn<Ranges>("ranges");
    // Offsets count characters of the label, while ranges are (start, length) in UTF-16 units.
    // Neighbouring offsets 0, 1 and 2 merge into one range of length 3, but 0 and 2 stay apart.
    QTest::newRow("rv in review") << "review" << QList<int>{0, 2} << Ranges{{0, 1}, {2, 1}};
    QTest::newRow("adjacent merge") << "review" << QList<int>{0, 1, 2} << Ranges{{0, 3}};
    // An e followed by a combining acute accent is one character of two code units, so offset 0
    // covers both: (0, 2).
    QTest::newRow("combining mark") << QStringLiteral("e\u0301x") << QList<int>{0} << Ranges{{0, 2}};
    // The emoji takes two UTF-16 units, so character 1, the a, starts at unit 2.
    QTest::newRow("emoji") << QStringLiteral("\U0001F600ab") << QList<int>{1} << Ranges{{2, 1}};
    QTest::newRow("none") << "review" << QList<int>{} << Ranges{};
}

void TestPalettePanel::matchedRanges_coverGraphemes()
{
    QFETCH(QString, label);
    QFETCH(QList<int>, offsets);
    QFETCH(Ranges, ranges);
    // matchedRanges is static, so no panel is needed.
    QCOMPARE(PaletteRow::matchedRanges(label, offsets), ranges);
}

void TestPalettePanel::engineText_isNeverMarkup()
{
    PalettePanel panel;
    // A filter containing tags must still not switch the empty label to rich text.
    panel.setOpenState(openState(0, QStringLiteral("<b>x</b>")));
    QCOMPARE(panel.emptyLabel()->textFormat(), Qt::PlainText);
}

void TestPalettePanel::nothingTakesTheFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* panel = new PalettePanel(&window);
    layout->addWidget(panel);
    layout->addWidget(field);
    panel->setOpenState(openState(3));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The line edit holds the focus before the click, so the click is what the test measures.
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // This click lands on the first row. The field must keep the focus, so picking from the
    // palette never pulls focus away from typing.
    QTest::mouseClick(panel->list()->viewport(), Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(field->hasFocus());
    QCOMPARE(panel->list()->focusPolicy(), Qt::NoFocus);
}

void TestPalettePanel::escape_chainOrderAndModifiers()
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The monitor acts only while its window is active (see the next test), so activation is
    // awaited first.
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    field->setFocus();

    // The chain: palette, picker, history, then a running turn.
    bool palette = true, picker = true, history = true, streaming = true;
    QStringList done;
    // Each call undoes the first step still open and returns true to consume the key. Once all
    // four are done it returns false, which lets the key through.
    EscapeKeyMonitor monitor(&window, [&] {
        if (palette) {
            palette = false;
            done << "palette";
            return true;
        }
        if (picker) {
            picker = false;
            done << "picker";
            return true;
        }
        if (history) {
            history = false;
            done << "history";
            return true;
        }
        if (streaming) {
            streaming = false;
            done << "stop";
            return true;
        }
        return false;
    });

    int fieldEscapes = 0;
    // Counts Escape presses that reach the field. Returning false lets every event continue to the
    // field.
    struct Counter : QObject
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                ++*count;
            return false;
        }
    } counter(&fieldEscapes);
    field->installEventFilter(&counter);

    // Escape with Shift, Control, Alt or Meta is not the monitor's key. The chain stays untouched
    // and all four presses reach the field.
    for (Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        QTest::keyClick(field, Qt::Key_Escape, modifier);
    QVERIFY(done.isEmpty());
    QCOMPARE(fieldEscapes, 4);

    // The keypad flag counts as plain Escape, so this press closes the palette. The next three
    // presses close the picker, then history, then stop the running turn.
    QTest::keyClick(field, Qt::Key_Escape, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(done, (QStringList{"palette", "picker", "history", "stop"}));
    QCOMPARE(fieldEscapes, 4); // the used presses never reached the field

    // The callback now returns false, so this press is no longer consumed.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(fieldEscapes, 5); // nothing left to do: the key passes on
}

void TestPalettePanel::escape_otherActiveWindowPasses()
{
    QWidget chat;
    chat.show();
    QWidget other;
    auto* field = new QLineEdit(&other);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    // The chat window is shown but not active, which is the case under test.
    QVERIFY(!chat.isActiveWindow());
    int calls = 0;
    EscapeKeyMonitor monitor(&chat, [&] {
        ++calls;
        return true;
    });
    // The press goes to another window's field, so the monitor on chat must never call back.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(calls, 0);
}

void TestPalettePanel::escape_belongsToWhatIsOpen_data()
{
    // Each row names what is open when Escape is pressed. The callback runs only when nothing is
    // open over the chat window.
    QTest::addColumn<QString>("open");
    QTest::addColumn<bool>("chainRuns");
    QTest::newRow("nothing open") << "nothing" << true;
    QTest::newRow("menu bar menu") << "menu" << false;
    QTest::newRow("context menu") << "context" << false;
    QTest::newRow("popover over the window") << "popover" << false;
    QTest::newRow("modal alert") << "alert" << false;
}

// A reply is streaming (the chain would stop it); Escape in whatever is open over the chat closes
// that and leaves the reply alone.
void TestPalettePanel::escape_belongsToWhatIsOpen()
{
    QFETCH(QString, open);
    QFETCH(bool, chainRuns);

    QMainWindow window;
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    QMenu* fileMenu = window.menuBar()->addMenu(QStringLiteral("File"));
    fileMenu->addAction(QStringLiteral("New"));
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTRY_VERIFY(window.isActiveWindow());
    field->setFocus();

    int stops = 0;
    EscapeKeyMonitor monitor(&window, [&] {
        ++stops;
        return true;
    });

    // All four overlays are built on every run, but only the one named by open is shown, so the
    // others cannot catch the press.
    QMenu contextMenu(field);
    contextMenu.addAction(QStringLiteral("Copy"));
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Alert"), QStringLiteral("Text"), QMessageBox::Ok,
                      &window);
    // A child SubWindow inside the main window rather than a separate top-level window. Its field
    // takes the focus when the popover is shown.
    QWidget* popover = new QWidget(&window, Qt::SubWindow);
    auto* popoverField = new QLineEdit(popover);
    int popoverEscapes = 0;
    struct Counter : QObject
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                ++*count;
            return false;
        }
    } counter(&popoverEscapes);
    popoverField->installEventFilter(&counter);

    // By default the press goes to the main field. Each case below sends it instead to the menu,
    // popover field or alert that is open. shown holds the widget that Escape is expected to
    // close.
    QWidget* target = field;
    QWidget* shown = nullptr;
    if (open == QLatin1String("menu")) {
        window.menuBar()->setActiveAction(fileMenu->menuAction());
        QTRY_VERIFY(fileMenu->isVisible());
        target = shown = fileMenu;
    } else if (open == QLatin1String("context")) {
        contextMenu.popup(field->mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(contextMenu.isVisible());
        target = shown = &contextMenu;
    } else if (open == QLatin1String("popover")) {
        popover->setGeometry(20, 40, 200, 80);
        popover->show();
        popoverField->setFocus();
        QTRY_VERIFY(popoverField->hasFocus());
        target = popoverField;
    } else if (open == QLatin1String("alert")) {
        // Window-modal, so the alert blocks only this window.
        alert.setWindowModality(Qt::WindowModal);
        alert.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        QTRY_VERIFY(QApplication::activeModalWidget() == &alert);
        target = shown = &alert;
    }
    // Only the two menu cases may have an active popup, and then it must be that menu. This
    // ensures the press goes where each case intends.
    QVERIFY(QApplication::activePopupWidget() ==
            (open == QLatin1String("menu") || open == QLatin1String("context") ? shown : nullptr));

    QTest::keyClick(target, Qt::Key_Escape);
    QCOMPARE(stops, chainRuns ? 1 : 0);
    if (shown)
        QTRY_VERIFY(!shown->isVisible());
    // The popover field got the one press itself, so the key passed by the monitor without being
    // consumed.
    if (open == QLatin1String("popover"))
        QCOMPARE(popoverEscapes, 1);
}

void TestPalettePanel::escape_exactlyOneMonitorPerView()
{
    // installedCount is shared across tests, so the check is against the starting value rather
    // than zero.
    const int before = EscapeKeyMonitor::installedCount();
    {
        QWidget view;
        // The monitor is made with new and never deleted here. The count must drop back once view
        // is destroyed at the closing brace, so the monitor must go with its view.
        new EscapeKeyMonitor(&view, [] { return false; });
        QCOMPARE(EscapeKeyMonitor::installedCount(), before + 1);
    }
    QCOMPARE(EscapeKeyMonitor::installedCount(), before);
}

// Creates the QApplication that the widget tests need and runs each private slot in turn.
QTEST_MAIN(TestPalettePanel)
#include "tst_palettepanel.moc"
