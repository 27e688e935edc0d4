/*
 * Tests ChatView, which shows either the welcome screen or one WorkspaceChatView for the selected
 * workspace, following the navigation store's selection, active pane and focus requests. Every
 * test gets a fresh AppStoresFixture from init, which cleanup drops, and m_calls collects the
 * names of the signals the welcome screen emits. The tests cover when focus requests move focus to
 * the composer, the welcome buttons and sidebar toggle, one chat widget reused across workspaces,
 * and deleting the pane while a reply streams and a saved chat is being read.
 */
#include "../app/AppStoresFixture.h"

#include "chat/ChatDrafts.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "engine/ChatHistoryEntry.h"
#include "engine/TranscriptReader.h"
#include "platform/SettingsKeys.h"
#include "transcript/TranscriptPane.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

// The chat pane as the root window places it: welcome screen or the selected workspace's chat.
class TestChatView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_f = std::make_unique<AppStoresFixture>();
        m_calls.clear();
    }
    // Widgets made inside a test are destroyed when it returns, before cleanup runs, so the stores
    // outlive every view that uses them.
    void cleanup() { m_f.reset(); }

    void focusRequestFocusesComposerOnlyWhileChatIsActive()
    {
        const Workspace w = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("w")));
        QWidget window;
        auto* other = new QLineEdit(&window);
        // The chat sits under a line edit in the same window, so focus has somewhere else to be.
        auto* chat = new ChatView(m_f->stores(), m_resizing, &window);
        chat->setGeometry(0, 40, 700, 500);
        window.resize(700, 540);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        m_f->navigation->setSelection(WorkspaceNode{w.id, w.url});
        QVERIFY(!chat->isShowingWelcome());
        // Selecting the workspace is enough to give it one open tab.
        QCOMPARE(m_f->sessions->sessions(w.id).size(), 1); // showing the workspace opened its first tab

        other->setFocus();
        m_f->navigation->setActivePane(ActivePane::sidebar);
        // A request is a new counter value; while the sidebar is the active pane it must leave
        // focus on the line edit.
        m_f->navigation->setChatFocusRequest(m_f->navigation->chatFocusRequest() + 1);
        QVERIFY(other->hasFocus());

        m_f->navigation->setActivePane(ActivePane::chat);
        // The same kind of request, made while chat is the active pane, moves focus into the
        // composer.
        m_f->navigation->setChatFocusRequest(m_f->navigation->chatFocusRequest() + 1);
        QVERIFY(chat->composer()->hasFocus());

        // Typing into the chat makes it the active pane.
        other->setFocus();
        m_f->navigation->setActivePane(ActivePane::preview);
        chat->composer()->setFocus();
        QCOMPARE(m_f->navigation->activePane(), ActivePane::chat);
    }

    void welcomeButtonsAndToggleCallBack()
    {
        ChatView chat(m_f->stores(), m_resizing);
        connect(&chat, &ChatView::toggleSidebarRequested, this, record("toggle"));
        connect(&chat, &ChatView::newWorkspaceRequested, this, record("new"));
        connect(&chat, &ChatView::openWorkspaceRequested, this, record("open"));
        connect(&chat, &ChatView::keyboardShortcutsRequested, this, record("shortcuts"));
        connect(&chat, &ChatView::settingsRequested, this, record("settings"));
        chat.resize(700, 500);
        chat.show();
        QVERIFY(chat.isShowingWelcome());
        // The welcome screen has no composer, so composer() returns null there.
        QCOMPARE(chat.composer(), nullptr);
        for (const char* name :
             {"welcomeNewWorkspace", "welcomeOpenWorkspace", "welcomeShortcuts", "welcomeSettings"})
            chat.findChild<QAbstractButton*>(QString::fromUtf8(name))->click();
        QCOMPARE(m_calls, (QStringList{"new", "open", "shortcuts", "settings"}));

        auto* toggle = chat.findChild<SidebarToggleButton*>();
        QVERIFY(toggle->isHidden());
        // The toggle shows only while the sidebar-collapsed setting is true, and it follows the
        // setting without a reload.
        m_f->settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
        QVERIFY(!toggle->isHidden());
        toggle->click();
        QCOMPARE(m_calls.last(), QStringLiteral("toggle"));
    }

    // One chat widget serves the workspaces selected in turn; the welcome screen drops it.
    void oneChatAcrossWorkspaces_droppedByWelcome()
    {
        // Workspace a holds f.txt so that selecting a file inside it counts as selecting a.
        const Workspace a =
            m_f->addWorkspace(m_f->makeFolder(QStringLiteral("a"), {QStringLiteral("f.txt")}));
        const Workspace b = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("b")));
        ChatView chat(m_f->stores(), m_resizing);
        chat.resize(700, 500);
        chat.show();
        m_f->navigation->setSelection(
            WorkspaceNode{a.id, QUrl::fromLocalFile(a.id + QStringLiteral("/f.txt"))});
        QPointer<WorkspaceChatView> first = chat.workspaceChat();
        QVERIFY(first);
        QCOMPARE(first->workspace().id, a.id);
        first->state().setDraft(QStringLiteral("carried over"));

        m_f->navigation->setSelection(WorkspaceNode{b.id, b.url});
        // Switching to b keeps the same widget and re-targets it, and the draft written under a is
        // still in the composer.
        QCOMPARE(chat.workspaceChat(), first.data());
        QCOMPARE(first->workspace().id, b.id);
        QCOMPARE(chat.composer()->toPlainText(), QStringLiteral("carried over"));

        // A selection inside a workspace that is gone shows the welcome screen.
        m_f->navigation->setSelection(
            WorkspaceNode{QStringLiteral("/nowhere"), QUrl::fromLocalFile("/nowhere")});
        QVERIFY(chat.isShowingWelcome());
        // The QPointer going null shows that the welcome screen deleted the chat widget rather
        // than hiding it.
        QVERIFY(!first);

        m_f->navigation->setSelection(WorkspaceNode{a.id, a.url});
        QVERIFY(!chat.isShowingWelcome());
        // Coming back to a builds a fresh chat widget, so the draft written earlier is gone.
        QVERIFY(chat.workspaceChat()->state().draft().isEmpty());
        m_f->navigation->setSelection(std::nullopt);
        QVERIFY(chat.isShowingWelcome());
    }

    // The pane goes with the window's content at any moment: here with a reply streaming into the
    // shown tab, a second tab open, a draft written and a saved chat still being read. Whatever it
    // goes first, nothing it leaves behind calls into it; the turn and the draft stay, the read does
    // not open.
    void destroyedWhileStreamingAndReading()
    {
        const Workspace w = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("w")));
        // A real transcript file gives openFromHistory something to read, which keeps a read in
        // progress when the pane is deleted.
        const QString path = TranscriptReader::chatsDirectory(w) + QStringLiteral("/S9.jsonl");
        QVERIFY(QDir().mkpath(TranscriptReader::chatsDirectory(w)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"type\":\"user\",\"message\":{\"content\":\"saved\"}}\n");
        file.close();

        ChatDrafts drafts;
        // The drafts store is passed in and outlives the pane, so the unsent draft can still be
        // checked after the delete.
        auto* chat = new ChatView(m_f->stores(), m_resizing, &drafts);
        chat->resize(700, 500);
        chat->show();
        QVERIFY(QTest::qWaitForWindowExposed(chat));
        m_f->navigation->setSelection(WorkspaceNode{w.id, w.url});
        const QString streamingID = m_f->sessions->currentSessionID(w).value();
        m_f->sessions->newSession(w);
        // A second tab is opened, then the streaming session is shown again, so the pane dies with
        // two tabs and the streaming one in view.
        m_f->sessions->selectSession(streamingID, w);
        QCOMPARE(m_f->sessions->sessions(w.id).size(), 2);

        ChatSession* session = m_f->sessions->sessionWithID(streamingID);
        session->beginTurn(QStringLiteral("hello"), QStringLiteral("t1"));
        session->beginStreaming(QStringLiteral("t1"));
        session->appendAssistantDelta(QStringLiteral("partial"), QStringLiteral("t1"));
        QPointer<TranscriptPane> transcript = chat->findChild<TranscriptPane*>();
        QVERIFY(transcript);
        transcript->sync();
        QCOMPARE(transcript->session(), session);
        // The streaming row must be built before the delete, so that a live row is torn down.
        QVERIFY(transcript->rowForID(session->messages().last().id)); // the streaming row is built
        chat->composer()->setFocus();
        QTest::keyClicks(chat->composer(), QStringLiteral("unsent"));
        QCOMPARE(drafts.draft(w.id), QStringLiteral("unsent"));

        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("S9");
        entry.url = QUrl::fromLocalFile(path);
        m_f->sessions->openFromHistory(entry, w);
        QVERIFY(m_f->sessions->isOpeningFromHistory(w.id));

        QPointer<WorkspaceChatView> workspaceChat = chat->workspaceChat();
        delete chat;
        QVERIFY(!workspaceChat);
        QVERIFY(!transcript);

        // The engine goes on talking to the session after its view is gone.
        session->appendAssistantDelta(QStringLiteral(" more"), QStringLiteral("t1"));
        // Waits for the background read to end, then delivers posted events and deferred deletes,
        // so any callback left pointing at the deleted views would run now.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        QVERIFY(!m_f->sessions->isOpeningFromHistory(w.id));
        // The read finished after the pane was gone, and it did not open S9 as a tab.
        QVERIFY(!m_f->sessions->sessionWithID(QStringLiteral("S9")));
        QCOMPARE(m_f->sessions->sessions(w.id).size(), 2);
        QCOMPARE(session->turnStatus(), ChatTurnStatus::streaming);
        // The delta sent after the delete was appended to the partial reply.
        QCOMPARE(session->messages().last().content, QStringLiteral("partial more"));
        session->finishTurn(QStringLiteral("t1"));
        QCOMPARE(drafts.draft(w.id), QStringLiteral("unsent"));
    }

private:
    std::function<void()> record(const QString& name)
    {
        // The name is captured by value, so every returned lambda keeps its own label.
        return [this, name] { m_calls << name; };
    }

    std::unique_ptr<AppStoresFixture> m_f;
    ViewFlag m_resizing;
    QStringList m_calls;
};

QTEST_MAIN(TestChatView)
#include "tst_chatview.moc"
