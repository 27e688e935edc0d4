// Every action of the shortcut catalogue, pressed from every Tab stop of the window, leaves the
// keyboard on a control of the window that can be seen: never on nothing, never on a control that was
// removed, scrolled out or collapsed out of sight. An action that opens a dialog leaves it in the
// dialog, and closing the dialog brings it back to a control of the window.
//
// Each press starts from a window made afresh, so what one action changed (a closed tab, a collapsed
// sidebar) never decides where the next one starts; the stops are read once, from a window made alike. The
// log lists, for each action, where the keyboard went from each stop ("focus-walk: <action> | <from> ->
// <to>").
#include "FocusWindowFixture.h"
#include "components/FocusChain.h"
#include "components/KavriShortcutSpec.h"
#include "preview/FilePreview.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarView.h"

#include <QDialog>
#include <QTimer>

class TestFocusAfterShortcuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void catalogueAction_leavesTheKeyboardOnAShownControl_data();
    void catalogueAction_leavesTheKeyboardOnAShownControl();

private:
    // The window's Tab stops by what they are: the n-th control of its kind.
    static QStringList stopsOf(const FocusWindowFixture& w);
    // Where a control sits, for the log: the pane or layer, then what a screen reader says.
    static QString place(const FocusWindowFixture& w, const QWidget* focused);
    // Empty when `focused` is a control of the window that can be seen, else what is wrong.
    static QString fault(const FocusWindowFixture& w, const QWidget* focused);

    QStringList m_stops;
};

void TestFocusAfterShortcuts::initTestCase()
{
    FocusWindowFixture w;
    QVERIFY(w.open());
    m_stops = stopsOf(w);
    QVERIFY(m_stops.size() > 10);
}

QStringList TestFocusAfterShortcuts::stopsOf(const FocusWindowFixture& w)
{
    QStringList names;
    for (QWidget* stop : FocusChain::order(w.view())) {
        const QString name = place(w, stop);
        names << QStringLiteral("%1 #%2").arg(name).arg(names.count(name) + 1);
    }
    return names;
}

QString TestFocusAfterShortcuts::place(const FocusWindowFixture& w, const QWidget* focused)
{
    if (!focused)
        return QStringLiteral("nothing");
    const ContentView* view = w.view();
    QString where = QStringLiteral("window");
    if (focused->window() != w.window.get())
        where = QStringLiteral("dialog");
    else if (view->sidebarPane() && view->sidebarPane()->isAncestorOf(focused))
        where = QStringLiteral("sidebar");
    else if (view->chatPane() && view->chatPane()->isAncestorOf(focused))
        where = QStringLiteral("chat");
    else if (view->previewPane() && view->previewPane()->isAncestorOf(focused))
        where = QStringLiteral("preview");
    else if (view->settingsView() && view->settingsView()->isAncestorOf(focused))
        where = QStringLiteral("settings");
    else if (view->isAncestorOf(focused))
        where = QStringLiteral("overlay");
    return QStringLiteral("%1: %2 (%3)")
        .arg(where, FocusWindowFixture::spoken(focused),
             QString::fromLatin1(focused->metaObject()->className()));
}

QString TestFocusAfterShortcuts::fault(const FocusWindowFixture& w, const QWidget* focused)
{
    if (!focused)
        return QStringLiteral("no widget has the focus");
    const QWidget* window = focused->window();
    if (window != w.window.get() && window->parentWidget() != w.window.get())
        return QStringLiteral("the focus left the window");
    if (!focused->isVisible())
        return QStringLiteral("the focused control is hidden");
    // Some of it within every widget around it: not collapsed away, not scrolled out of its list.
    QRect shown = focused->rect();
    for (const QWidget* w = focused; !w->isWindow(); w = w->parentWidget()) {
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
        if (shown.isEmpty())
            return QStringLiteral("the focused control cannot be seen");
    }
    if (focused->width() <= 0 || focused->height() <= 0)
        return QStringLiteral("the focused control has no size");
    return {};
}

void TestFocusAfterShortcuts::catalogueAction_leavesTheKeyboardOnAShownControl_data()
{
    QTest::addColumn<QString>("id");
    for (const KavriShortcutSpec& shortcut : KavriShortcutSpec::all())
        QTest::newRow(qPrintable(shortcut.id)) << shortcut.id;
}

void TestFocusAfterShortcuts::catalogueAction_leavesTheKeyboardOnAShownControl()
{
    QFETCH(QString, id);
    const KavriShortcutSpec shortcut = *KavriShortcutSpec::withID(id);
    QStringList faults;
    for (const QString& from : std::as_const(m_stops)) {
        FocusWindowFixture w;
        QVERIFY(w.open());
        // Each window is made alike: the same stops in the same order.
        QCOMPARE(stopsOf(w), m_stops);
        const qsizetype at = m_stops.indexOf(from);
        QWidget* stop = FocusChain::order(w.view()).at(at);
        stop->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), stop);

        // A menu or a dialog that runs a loop of its own would hold the press here: closed, and named.
        QString ranALoop;
        QTimer guard;
        guard.setInterval(1500);
        connect(&guard, &QTimer::timeout, &guard, [&ranALoop] {
            QWidget* loop = QApplication::activePopupWidget();
            if (!loop)
                loop = QApplication::activeModalWidget();
            if (!loop)
                return;
            ranALoop = QString::fromLatin1(loop->metaObject()->className());
            loop->close();
        });
        guard.start();
        QTest::keyClick(stop, shortcut.key, shortcut.modifiers);
        guard.stop();
        if (!ranALoop.isEmpty())
            faults << QStringLiteral("%1 from %2: opened a %3 that held the keys").arg(id, from, ranALoop);
        TestSupport::settle();
        QWidget* now = QApplication::focusWidget();
        QString line = QStringLiteral("focus-walk: %1 | %2 -> %3").arg(id, from, place(w, now));
        if (const QString wrong = fault(w, now); !wrong.isEmpty())
            faults << QStringLiteral("%1 from %2: %3").arg(id, from, wrong);
        // A dialog: closing it gives the keyboard back to the window.
        if (now && now->window() != w.window.get()) {
            QTest::keyClick(now, Qt::Key_Escape);
            TestSupport::settle();
            now = QApplication::focusWidget();
            line += QStringLiteral(", closed -> %1").arg(place(w, now));
            if (now && now->window() != w.window.get())
                faults << QStringLiteral("%1 from %2: the dialog kept the focus after Escape").arg(id, from);
            else if (const QString wrong = fault(w, now); !wrong.isEmpty())
                faults << QStringLiteral("%1 from %2, dialog closed: %3").arg(id, from, wrong);
        }
        qInfo().noquote() << line;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestFocusAfterShortcuts)
#include "tst_focusaftershortcuts.moc"
