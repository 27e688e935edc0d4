#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"
#include "transcript/TranscriptPane.h"
#include "transcript/scroll/ScrollToBottomButton.h"
#include "transcript/scroll/TranscriptScrollArea.h"

#include <QDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

// The transcript as the user meets it: the whole window, the chat's composer and the stand-in engine,
// which answers a message with its echo, streamed a few words at a time. Nothing here calls the
// pane's sync() by hand; every pass runs when the application would run it.
class TestTranscriptInChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<KavriApplication> m_kavri;
    Workspace m_workspace;

    ChatView* chat() const { return m_kavri->mainWindow().contentView()->chatPane(); }
    // Null until the window has made its panes, a pane per turn after its first frame.
    TranscriptPane* pane() const
    {
        return chat() && chat()->workspaceChat() ? chat()->workspaceChat()->transcript() : nullptr;
    }
    ChatSession* session() const { return m_kavri->stores().sessions->ensureCurrentSession(m_workspace); }
    int offset() const { return pane()->scrollArea()->verticalScrollBar()->value(); }
    int viewportHeight() const { return pane()->scrollArea()->viewport()->height(); }
    std::optional<int> viewportY(const QUuid& id) const
    {
        const std::optional<int> top = pane()->rowTop(id);
        return top ? std::optional<int>(*top - offset()) : std::nullopt;
    }

    void send(const QString& text)
    {
        ComposerEdit* composer = chat()->composer();
        composer->setFocus();
        composer->replaceText(text);
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(composer->toPlainText().isEmpty());
    }
    void waitForReply()
    {
        QTRY_VERIFY_WITH_TIMEOUT(session()->turnStatus() == ChatTurnStatus::ready &&
                                     session()->messages().last().role == ChatMessage::Role::assistant,
                                 20000);
    }
    static QString longMessage(int lines)
    {
        QStringList out;
        for (int i = 0; i < lines; ++i)
            out << QStringLiteral("Line %1 of a long message that wraps over the width of the chat.").arg(i);
        return out.join(QLatin1Char('\n'));
    }

    // The submitted message, once the reply has started: pinned, with the reply's first lines in
    // view below it (a message taller than the view shows its last part), and the pinned row holds
    // still on screen while the reply streams until the turn ends.
    void expectPinnedWithReplyInView(const QUuid userID)
    {
        QTRY_VERIFY_WITH_TIMEOUT(pane()->pinModel().pinnedMessageID() == userID, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(session()->messages().last().role == ChatMessage::Role::assistant, 10000);
        const QUuid replyID = session()->messages().last().id;
        // Settled: the pin's spacer has grown and the view stands where the pin puts it.
        QTRY_VERIFY_WITH_TIMEOUT(viewportY(replyID) && *viewportY(replyID) >= 0 &&
                                     *viewportY(replyID) < viewportHeight() * 3 / 4 &&
                                     !pane()->scrollArea()->isAnimating(),
                                 5000);
        const int userBottom = *viewportY(userID) + pane()->rowForID(userID)->height();
        QVERIFY2(userBottom > 0, "the end of the message is in view");
        const int pinnedY = *viewportY(userID);
        // After every delta the pane has taken in, until the turn ends.
        QSignalSpy deltas(session(), &ChatSession::messageChanged);
        while (session()->turnStatus() != ChatTurnStatus::ready) {
            QCOMPARE(pane()->pinModel().pinnedMessageID(), std::optional<QUuid>(userID));
            QVERIFY2(std::abs(*viewportY(userID) - pinnedY) <= 1,
                     qPrintable(QStringLiteral("%1 moved to %2").arg(pinnedY).arg(*viewportY(userID))));
            const qsizetype seen = deltas.count();
            QVERIFY(QTest::qWaitFor(
                [&] { return deltas.count() > seen || session()->turnStatus() == ChatTurnStatus::ready; },
                10000));
            QCoreApplication::processEvents(); // the pass that takes the delta in
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The stand-in engine streams as fast as the app takes it in; what is checked is the same.
        qputenv("KAVRI_STANDIN_PIECE_MS", "2");
    }
    void init()
    {
        m_kavri = std::make_unique<KavriApplication>();
        const AppStores& stores = m_kavri->stores();
        stores.apiKeys->setAnthropicAPIKey(QStringLiteral("dummy-key"));
        stores.sidecar->setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
        stores.sidecar->setLoginShell(QStringLiteral("/bin/true"));
        const QString folder = QDir::home().filePath(QStringLiteral("project"));
        QVERIFY(QDir().mkpath(folder));
        m_workspace = *stores.workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
        m_kavri->mainWindow().resize(1200, 800);
        m_kavri->show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_kavri->mainWindow()));
        stores.navigation->setSelection(WorkspaceNode{m_workspace.id, m_workspace.url});
        QTRY_VERIFY_WITH_TIMEOUT(stores.sidecar->state().isConnected(), 20000);
        QTRY_VERIFY(pane() && pane()->isVisible() && session());
    }
    void cleanup() { m_kavri.reset(); }

    // The first message of a chat, taller than the view: the view moves down to its last part and
    // the reply streams in view below it (it used to stay at the message's top, the whole reply
    // under the fold and "Scroll to latest" showing).
    void firstTallMessage_showsItsEndAndTheReply()
    {
        send(longMessage(22));
        QTRY_VERIFY(session()->messages().size() >= 1);
        expectPinnedWithReplyInView(session()->messages().first().id);
        QVERIFY(offset() > 0);
    }

    // In a chat that already runs past the view, a long message and then a short one: each is
    // pinned with its reply streaming in view below it.
    void messagesInLongChat_arePinnedWithTheirReplies_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("tall message") << 22;
        QTest::newRow("short message") << 1;
    }
    void messagesInLongChat_arePinnedWithTheirReplies()
    {
        QFETCH(int, lines);
        for (int i = 0; i < 3; ++i) {
            send(longMessage(8));
            waitForReply();
        }
        // Each reply ran on below its pinned message; the button takes the view to the end.
        QTRY_VERIFY(pane()->scrollToLatestButton()->isShown());
        pane()->scrollToLatestButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!pane()->scrollToLatestButton()->isShown(), 5000);
        const int before = offset();
        QVERIFY(before > 0);

        send(longMessage(lines));
        QTRY_VERIFY(session()->messages().last().role == ChatMessage::Role::user);
        expectPinnedWithReplyInView(session()->messages().last().id);
        QVERIFY(offset() > before);
    }

    // A short chat's place follows one rule: at the top while its submitted message is pinned, at the
    // bottom against the composer once nothing is pinned (a tab opened and closed releases the pin);
    // resizing the window changes neither.
    void shortChat_placementSurvivesResizeAndTabs()
    {
        MainWindow& window = m_kavri->mainWindow();
        send(QStringLiteral("A short question"));
        const QUuid userID = session()->messages().first().id;
        QTRY_VERIFY_WITH_TIMEOUT(pane()->pinModel().pinnedMessageID() == userID, 5000);
        waitForReply();
        const auto placedAt = [&](bool top) {
            return QTest::qWaitFor(
                [&] {
                    if (pane()->scrollArea()->isAnimating() || !viewportY(userID))
                        return false;
                    const int y = *viewportY(userID);
                    return top ? y < viewportHeight() / 3 : y > viewportHeight() / 2;
                },
                5000);
        };
        QVERIFY(placedAt(true));
        window.resize(1400, 900);
        QVERIFY(placedAt(true));
        window.resize(1200, 800);
        QVERIFY(placedAt(true));

        QTest::keyClick(&window, Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(session()->messages().isEmpty());
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!session()->messages().isEmpty());
        QTRY_VERIFY(!pane()->pinModel().pinnedMessageID());
        QVERIFY(placedAt(false));
        window.resize(1400, 900);
        QVERIFY(placedAt(false));
    }
};

QTEST_MAIN(TestTranscriptInChat)
#include "tst_transcriptinchat.moc"
