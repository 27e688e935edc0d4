// The window from the keyboard alone: Tab walks every control of the three panes once, in reading
// order, and the keys of the reached controls work. Walked through the accessibility tree, as a screen
// reader would announce the controls.
#include "AppStoresFixture.h"
#include "app/ContentView.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/tabs/ChatTab.h"
#include "chat/tabs/ChatTabsBar.h"
#include "engine/ChatSession.h"
#include "platform/BackgroundTask.h"
#include "platform/DiskLanes.h"
#include "preview/FilePreview.h"
#include "preview/PreviewEditController.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "transcript/TranscriptPane.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

class TestKeyboardWalk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tab_reachesEveryControlOnceInReadingOrder();
    void shiftTab_walksTheSameLoopBackwards();
    void keys_operateTheTreeAndTheTabs();

private:
    // What a screen reader says for the focused control: its accessible name, else its class.
    static QString spoken(QWidget* w);
    // Presses `key` until the focus comes back to where it started; the controls in between.
    static QList<QWidget*> walk(Qt::Key key);

    std::unique_ptr<AppStoresFixture> m_f;
    std::unique_ptr<ContentView> m_view;
    Workspace m_workspace;
};

void TestKeyboardWalk::init()
{
    m_f = std::make_unique<AppStoresFixture>();
    const QString root = m_f->makeFolder(QStringLiteral("project"),
                                         {QStringLiteral("notes.txt"), QStringLiteral("src/main.cpp")});
    m_workspace = m_f->addWorkspace(root);
    // A reply under way with a tool call waiting for approval: Allow, Deny and Stop are all there.
    ChatSession* session = m_f->sessions->ensureCurrentSession(m_workspace);
    session->beginTurn(QStringLiteral("Tidy the notes"), QStringLiteral("turn-1"));
    session->beginStreaming();
    session->appendAssistantDelta(QStringLiteral("Looking at the notes."));
    session->applyToolCall(QStringLiteral("call-1"), QStringLiteral("bash"), QStringLiteral("{}"),
                           QStringLiteral("awaiting_approval"));
    m_f->navigation->setSelection(
        WorkspaceNode{m_workspace.id, QUrl::fromLocalFile(root + QStringLiteral("/notes.txt"))});

    m_view = std::make_unique<ContentView>(m_f->stores());
    m_view->resize(1776, 940);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    QTRY_VERIFY(m_view->previewPane() && m_view->previewPane()->editController().canToggleEditMode());
    QTRY_VERIFY(m_view->findChild<QAbstractButton*>(QStringLiteral("allowButton")) ||
                !m_view->findChildren<QAbstractButton*>().isEmpty());
    QCoreApplication::sendPostedEvents();
}

void TestKeyboardWalk::cleanup()
{
    m_view.reset();
    m_f.reset();
    // File reads still under way end here, not while the application goes down.
    BackgroundTask::diskPool()->waitForDone();
    DiskLanes::waitForEveryLane();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
}

QString TestKeyboardWalk::spoken(QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    const QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    const QString name = a ? a->text(QAccessible::Name) : QString();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

QList<QWidget*> TestKeyboardWalk::walk(Qt::Key key)
{
    QList<QWidget*> seen;
    QWidget* start = QApplication::focusWidget();
    for (int press = 0; press < 200; ++press) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : QApplication::activeWindow(), key);
        focused = QApplication::focusWidget();
        if (!focused || focused == start || seen.contains(focused)) {
            if (focused != start)
                seen << focused; // a loop that does not close: shown in the failure
            break;
        }
        seen << focused;
    }
    return seen;
}

void TestKeyboardWalk::tab_reachesEveryControlOnceInReadingOrder()
{
    // From the composer, where the window starts.
    ChatView* chat = m_view->chatPane();
    chat->composer()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(chat->composer()->hasFocus());
    const QList<QWidget*> loop = QList<QWidget*>{static_cast<QWidget*>(chat->composer())} + walk(Qt::Key_Tab);
    QStringList names;
    for (QWidget* w : loop)
        names << spoken(w);
    qInfo().noquote() << "Tab order:" << names.join(QStringLiteral(" → "));

    // Once each: the walk came back to its start without meeting a control twice.
    QCOMPARE(QSet<QWidget*>(loop.begin(), loop.end()).size(), loop.size());
    QVERIFY2(loop.last() != nullptr, qPrintable(names.join(QStringLiteral(", "))));

    // In reading order: sidebar, chat tabs, transcript, composer with its buttons, preview header,
    // preview. The walk starts at the composer, so the loop is read from the sidebar's first control.
    SidebarView* sidebar = m_view->sidebarPane();
    WorkspaceChatView* workspaceChat = chat->findChild<WorkspaceChatView*>();
    QVERIFY(workspaceChat);
    QList<ChatTab*> tabs = workspaceChat->tabsBar()->tabs();
    QCOMPARE(tabs.size(), 1);
    auto* editor = m_view->previewPane()->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
    QVERIFY(editor);
    const auto named = [&](const QString& name) -> QWidget* {
        for (QWidget* w : m_view->findChildren<QWidget*>()) {
            if (w->isVisible() && spoken(w) == name)
                return w;
        }
        return nullptr;
    };
    const QList<QWidget*> expected = {
        named(QStringLiteral("Hide Sidebar")),
        named(QStringLiteral("Workspace Actions")),
        sidebar->tree(),
        sidebar->settingsButton(),
        tabs.first(),
        named(QStringLiteral("New chat")),
        named(QStringLiteral("Recent chats")),
        workspaceChat->transcript()->findChild<QAbstractScrollArea*>(),
        named(QStringLiteral("Deny")),
        named(QStringLiteral("Allow")),
        static_cast<QWidget*>(chat->composer()),
        named(QStringLiteral("Stop")),
        named(QStringLiteral("Edit")),
        editor,
    };
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(expected.at(i), qPrintable(QStringLiteral("landmark %1 not found").arg(i)));
    // The two text areas say what they hold, as a screen reader user hears them reached.
    QCOMPARE(spoken(workspaceChat->transcript()->findChild<QAbstractScrollArea*>()),
             QStringLiteral("Chat messages"));
    QCOMPARE(spoken(editor), QStringLiteral("Contents of notes.txt"));
    const qsizetype first = loop.indexOf(expected.first());
    QVERIFY2(first >= 0, qPrintable(names.join(QStringLiteral(", "))));
    const QList<QWidget*> fromSidebar = loop.mid(first) + loop.mid(0, first);
    qsizetype at = -1;
    for (QWidget* landmark : expected) {
        const qsizetype found = fromSidebar.indexOf(landmark);
        QVERIFY2(found > at, qPrintable(QStringLiteral("%1 out of order in: %2")
                                            .arg(spoken(landmark), names.join(QStringLiteral(", ")))));
        at = found;
    }
    // The model button sits between the composer and Stop.
    const qsizetype composerAt = fromSidebar.indexOf(chat->composer());
    QCOMPARE(spoken(fromSidebar.at(composerAt + 2)), QStringLiteral("Stop"));
    QVERIFY(QString::fromLatin1(fromSidebar.at(composerAt + 1)->metaObject()->className()) ==
            QLatin1String("ModelPickerButton"));
}

void TestKeyboardWalk::shiftTab_walksTheSameLoopBackwards()
{
    ChatView* chat = m_view->chatPane();
    chat->composer()->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(chat->composer()->hasFocus());
    const QList<QWidget*> forwards = walk(Qt::Key_Tab);
    QList<QWidget*> backwards = walk(Qt::Key_Backtab);
    std::reverse(backwards.begin(), backwards.end());
    QCOMPARE(backwards.size(), forwards.size());
    QCOMPARE(backwards, forwards);
}

void TestKeyboardWalk::keys_operateTheTreeAndTheTabs()
{
    SidebarTreeView* tree = m_view->sidebarPane()->tree();
    tree->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tree->hasFocus());
    // Starts on the shown file; Up reaches the folder "src" above it (folders first), Right opens it,
    // Down steps into it, and Return chooses the file there.
    QVERIFY(tree->currentIndex().isValid());
    QTest::keyClick(tree, Qt::Key_Up);
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Return);
    QVERIFY(m_f->navigation->selection());
    QCOMPARE(m_f->navigation->selection()->url.fileName(), QStringLiteral("main.cpp"));
    // Left steps back out to the folder, and again closes it.
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Space);
    QCOMPARE(m_f->navigation->selection()->url.fileName(), QStringLiteral("src"));

    // The tab strip: Return on "New chat" opens a tab; the arrows move between tabs without choosing.
    WorkspaceChatView* workspaceChat = m_view->chatPane()->findChild<WorkspaceChatView*>();
    ChatTabsBar* bar = workspaceChat->tabsBar();
    QAbstractButton* newChat = nullptr;
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>()) {
        if (spoken(b) == QLatin1String("New chat"))
            newChat = b;
    }
    QVERIFY(newChat);
    newChat->setFocus(Qt::TabFocusReason);
    QTest::keyClick(newChat, Qt::Key_Return);
    QTRY_COMPARE(bar->tabs().size(), 2);
    ChatTab* active = bar->tabs().at(1);
    QVERIFY(active->isActive());
    active->setFocus(Qt::TabFocusReason);
    QTest::keyClick(active, Qt::Key_Left);
    QVERIFY(bar->tabs().at(0)->hasFocus());
    QVERIFY(active->isActive());
    QTest::keyClick(bar->tabs().at(0), Qt::Key_Space);
    QTRY_VERIFY(bar->tabs().at(0)->isActive());
    // Delete closes the focused tab; the focus stays in the strip, on the tab left.
    ChatTab* closing = bar->tabs().at(0);
    ChatTab* left = bar->tabs().at(1);
    closing->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(closing->hasFocus());
    QTest::keyClick(closing, Qt::Key_Delete);
    QTRY_COMPARE(bar->tabs().size(), 1);
    QCOMPARE(bar->tabs().first(), left);
    QVERIFY(left->isActive());
    QVERIFY(left->hasFocus());
}

QTEST_MAIN(TestKeyboardWalk)
#include "tst_keyboardwalk.moc"
