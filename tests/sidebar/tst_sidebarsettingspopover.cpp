/*
 * Checks the account popover in the sidebar. Its rows are built from an account's auth state,
 * whether it has an auth client, and its email. The popover closes through a shared `ViewFlag`.
 * `FakeAccount` lets each test set the state, emit `changed`, and hold a sign-out completion to
 * call whenever it chooses. The popover's rows are reduced to `title|symbol|button/passive`
 * strings for comparison. The tests cover the row set per state, live rebuilding, keyboard focus,
 * passive rows, and the order of closing versus acting. Two tests at the end drive a real
 * `KavriAccountStore`: one without an auth client, one against a fake HTTP auth service.
 */
#include "components/OverlayMenuHeader.h"
#include "components/OverlayMenuRow.h"
#include "components/ViewFlag.h"
#include "sidebar/SidebarAccount.h"
#include "sidebar/SidebarSettingsPopover.h"

#include "engine/AppStores.h"
#include "stores/FileAuthStorage.h"
#include "stores/SupabaseAuthClient.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An account whose state the test sets and whose sign-in and sign-out it watches and completes.
class FakeAccount final : public SidebarAccount
{
public:
    AuthState state = AuthState::signedOut;
    std::optional<QString> email;
    // Returned from `hasAuthClient`; `false` makes a signed-out account show the passive "Sign-in
    // unavailable" row.
    bool client = true;
    // Runs inside `signIn`, so a test can look at the popover's flag at the moment sign-in starts.
    std::function<void()> onSignIn;
    int signInCalls = 0;
    // `signOut` only stores its completion; nothing happens until the test calls it, which models
    // a sign-out still in flight.
    std::function<void()> pendingSignOut;

    // Emits `changed` after updating, which is what makes an open popover rebuild its rows.
    void set(AuthState s, std::optional<QString> e = std::nullopt)
    {
        state = s;
        email = std::move(e);
        Q_EMIT changed();
    }

    AuthState authState() const override { return state; }
    std::optional<QString> userEmail() const override { return email; }
    bool hasAuthClient() const override { return client; }
    void signIn() override
    {
        ++signInCalls;
        if (onSignIn)
            onSignIn();
    }
    void signOut(std::function<void()> done) override { pendingSignOut = std::move(done); }
};

struct RowLook
{
    QString title;
    QString symbol;
    bool interactive;
};

// Takes a snapshot of each row's title, symbol and interactivity, in the popover's row order.
QList<RowLook> looks(const SidebarSettingsPopover& popover)
{
    QList<RowLook> all;
    for (OverlayMenuRow* row : popover.rows())
        all << RowLook{row->title(), row->systemImage(), row->isInteractive()};
    return all;
}

// One row reads `title|symbol|button` or `title|symbol|passive`, and rows are joined by `; `,
// matching the expected strings in the table.
QString describe(const QList<RowLook>& rows)
{
    QStringList parts;
    for (const RowLook& r : rows)
        parts << QStringLiteral("%1|%2|%3").arg(r.title, r.symbol, r.interactive ? "button" : "passive");
    return parts.join(QStringLiteral("; "));
}

} // namespace

// Needed for `AuthState` to be used as a `QTest` data column and fetched with `QFETCH`.
Q_DECLARE_METATYPE(SidebarAccount::AuthState)

// The account popover, driven by a fake account.
class TestSidebarSettingsPopover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsPerState_data();
    void rowsPerState();
    void followsTheAccountWhileOpen();
    void keyboard_startsOnTheFirstRowThatActsAndStaysInside();
    void passiveRows_ignoreClicks_data();
    void passiveRows_ignoreClicks();
    void signIn_closesBeforeLaunching();
    void signOut_closesOnlyWhenItReturns();
    void signOut_returningAfterThePopoverIsGone_writesTheFlagOnly();
    void settings_closesThenShowsSettings();
    void storeAccount_withoutClient_signOutReturnsAtOnce();
    void storeAccount_signOutClosesWhenTheServiceAnswers();
};

void TestSidebarSettingsPopover::rowsPerState_data()
{
    using S = SidebarAccount::AuthState;
    QTest::addColumn<S>("state");
    QTest::addColumn<bool>("client");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    // The Settings row acts in every state and always comes last.
    const QString settings = QStringLiteral("Settings|gearshape|button");
    // While loading, only Settings is shown; no account row at all.
    QTest::newRow("loading") << S::loading << true << QString() << settings;
    QTest::newRow("signed out") << S::signedOut << true << QString()
                                << "Sign in with Google|person.crop.circle|button; " + settings;
    QTest::newRow("signed out, no sign-in") << S::signedOut << false << QString()
                                            << "Sign-in unavailable|person.crop.circle|passive; " + settings;
    QTest::newRow("signing in") << S::signingIn << true << QString()
                                << "Signing in...|person.crop.circle|passive; " + settings;
    QTest::newRow("signed in") << S::signedIn << true << QStringLiteral("ada@example.com")
                               << "ada@example.com|person.crop.circle|passive; "
                                  "Sign out|rectangle.portrait.and.arrow.right|button; " +
                                      settings;
    // Signed in without an email, the account line falls back to "Kavri account".
    QTest::newRow("signed in, no address") << S::signedIn << true << QString()
                                           << "Kavri account|person.crop.circle|passive; "
                                              "Sign out|rectangle.portrait.and.arrow.right|button; " +
                                                  settings;
}

void TestSidebarSettingsPopover::rowsPerState()
{
    QFETCH(SidebarAccount::AuthState, state);
    QFETCH(bool, client);
    QFETCH(QString, email);
    QFETCH(QString, expected);
    FakeAccount account;
    account.client = client;
    account.state = state;
    // An empty email cell means no address: the optional stays empty rather than holding an empty
    // string.
    if (!email.isEmpty())
        account.email = email;
    ViewFlag open(true);
    SidebarSettingsPopover popover(open, account);
    QCOMPARE(describe(looks(popover)), expected);
    // The popover's width hint is the fixed `popoverWidth`, whatever rows it holds.
    QCOMPARE(popover.sizeHint().width(), SidebarSettingsPopover::popoverWidth);
    auto* header = popover.findChild<OverlayMenuHeader*>();
    QCOMPARE(header->title(), QStringLiteral("Account"));
    QCOMPARE(header->detail(), std::optional<QString>(QStringLiteral("Kavri")));
    // Passive rows are muted; rows that act are not.
    for (OverlayMenuRow* row : popover.rows())
        QCOMPARE(row->isMuted(), !row->isInteractive());
}

void TestSidebarSettingsPopover::followsTheAccountWhileOpen()
{
    FakeAccount account;
    account.state = SidebarAccount::AuthState::signingIn;
    ViewFlag open(true);
    SidebarSettingsPopover popover(open, account);
    popover.show();
    // Signing in shows two rows; signed in shows three, so the height hint must grow after the
    // change below.
    const int heightSigningIn = popover.sizeHint().height();
    // The popover is already open; the emitted `changed` must rebuild its rows in place.
    account.set(SidebarAccount::AuthState::signedIn, QStringLiteral("ada@example.com"));
    QCOMPARE(popover.rows().first()->title(), QStringLiteral("ada@example.com"));
    QCOMPARE(popover.rows().size(), 3);
    QVERIFY(popover.sizeHint().height() > heightSigningIn);
}

// Opened, the keyboard is on the first row that acts (never on the account's passive line), the
// arrows move between the rows that act, and a row that goes while it has the keyboard (the account
// changed under it) leaves the keyboard on the popover's first row that acts, not on nothing.
void TestSidebarSettingsPopover::keyboard_startsOnTheFirstRowThatActsAndStaysInside()
{
    FakeAccount account;
    account.set(SidebarAccount::AuthState::signedIn, QStringLiteral("ada@example.com"));
    ViewFlag open(true);
    SidebarSettingsPopover popover(open, account);
    popover.resize(popover.sizeHint());
    popover.show();
    // Focus can only land once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&popover));
    popover.takeFocus();
    // Row 0 is the passive email line, so the first row that acts is row 1, "Sign out". Focus
    // moves asynchronously, hence the wait.
    QTRY_COMPARE(QApplication::focusWidget(), popover.rows().at(1));
    QCOMPARE(popover.rows().at(1)->title(), QStringLiteral("Sign out"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), popover.settingsRow());
    // `Home` returns to the first row that acts, skipping the passive email line at row 0.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(QApplication::focusWidget(), popover.rows().at(1));

    // Signing out removes the focused "Sign out" row; the rebuilt popover must hand focus to "Sign
    // in with Google".
    account.set(SidebarAccount::AuthState::signedOut);
    QCOMPARE(popover.rows().first()->title(), QStringLiteral("Sign in with Google"));
    QCOMPARE(QApplication::focusWidget(), popover.rows().first());
}

void TestSidebarSettingsPopover::passiveRows_ignoreClicks_data()
{
    using S = SidebarAccount::AuthState;
    QTest::addColumn<S>("state");
    QTest::addColumn<bool>("client");
    QTest::newRow("sign-in unavailable") << S::signedOut << false;
    QTest::newRow("signing in") << S::signingIn << true;
    QTest::newRow("address") << S::signedIn << true;
}

void TestSidebarSettingsPopover::passiveRows_ignoreClicks()
{
    QFETCH(SidebarAccount::AuthState, state);
    QFETCH(bool, client);
    FakeAccount account;
    account.state = state;
    account.client = client;
    ViewFlag open(true);
    bool settingsShown = false;
    SidebarSettingsPopover popover(open, account);
    connect(&popover, &SidebarSettingsPopover::settingsRequested, this, [&] { settingsShown = true; });
    popover.resize(popover.sizeHint());
    popover.show();
    OverlayMenuRow* passive = popover.rows().first();
    QVERIFY(!passive->isInteractive());
    // A real click on the row's centre, so the row's own click handling is what gets tested.
    QTest::mouseClick(passive, Qt::LeftButton, {}, passive->rect().center());
    // The popover stays open, and none of sign-in, sign-out or settings is started.
    QVERIFY(open.value());
    QCOMPARE(account.signInCalls, 0);
    QVERIFY(!account.pendingSignOut);
    QVERIFY(!settingsShown);
}

void TestSidebarSettingsPopover::signIn_closesBeforeLaunching()
{
    FakeAccount account;
    ViewFlag open(true);
    // Allocated on the heap, because the lambda below deletes it the moment the flag drops, as a
    // window would.
    auto* popover = new SidebarSettingsPopover(open, account);
    // The window destroys the popover as soon as its flag drops.
    QPointer<SidebarSettingsPopover> guard(popover);
    // The popover as context disconnects the lambda once it is deleted.
    connect(&open, &ViewFlag::valueChanged, popover, [&](bool value) {
        if (!value)
            delete popover;
    });
    std::optional<bool> openAtLaunch;
    // Records the flag's value at the moment `signIn` runs.
    account.onSignIn = [&] { openAtLaunch = open.value(); };
    popover->resize(popover->sizeHint());
    popover->show();
    OverlayMenuRow* row = popover->rows().first();
    QCOMPARE(row->title(), QStringLiteral("Sign in with Google"));
    // Emits `clicked` directly rather than clicking, because the click handler destroys the row's
    // popover.
    Q_EMIT row->clicked();
    QCOMPARE(account.signInCalls, 1);
    // `false` proves the popover closed before sign-in launched, and the call count shows it still
    // launched once.
    QCOMPARE(openAtLaunch, std::optional<bool>(false));
    QVERIFY(guard.isNull());
}

void TestSidebarSettingsPopover::signOut_closesOnlyWhenItReturns()
{
    FakeAccount account;
    account.state = SidebarAccount::AuthState::signedIn;
    ViewFlag open(true);
    SidebarSettingsPopover popover(open, account);
    popover.resize(popover.sizeHint());
    popover.show();
    OverlayMenuRow* signOut = popover.rows().at(1);
    QCOMPARE(signOut->title(), QStringLiteral("Sign out"));
    QTest::mouseClick(signOut, Qt::LeftButton, {}, signOut->rect().center());
    QVERIFY(account.pendingSignOut);
    // The popover stays open while the sign-out is pending.
    QVERIFY(open.value());
    // A failed sign-out leaves the account signed in and still closes the popover.
    account.pendingSignOut();
    QVERIFY(!open.value());
}

void TestSidebarSettingsPopover::signOut_returningAfterThePopoverIsGone_writesTheFlagOnly()
{
    FakeAccount account;
    account.state = SidebarAccount::AuthState::signedIn;
    auto open = std::make_unique<ViewFlag>(true);
    // Both the flag and the popover are owned through pointers, so the test can destroy each one
    // at a chosen moment.
    auto popover = std::make_unique<SidebarSettingsPopover>(*open, account);
    Q_EMIT popover->rows().at(1)->clicked();
    QVERIFY(account.pendingSignOut);

    // Closed another way meanwhile and destroyed, then opened again: the returning sign-out closes it.
    open->setValue(false);
    popover.reset();
    open->setValue(true);
    account.set(SidebarAccount::AuthState::signedOut);
    // The late completion still writes `false` to the flag, closing the popover that was opened
    // again.
    account.pendingSignOut();
    QVERIFY(!open->value());

    // With the window gone as well, the return touches nothing.
    auto popover2 = std::make_unique<SidebarSettingsPopover>(*open, account);
    account.set(SidebarAccount::AuthState::signedIn);
    Q_EMIT popover2->rows().at(1)->clicked();
    popover2.reset();
    open.reset();
    // Runs after both the popover and its flag are destroyed; the test requires only that the call
    // returns.
    account.pendingSignOut();
}

void TestSidebarSettingsPopover::settings_closesThenShowsSettings()
{
    FakeAccount account;
    ViewFlag open(true);
    std::optional<bool> openWhenShown;
    SidebarSettingsPopover popover(open, account);
    connect(&popover, &SidebarSettingsPopover::settingsRequested, this,
            [&] { openWhenShown = open.value(); });
    popover.resize(popover.sizeHint());
    popover.show();
    QTest::mouseClick(popover.settingsRow(), Qt::LeftButton, {}, popover.settingsRow()->rect().center());
    QCOMPARE(openWhenShown, std::optional<bool>(false));
}

void TestSidebarSettingsPopover::storeAccount_withoutClient_signOutReturnsAtOnce()
{
    // A default `AppConfig` gives the store no auth client, as checked below.
    AppConfig config;
    KavriAccountStore::Options options;
    options.authStorageFolder = QDir::temp().filePath(QStringLiteral("kavri-popover-test-auth"));
    // Token refresh is off, so the store starts no timed work during the test.
    options.autoRefreshToken = false;
    KavriAccountStore store(config, options);
    QVERIFY(!store.hasAuthClient());
    std::unique_ptr<SidebarAccount> account = SidebarAccount::forStore(store);
    bool done = false;
    account->signOut([&] { done = true; });
    // Without a client, the completion has already run when `signOut` returns; no waiting is
    // needed.
    QVERIFY(done);
}

void TestSidebarSettingsPopover::storeAccount_signOutClosesWhenTheServiceAnswers()
{
    // A signed-in account over a fake auth service whose logout fails twice with the same message,
    // then succeeds: each sign-out closes the popover when its answer is in, never before.
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QString logout = QStringLiteral("/auth/v1/logout");
    // The fallback answers `204` only once the queued answers are used up.
    server.setFallback("POST", logout, FakeHttpServer::Response{204, {}, {}, {}, false});
    server.setFallback("GET", QStringLiteral("/api/v1/billing/balance"),
                       FakeHttpServer::Response::json(
                           200, R"({"currency":"usd","balance_usd_micros":1000000,"balance_usd":1})"));
    // Two queued `500`s are served first, in order, to the first two logout requests.
    server.enqueue("POST", logout, FakeHttpServer::Response::json(500, R"({"msg":"Logout failed"})"));
    server.enqueue("POST", logout, FakeHttpServer::Response::json(500, R"({"msg":"Logout failed"})"));

    QTemporaryDir dir;
    // `expires_at` is in seconds, one hour from now, so the stored session is current when loaded.
    const double expiresAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 + 3600;
    const QByteArray session =
        QJsonDocument(QJsonObject{{QStringLiteral("access_token"), QStringLiteral("a")},
                                  {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                  {QStringLiteral("expires_in"), 3600},
                                  {QStringLiteral("expires_at"), expiresAt},
                                  {QStringLiteral("refresh_token"), QStringLiteral("r")},
                                  {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"),
                                                                        QStringLiteral("ada@example.com")}}}})
            .toJson(QJsonDocument::Compact);
    // Written before the store is constructed, so the store starts from this signed-in session.
    QVERIFY(FileAuthStorage(dir.path()).store(SupabaseAuthClient::kSessionKey, session));
    AppConfig config;
    config.kavriAPIBaseURL = server.url(QStringLiteral("/api/v1"));
    config.supabaseURL = server.url();
    config.supabaseAnonKey = QStringLiteral("anon-key");
    config.authRedirectURL = QUrl(QStringLiteral("kavri://auth-callback"));
    KavriAccountStore::Options options;
    options.authStorageFolder = dir.path();
    options.autoRefreshToken = false;
    KavriAccountStore store(config, options);
    // Loading the stored session completes asynchronously.
    QTRY_COMPARE(store.authState(), KavriAccountStore::AuthState::signedIn);
    AppStores stores;
    // From here on the popover takes the whole `AppStores`, not a `SidebarAccount`.
    stores.account = &store;

    ViewFlag open(true);
    // Attempts 0 and 1 get the `500`s and stay signed in; attempt 2 gets the fallback `204` and
    // signs out.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each round's sign-out closed the flag, so it is raised again before a new popover is
        // built.
        open.setValue(true);
        SidebarSettingsPopover popover(open, stores);
        QCOMPARE(popover.rows().at(1)->title(), QStringLiteral("Sign out"));
        Q_EMIT popover.rows().at(1)->clicked();
        // Right after the click the request is still out, so the popover must still be open.
        QVERIFY(open.value());
        // Closing waits for the service's answer, whether it is a success or a failure.
        QTRY_VERIFY(!open.value());
        QCOMPARE(store.authState(), attempt < 2 ? KavriAccountStore::AuthState::signedIn
                                                : KavriAccountStore::AuthState::signedOut);
    }
}

QTEST_MAIN(TestSidebarSettingsPopover)
#include "tst_sidebarsettingspopover.moc"
