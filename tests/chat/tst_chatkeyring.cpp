#include "ChatFixture.h"
#include "chat/ChatPaneState.h"
#include "chat/WorkspaceChatView.h"
#include "chat/composer/ComposerEdit.h"
#include "chat/composer/ComposerNotice.h"
#include "components/ViewFlag.h"
#include "support/FakeSecretService.h"

#include <QTest>

// The composer with own keys kept in a keyring that never answers (one waiting on an unlock prompt
// nobody sees), on a private session bus with our own Secret Service.
class TestChatKeyring : public QObject
{
    Q_OBJECT

private:
    FakeSecretService m_keyring;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        QVERIFY(m_keyring.start());
        m_keyring.setHasDefaultCollection(true);
    }

    // A key the keyring never gives is not a key missing, and the message that needs it waits no
    // longer than one read of it: it stays in the composer, which says what happened and what to do.
    void message_whoseKeyTheKeyringNeverGives_isKeptAndTheComposerSaysSo()
    {
        m_keyring.setReadReplyDelayMs(10 * 60 * 1000);
        AppStoresFixture f(false, 300);
        QVERIFY(f.apiKeys->keysLoaded());
        f.modelAccess->setMode(ModelAccessMode::bringYourOwnKey);
        const Workspace workspace = f.addWorkspace(f.makeFolder(QStringLiteral("alpha")));
        ViewFlag resizing;
        RecordingEngineLink link;
        WorkspaceChatView view(workspace, f.stores(), resizing, link);
        view.setPalette(std::make_unique<RecordingPalette>());
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.focusComposer();

        const QString unreadable =
            QStringLiteral("ANTHROPIC_API_KEY could not be read from the keyring. Unlock "
                           "it and send again, or enter the key in Settings.");
        QTRY_COMPARE(view.noticeView()->notice().message, unreadable);
        QTest::keyClicks(view.composer(), QStringLiteral("hello"));
        QTest::keyClick(view.composer(), Qt::Key_Return);
        // Sending asks the keyring once more; that read too ends, and with it the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!view.state().isPreparingSend(), 10000);
        QVERIFY(!view.state().isWaitingForKeys());
        QVERIFY(link.sent.isEmpty());
        QCOMPARE(view.state().draft(), QStringLiteral("hello"));
        QCOMPARE(view.noticeView()->notice().message, unreadable);
        m_keyring.setReadReplyDelayMs(0);
    }
};

QTEST_MAIN(TestChatKeyring)
#include "tst_chatkeyring.moc"
