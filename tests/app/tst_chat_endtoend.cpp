#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "settings/SettingsSecretField.h"
#include "settings/SettingsView.h"
#include "sidebar/SidebarTreeView.h"
#include "sidebar/SidebarView.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"
#include "transcript/TranscriptPane.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

// A user's first chat in the real window, with the stand-in engine: type, Return, read the streamed
// echo; ask for a tool and allow it.
class TestChatEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typeSendAndApproveATool()
    {
        KavriApplication kavri;
        const AppStores& stores = kavri.stores();
        // A build without a hosted deployment starts with own keys; any text serves as the key.
        QCOMPARE(stores.account->hasAuthClient(), false);
        QCOMPARE(stores.modelAccess->mode(), ModelAccessMode::bringYourOwnKey);
        stores.apiKeys->setAnthropicAPIKey(QStringLiteral("dummy-key"));
        stores.sidecar->setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
        stores.sidecar->setLoginShell(QStringLiteral("/bin/true"));

        const QString folder = QDir::home().filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(folder));
        const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
        kavri.show();
        QVERIFY(QTest::qWaitForWindowActive(&kavri.mainWindow()));
        stores.navigation->setSelection(WorkspaceNode{workspace.id, workspace.url});
        QTRY_VERIFY_WITH_TIMEOUT(stores.sidecar->state().isConnected(), 20000);

        // The chat pane comes with the workspace's content, a few turns after the selection on a busy
        // machine.
        QTRY_VERIFY_WITH_TIMEOUT(kavri.mainWindow().contentView()->chatPane(), 20000);
        ChatView* chat = kavri.mainWindow().contentView()->chatPane();
        QTRY_VERIFY_WITH_TIMEOUT(chat->composer(), 20000);
        ComposerEdit* composer = chat->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("hello engine"));
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(composer->toPlainText().isEmpty());

        ChatSession* session = stores.sessions->ensureCurrentSession(workspace);
        QTRY_VERIFY_WITH_TIMEOUT(
            session->turnStatus() == ChatTurnStatus::ready && session->messages().size() >= 2, 20000);
        QCOMPARE(session->messages().first().role, ChatMessage::Role::user);
        QCOMPARE(session->messages().first().content, QStringLiteral("hello engine"));
        QCOMPARE(session->messages().last().role, ChatMessage::Role::assistant);
        QVERIFY2(session->messages().last().content.contains(QStringLiteral("hello engine")),
                 qPrintable(session->messages().last().content));
        QTRY_VERIFY(shows(chat, session->messages().last().content));

        QTest::keyClicks(composer, QStringLiteral("please use a tool"));
        QTest::keyClick(composer, Qt::Key_Return);
        QAbstractButton* allow = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((allow = visibleButton(chat, QStringLiteral("Allow"))) != nullptr, 20000);
        QCOMPARE(allow->focusPolicy(), Qt::TabFocus);
        allow->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            session->turnStatus() == ChatTurnStatus::ready &&
                session->messages().last().role == ChatMessage::Role::assistant &&
                session->messages().last().content.contains(QStringLiteral("please use a tool")),
            20000);
        bool toolCompleted = false;
        for (const ChatMessage& m : session->messages())
            toolCompleted |= m.toolInvocation && m.toolInvocation->state == ToolInvocation::State::completed;
        QVERIFY(toolCompleted);
        QVERIFY(!visibleButton(chat, QStringLiteral("Allow")));
        // The composer has the focus back for the next message.
        QTRY_VERIFY(composer->hasFocus());
    }

    // A user's path through the window that once ended in a crash on the last paste: cut the draft,
    // paste it into a key field of the settings, come back, deny a tool, walk the file tree, open and
    // close a tab, then paste into the composer.
    void pasteAfterSettingsToolsAndTabs_insertsTheCutText()
    {
        KavriApplication kavri;
        const AppStores& stores = kavri.stores();
        stores.apiKeys->setAnthropicAPIKey(QStringLiteral("dummy-key"));
        stores.sidecar->setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
        stores.sidecar->setLoginShell(QStringLiteral("/bin/true"));
        const QString folder = QDir::home().filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("some text\n");
        }
        const Workspace workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
        MainWindow& window = kavri.mainWindow();
        kavri.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        stores.navigation->setSelection(WorkspaceNode{workspace.id, workspace.url});
        QTRY_VERIFY_WITH_TIMEOUT(stores.sidecar->state().isConnected(), 20000);
        ContentView* content = window.contentView();

        ComposerEdit* composer = content->chatPane()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("text to move"));
        QTest::keyClick(composer, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(composer, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(composer->toPlainText().isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("text to move"));

        content->showSettings();
        QCOMPARE(content->mode(), ContentView::Mode::settings);
        SettingsSecretField* keyField = nullptr;
        QTRY_VERIFY((keyField = content->settingsView()->findChild<SettingsSecretField*>()) != nullptr);
        // An edited key restarts the engine once the typing has paused; a person takes longer than that
        // pause to go back and write, so the message below goes to the restarted engine, as it would for
        // them, and never into the one being stopped.
        bool engineStopped = false;
        QObject::connect(stores.sidecar, &SidecarController::stateChanged, &window,
                         [&] { engineStopped = engineStopped || stores.sidecar->state().isStopped(); });
        keyField->setFocus();
        QTest::keyClick(keyField, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClicks(keyField, QStringLiteral("-key"));
        content->settingsView()->backButton()->click();
        QCOMPARE(content->mode(), ContentView::Mode::panes);
        QTRY_VERIFY_WITH_TIMEOUT(engineStopped && stores.sidecar->state().isConnected(), 20000);

        composer = content->chatPane()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("please run a tool now"));
        QTest::keyClick(composer, Qt::Key_Return);
        ChatSession* session = stores.sessions->ensureCurrentSession(workspace);
        QAbstractButton* deny = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (deny = visibleButton(content->chatPane(), QStringLiteral("Deny"))) != nullptr, 60000);
        deny->click();
        QTRY_VERIFY_WITH_TIMEOUT(session->turnStatus() == ChatTurnStatus::ready, 60000);

        stores.navigation->setSelection(
            WorkspaceNode{workspace.id, QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("a.txt")))});
        SidebarTreeView* tree = content->sidebarPane()->tree();
        tree->setFocus();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up})
            QTest::keyClick(tree, key);

        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);

        QTRY_VERIFY_WITH_TIMEOUT(content->chatPane() && content->chatPane()->workspaceChat(), 20000);
        WorkspaceChatView* chat = content->chatPane()->workspaceChat();
        QTest::mouseClick(chat->transcript(), Qt::LeftButton, {}, chat->transcript()->rect().center());
        composer = content->chatPane()->composer();
        QTest::mouseClick(composer->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_VERIFY(composer->hasFocus());
        QTest::keyClick(composer, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(composer->toPlainText(), QStringLiteral("text to move"));
    }

private:
    static QAbstractButton* visibleButton(QWidget* root, const QString& text)
    {
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            if (button->text() == text && button->isVisible())
                return button;
        }
        return nullptr;
    }
    // Some label or text view of the chat shows `text` as written (a reply's Markdown view shows a
    // plain sentence as it is).
    static bool shows(QWidget* root, const QString& text)
    {
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const QVariant shown = w->property("text");
            if (shown.isValid() && shown.toString() == text)
                return true;
            if (auto* view = qobject_cast<QTextEdit*>(w);
                view && view->toPlainText().trimmed() == text.trimmed())
                return true;
        }
        return false;
    }
};

QTEST_MAIN(TestChatEndToEnd)
#include "tst_chat_endtoend.moc"
