#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "platform/AppSettings.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"

#include <QSignalSpy>
#include <QTest>

// The whole application object, as main() makes it, over the test's own home folder.
class TestKavriApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesAreCreatedInOrder();
    void engineStaysStoppedUntilTheWindowIsShown();
    void theFirstFrameIsNotTheLoadingBackground();
    void providerKeyChange_restartsTheEngine();
    void openedURL_goesToTheAccount();
};

void TestKavriApplication::storesAreCreatedInOrder()
{
    KavriApplication app;
    // Each store is a child of the application object, so its child list records the creation order.
    QStringList order;
    for (QObject* child : app.children()) {
        const QString name = QString::fromLatin1(child->metaObject()->className());
        if (QStringList{"WorkspaceStore", "SessionManager", "APIKeyStore", "KavriAccountStore",
                        "ModelAccessStore", "AppNavigationStore", "SidecarController"}
                .contains(name))
            order << name;
    }
    QCOMPARE(order, (QStringList{"WorkspaceStore", "SessionManager", "APIKeyStore", "KavriAccountStore",
                                 "ModelAccessStore", "AppNavigationStore", "SidecarController"}));
    const AppStores& s = app.stores();
    QCOMPARE(s.navigation->activePane(), ActivePane::chat);
    QCOMPARE(s.navigation->selection(), std::nullopt);
    QCOMPARE(s.navigation->chatFocusRequest(), 0);
    QVERIFY(s.apiKeys->onKeysChanged());
    // Hosted credits are the default only where a hosted deployment can serve them.
    QCOMPARE(s.modelAccess->mode(),
             s.account->hasAuthClient() ? ModelAccessMode::kavri : ModelAccessMode::bringYourOwnKey);
}

void TestKavriApplication::engineStaysStoppedUntilTheWindowIsShown()
{
    KavriApplication app;
    QCoreApplication::processEvents(); // whatever the start-up queued has run
    QVERIFY(app.stores().sidecar->state().isStopped());
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.mainWindow()));
    QTRY_VERIFY(!app.stores().sidecar->state().isStopped());
}

// The account settles its first state at once here (nothing is stored): the window opens on what it
// decided, so the first frame is not followed by a second one of every pane.
void TestKavriApplication::theFirstFrameIsNotTheLoadingBackground()
{
    KavriApplication app;
    app.show();
    QVERIFY(app.mainWindow().isVisible());
    QVERIFY(app.stores().account->authState() != KavriAccountStore::AuthState::loading);
    QVERIFY(app.mainWindow().contentView()->mode() != ContentView::Mode::loading);
}

void TestKavriApplication::providerKeyChange_restartsTheEngine()
{
    QList<SidecarState> states; // outlives the application, whose engine link reports its last stop
    KavriApplication app;
    SidecarController* sidecar = app.stores().sidecar;
    connect(sidecar, &SidecarController::stateChanged, this, [&] { states << sidecar->state(); });
    app.stores().apiKeys->setKeysChangedDelayMs(10);
    app.stores().apiKeys->setAnthropicAPIKey(QStringLiteral("sk-test"));
    app.stores().apiKeys->scheduleKeysChanged();
    QTRY_VERIFY(!states.isEmpty());
    // Stop (already stopped: no change), then a start of its own.
    QVERIFY(states.first().isStarting());
}

void TestKavriApplication::openedURL_goesToTheAccount()
{
    {
        // A hosted sign-in configured through the user settings, served by nobody.
        AppSettings settings;
        settings.setValue(QStringLiteral("KAVRI_SUPABASE_ANON_KEY"), QStringLiteral("test-anon-key"));
        settings.setValue(QStringLiteral("KAVRI_SUPABASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        settings.setValue(QStringLiteral("KAVRI_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api/v1"));
    }
    KavriApplication app;
    KavriAccountStore* account = app.stores().account;
    QVERIFY(account->hasAuthClient());
    QTRY_VERIFY(account->authState() != KavriAccountStore::AuthState::loading);
    // Another scheme: the account ignores it.
    app.handleOpenedURL(QUrl(QStringLiteral("https://example.com/?code=abc")));
    QCOMPARE(account->lastError(), std::nullopt);
    // The callback scheme: the account tries to complete a sign-in (nothing listens, so it fails).
    app.handleOpenedURL(QUrl(QStringLiteral("kavri://auth-callback?code=abc")));
    QTRY_VERIFY_WITH_TIMEOUT(account->lastError().has_value(), 10000);
}

QTEST_MAIN(TestKavriApplication)
#include "tst_kavriapplication.moc"
