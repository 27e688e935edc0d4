#include "../app/AppStoresFixture.h"

#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "components/SidebarToggleButton.h"
#include "components/ViewFlag.h"
#include "platform/SettingsKeys.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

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
    void cleanup() { m_f.reset(); }

    void focusRequestFocusesComposerOnlyWhileChatIsActive()
    {
        const Workspace w = m_f->addWorkspace(m_f->makeFolder(QStringLiteral("w")));
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* chat = new ChatView(m_f->stores(), m_resizing, &window);
        chat->setGeometry(0, 40, 700, 500);
        window.resize(700, 540);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        m_f->navigation->setSelection(WorkspaceNode{w.id, w.url});
        QVERIFY(!chat->isShowingWelcome());
        QCOMPARE(m_f->sessions->sessions(w.id).size(), 1); // showing the workspace opened its first tab

        other->setFocus();
        m_f->navigation->setActivePane(ActivePane::sidebar);
        m_f->navigation->setChatFocusRequest(m_f->navigation->chatFocusRequest() + 1);
        QVERIFY(other->hasFocus());

        m_f->navigation->setActivePane(ActivePane::chat);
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
        QCOMPARE(chat.composer(), nullptr);
        for (const char* name :
             {"welcomeNewWorkspace", "welcomeOpenWorkspace", "welcomeShortcuts", "welcomeSettings"})
            chat.findChild<QAbstractButton*>(QString::fromUtf8(name))->click();
        QCOMPARE(m_calls, (QStringList{"new", "open", "shortcuts", "settings"}));

        auto* toggle = chat.findChild<SidebarToggleButton*>();
        QVERIFY(toggle->isHidden());
        m_f->settings->setValue(SettingsKeys::layoutSidebarCollapsed, true);
        QVERIFY(!toggle->isHidden());
        toggle->click();
        QCOMPARE(m_calls.last(), QStringLiteral("toggle"));
    }

    // One chat widget serves the workspaces selected in turn; the welcome screen drops it.
    void oneChatAcrossWorkspaces_droppedByWelcome()
    {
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
        QCOMPARE(chat.workspaceChat(), first.data());
        QCOMPARE(first->workspace().id, b.id);
        QCOMPARE(chat.composer()->toPlainText(), QStringLiteral("carried over"));

        // A selection inside a workspace that is gone shows the welcome screen.
        m_f->navigation->setSelection(
            WorkspaceNode{QStringLiteral("/nowhere"), QUrl::fromLocalFile("/nowhere")});
        QVERIFY(chat.isShowingWelcome());
        QVERIFY(!first);

        m_f->navigation->setSelection(WorkspaceNode{a.id, a.url});
        QVERIFY(!chat.isShowingWelcome());
        QVERIFY(chat.workspaceChat()->state().draft().isEmpty());
        m_f->navigation->setSelection(std::nullopt);
        QVERIFY(chat.isShowingWelcome());
    }

private:
    std::function<void()> record(const QString& name)
    {
        return [this, name] { m_calls << name; };
    }

    std::unique_ptr<AppStoresFixture> m_f;
    ViewFlag m_resizing;
    QStringList m_calls;
};

QTEST_MAIN(TestChatView)
#include "tst_chatview.moc"
