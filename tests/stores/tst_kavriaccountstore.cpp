#include "platform/ManualTimers.h"
#include "stores/FileAuthStorage.h"
#include "stores/KavriAccountStore.h"
#include "support/FakeHttpServer.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

using Response = FakeHttpServer::Response;
using State = KavriAccountStore::AuthState;

// The store is expected to call the balance path under kavriAPIBaseURL, and the token and logout
// paths under supabaseURL, both on the fake server.
const QString kBalancePath = QStringLiteral("/api/v1/billing/balance");
const QString kTokenPath = QStringLiteral("/auth/v1/token");
const QString kLogoutPath = QStringLiteral("/auth/v1/logout");

// Wall-clock seconds with a fraction, used to fill expires_at.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Builds a compact session JSON in the shape the token endpoint returns and the storage holds.
// expires_at is now plus expiresIn, so a negative value gives an expired session; for example, -10
// puts expiry ten seconds in the past.
QByteArray sessionBody(const QString& access, const QString& refresh, double expiresIn,
                       const QString& email = QStringLiteral("user@example.test"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("access_token"), access},
                                     {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                     {QStringLiteral("expires_in"), expiresIn},
                                     {QStringLiteral("expires_at"), now() + expiresIn},
                                     {QStringLiteral("refresh_token"), refresh},
                                     {QStringLiteral("user"), QJsonObject{{QStringLiteral("email"), email}}}})
        .toJson(QJsonDocument::Compact);
}

// Example: 12.5 gives micros 12500000 and balance_usd 12.5, matching the KavriBalance compared in
// the restore test. The qint64 cast truncates any fraction of a micro.
QByteArray balanceBody(double usd)
{
    return QStringLiteral(R"({"currency":"usd","balance_usd_micros":%1,"balance_usd":%2})")
        .arg(qint64(usd * 1e6))
        .arg(usd)
        .toUtf8();
}

// The hosted services on 127.0.0.1: the token endpoint issues "access-N"/"refresh-N" (rotating) with
// a configurable lifetime, logout answers 204, the balance answers from a queue, else 12.5 USD.
struct Harness
{
    QTemporaryDir dir;
    FakeHttpServer server;
    // The URLs handed to openURL, in call order; sign-in tests read the authorize URL from here.
    QList<QUrl> opened;
    // The number of sessions issued so far. The Nth success returns access-N and refresh-N, so
    // tests predict the next token as issued + 1.
    int issued = 0;
    // The expires_in of the next issued session. Tests change it between start-up and later calls.
    double lifetime = 3600;
    // Any value other than 200 makes the token endpoint answer with that status and an
    // invalid_grant body. The store is expected to show that body's description as "Invalid
    // Refresh Token".
    int tokenStatus = 200;

    Harness()
    {
        // Nothing in a test can work without the server, so the run stops here.
        if (!server.listen())
            qFatal("fake server did not start");
        server.setHandler("POST", kTokenPath, [this](const FakeHttpServer::Request&) {
            if (tokenStatus != 200)
                return Response::json(
                    tokenStatus, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
            ++issued;
            // The handler reads issued and lifetime when each request arrives, so changes a test
            // makes after start-up affect later tokens.
            return Response::json(200, sessionBody(QStringLiteral("access-%1").arg(issued),
                                                   QStringLiteral("refresh-%1").arg(issued), lifetime));
        });
        // Fallbacks answer whenever no response is queued for that method and path. Tests replace
        // them or enqueue one-off answers ahead of them.
        server.setFallback("POST", kLogoutPath, Response{204, {}, {}, {}, false});
        server.setFallback("GET", kBalancePath, Response::json(200, balanceBody(12.5)));
    }

    // Session files live under Kavri/auth in the temporary folder. The no-session test checks that
    // this folder is never created.
    QString authFolder() const { return dir.filePath(QStringLiteral("Kavri/auth")); }
    FileAuthStorage storage() const { return FileAuthStorage(authFolder()); }

    // The anon key is a parameter so that a test can pass a blank one to get an unconfigured
    // store.
    AppConfig config(const QString& anonKey = QStringLiteral("anon-key")) const
    {
        AppConfig config;
        config.environment = AppConfig::Environment::local;
        config.kavriAPIBaseURL = server.url(QStringLiteral("/api/v1"));
        config.supabaseURL = server.url();
        config.supabaseAnonKey = anonKey;
        config.authRedirectURL = QUrl(QStringLiteral("kavri://auth-callback"));
        config.accountURL = server.url(QStringLiteral("/account"));
        return config;
    }

    void storeSession(const QString& access, const QString& refresh, double expiresIn)
    {
        // Writes under the client's session key before any store exists, so the next store
        // restores it at start.
        QVERIFY(storage().store(SupabaseAuthClient::kSessionKey, sessionBody(access, refresh, expiresIn)));
    }

    std::unique_ptr<KavriAccountStore> makeStore(const AppConfig& config, bool autoRefresh = false)
    {
        KavriAccountStore::Options options;
        options.authStorageFolder = authFolder();
        options.openURL = [this](const QUrl& url) { opened.append(url); };
        options.autoRefreshToken = autoRefresh;
        // Timed refresh is off unless asked for, so only the tests that drive timers see scheduled
        // refreshes.
        return std::make_unique<KavriAccountStore>(config, options);
    }
    std::unique_ptr<KavriAccountStore> makeStore() { return makeStore(config()); }

    int tokenRequests(const QString& grant) const
    {
        int count = 0;
        for (const auto& request : server.requests("POST", kTokenPath))
            count += request.query.queryItemValue(QStringLiteral("grant_type")) == grant;
        return count;
    }
};

// Waits until the store is no longer loading and no balance refresh runs.
bool settle(KavriAccountStore& store)
{
    // Polls for up to ten seconds. A timeout returns false, which the callers turn into a failure
    // through QVERIFY.
    return QTest::qWaitFor(
        [&] { return store.authState() != State::loading && !store.isRefreshingBalance(); }, 10000);
}

} // namespace

class TestKavriAccountStore : public QObject
{
    Q_OBJECT

private slots:
    // A key made only of whitespace counts as not configured. No client is created, the state goes
    // from loading to signedOut, and no request is sent and no URL opened.
    void notConfigured_staysSignedOutAndCreatesNoClient()
    {
        Harness h;
        auto store = h.makeStore(h.config(QStringLiteral(" \n ")));
        QCOMPARE(store->authState(), State::loading);
        QVERIFY(!store->hasAuthClient());
        QTRY_COMPARE(store->authState(), State::signedOut);

        // signIn reports the missing configuration right away, without leaving signedOut.
        store->signIn();
        QCOMPARE(store->lastError(), QStringLiteral("Supabase is not configured for this build."));
        QCOMPARE(store->authState(), State::signedOut);
        store->setLastError(std::nullopt);
        // Once the error is cleared, signOut and a callback leave it empty: with no client they do
        // nothing.
        store->signOut();
        store->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=x")));
        QVERIFY(!store->lastError());

        std::optional<KavriAccountStore::AccessTokenResult> token;
        // The result comes through the callback, with this as context, so QTRY waits for it.
        store->validAccessToken(false, 300, this, [&](const auto& result) { token = result; });
        QTRY_VERIFY(token.has_value());
        QVERIFY(!token->ok());
        QCOMPARE(token->accountError, KavriAccountError{KavriAccountError::Case::notConfigured});

        // refreshBalance shows the same not-configured error, and the refreshing flag drops again.
        store->refreshBalance();
        QTRY_VERIFY(!store->isRefreshingBalance());
        QCOMPARE(store->lastError(), QStringLiteral("Supabase is not configured for this build."));
        QVERIFY(!store->isHostedReady());
        QVERIFY(h.opened.isEmpty());
        QCOMPARE(h.server.requests().size(), 0);
    }

    void restore_withoutStoredSession_signsOut()
    {
        Harness h;
        auto store = h.makeStore();
        // The spy is attached after construction yet counts exactly one change, so the move to
        // signedOut happens after the constructor returns.
        QSignalSpy states(store.get(), &KavriAccountStore::authStateChanged);
        QTRY_COMPARE(store->authState(), State::signedOut);
        QCOMPARE(states.count(), 1);
        QVERIFY(!store->lastError());
        QCOMPARE(h.server.requests().size(), 0);
        // Restoring without a session writes nothing, not even the auth folder.
        QVERIFY(!QFileInfo::exists(h.authFolder()));
    }

    void restore_withStoredSession_signsInAndFetchesBalance()
    {
        Harness h;
        // A session with an hour left is used as it is. No refresh request is made, and the first
        // balance request carries its access token.
        h.storeSession(QStringLiteral("stored-access"), QStringLiteral("stored-refresh"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        QCOMPARE(store->authState(), State::signedIn);
        QCOMPARE(store->accessToken(), QStringLiteral("stored-access"));
        QCOMPARE(store->userEmail(), QStringLiteral("user@example.test"));
        QVERIFY(store->isHostedReady());
        QCOMPARE(store->balance(), (KavriBalance{QStringLiteral("usd"), 12500000, 12.5}));
        const auto balanceRequests = h.server.requests("GET", kBalancePath);
        QCOMPARE(balanceRequests.size(), 1);
        QCOMPARE(balanceRequests.first().header("authorization"), QByteArray("Bearer stored-access"));
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")), 0);
    }

    void restore_ofUnreadableSession_signsOutSilently()
    {
        Harness h;
        // A session file that is not JSON ends in signedOut with no error shown.
        QVERIFY(h.storage().store(SupabaseAuthClient::kSessionKey, "not json"));
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        QVERIFY(!store->lastError());
    }

    void signIn_completesThroughCallback()
    {
        Harness h;
        TestSupport::captureLog();
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        // The old error is set only to check that signIn clears it.
        store->setLastError(QStringLiteral("old"));

        store->signIn();
        // signIn enters signingIn at once and hands exactly one authorize URL to openURL.
        QCOMPARE(store->authState(), State::signingIn);
        QVERIFY(!store->lastError());
        QCOMPARE(h.opened.size(), 1);
        const QUrl authorize = h.opened.first();
        QCOMPARE(authorize.path(), QStringLiteral("/auth/v1/authorize"));
        QCOMPARE(authorize.port(), int(h.server.port()));
        const QUrlQuery query(authorize);
        QCOMPARE(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("google"));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
                 QStringLiteral("kavri://auth-callback"));
        // PKCE with the s256 method: the challenge must be present and is checked against the
        // verifier sent later.
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
        const QByteArray challenge = query.queryItemValue(QStringLiteral("code_challenge")).toLatin1();
        QVERIFY(!challenge.isEmpty());
        // The verifier waits in the private storage while the browser is open.
        QCOMPARE(TestSupport::fileMode(h.storage().filePath(SupabaseAuthClient::kCodeVerifierKey)), 0600);

        const QUrl callback(QStringLiteral("kavri://auth-callback?code=one-time-code"));
        // The callback's code starts the exchange; the state reaches signedIn only when the token
        // answer arrives.
        store->handleOpenURL(callback);
        QTRY_COMPARE(store->authState(), State::signedIn);
        QVERIFY(settle(*store));
        QCOMPARE(store->accessToken(), QStringLiteral("access-1"));
        QVERIFY(store->balance().has_value());
        QVERIFY(!store->lastError());

        const auto exchanges = h.server.requests("POST", kTokenPath);
        QCOMPARE(exchanges.size(), 1);
        QCOMPARE(exchanges.first().query.queryItemValue(QStringLiteral("grant_type")),
                 QStringLiteral("pkce"));
        QCOMPARE(exchanges.first().header("apikey"), QByteArray("anon-key"));
        const QJsonObject body = QJsonDocument::fromJson(exchanges.first().body).object();
        QCOMPARE(body.value(QStringLiteral("auth_code")).toString(), QStringLiteral("one-time-code"));
        const QByteArray verifier = body.value(QStringLiteral("code_verifier")).toString().toLatin1();
        // The challenge must equal the unpadded base64url SHA-256 of the verifier sent in the
        // exchange. This shows that the exchange used the verifier saved at signIn.
        QCOMPARE(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                 challenge);

        // The session is kept privately; the verifier is gone.
        QCOMPARE(TestSupport::fileMode(h.authFolder()), 0700);
        QCOMPARE(TestSupport::fileMode(h.storage().filePath(SupabaseAuthClient::kSessionKey)), 0600);
        QVERIFY(!h.storage().retrieve(SupabaseAuthClient::kCodeVerifierKey));

        // The same callback once more is not exchanged a second time and shows no error.
        store->handleOpenURL(callback);
        // The token endpoint still shows a single request, so the repeated code was not sent.
        QCOMPARE(h.server.count("POST", kTokenPath), 1);
        QVERIFY(!store->lastError());

        // No captured log line may contain the one-time code, the access token or the verifier.
        const QStringList lines = TestSupport::capturedLog();
        TestSupport::releaseLog();
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(QLatin1String("one-time-code")) &&
                         !line.contains(QLatin1String("access-1")) &&
                         !line.contains(QString::fromLatin1(verifier)),
                     qPrintable(line));
        }

        // A new run restores what was kept.
        store.reset();
        // A new store over the same folder restores the session that the exchange saved to disk.
        auto again = h.makeStore();
        QVERIFY(settle(*again));
        QCOMPARE(again->authState(), State::signedIn);
        QCOMPARE(again->accessToken(), QStringLiteral("access-1"));
    }

    void signIn_callbackCarryingError_failsWithItsDescription()
    {
        Harness h;
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        store->signIn();
        // The error description is percent-decoded into lastError, and the token endpoint is never
        // called.
        store->handleOpenURL(QUrl(QStringLiteral(
            "kavri://auth-callback?error=access_denied&error_description=Denied%20by%20user")));
        QTRY_COMPARE(store->lastError(), QStringLiteral("Denied by user"));
        QCOMPARE(store->authState(), State::signedOut);
        QCOMPARE(h.server.count("POST", kTokenPath), 0);
    }

    void signIn_exchangeRefused_showsServiceError()
    {
        Harness h;
        // The exchange answers 400, and the service's description becomes the error shown, with
        // the state back at signedOut.
        h.tokenStatus = 400;
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        store->signIn();
        store->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=stale")));
        QTRY_COMPARE(store->lastError(), QStringLiteral("Invalid Refresh Token"));
        QCOMPARE(store->authState(), State::signedOut);
    }

    void cancel_endsWithoutError_data()
    {
        QTest::addColumn<bool>("tokenHeld");
        QTest::addColumn<State>("after");
        // Cancelling returns to the state before signIn: signedOut without a session, signedIn
        // when a token is held.
        QTest::newRow("signed out") << false << State::signedOut;
        QTest::newRow("token held") << true << State::signedIn;
    }
    void cancel_endsWithoutError()
    {
        QFETCH(bool, tokenHeld);
        QFETCH(State, after);
        Harness h;
        if (tokenHeld)
            h.storeSession(QStringLiteral("held"), QStringLiteral("r"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        store->signIn();
        QCOMPARE(store->authState(), State::signingIn);
        QVERIFY(store->isSignInWaiting());
        store->cancelSignIn();
        QCOMPARE(store->authState(), after);
        QVERIFY(!store->lastError());
        QVERIFY(!store->isSignInWaiting());
        // The cancelled sign-in's verifier no longer answers a callback.
        store->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=late")));
        QTRY_COMPARE(store->lastError(), QStringLiteral("No sign-in is waiting for this callback."));
        QCOMPARE(h.tokenRequests(QStringLiteral("pkce")), 0);
    }

    void secondSignIn_cancelsTheFirst()
    {
        Harness h;
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        store->signIn();
        // The second signIn opens a second authorize URL. The exchange's verifier must hash to the
        // challenge in that last URL, so the first attempt's verifier was replaced.
        store->signIn();
        QCOMPARE(h.opened.size(), 2);
        QCOMPARE(store->authState(), State::signingIn);
        store->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=c")));
        QTRY_COMPARE(store->authState(), State::signedIn);
        QVERIFY(settle(*store));
        const QByteArray verifier =
            QJsonDocument::fromJson(h.server.requests("POST", kTokenPath).first().body)
                .object()
                .value(QStringLiteral("code_verifier"))
                .toString()
                .toLatin1();
        const QByteArray challenge =
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        QCOMPARE(QUrlQuery(h.opened.last()).queryItemValue(QStringLiteral("code_challenge")).toLatin1(),
                 challenge);
    }

    void openedURL_ofOtherSchemeOrNoWaitingSignIn()
    {
        Harness h;
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        // A callback with another scheme is ignored without an error.
        store->handleOpenURL(QUrl(QStringLiteral("https://auth-callback?code=x")));
        QVERIFY(!store->lastError());
        // A kavri callback with no sign-in waiting sets an error and sends no request.
        store->handleOpenURL(QUrl(QStringLiteral("kavri://auth-callback?code=forged")));
        QTRY_COMPARE(store->lastError(), QStringLiteral("No sign-in is waiting for this callback."));
        QCOMPARE(store->authState(), State::signedOut);
        QCOMPARE(h.server.requests().size(), 0);
    }

    void signIn_withSchemelessRedirect_isRefused()
    {
        Harness h;
        AppConfig config = h.config();
        // A redirect URL without a scheme is refused before any URL is opened.
        config.authRedirectURL = QUrl(QStringLiteral("auth-callback"));
        auto store = h.makeStore(config);
        QTRY_COMPARE(store->authState(), State::signedOut);
        store->signIn();
        QCOMPARE(store->lastError(), QStringLiteral("Kavri auth redirect URL is invalid."));
        QCOMPARE(store->authState(), State::signedOut);
        QVERIFY(h.opened.isEmpty());
    }

    void validAccessToken_refreshesByRemainingValidity_data()
    {
        QTest::addColumn<double>("lifetime");
        QTest::addColumn<double>("minValidity");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("refreshes");
        // Refresh happens when the remaining lifetime is below minValidity, or when forced.
        // Example: -10 s left against a minimum of -5 refreshes, while 200 s left against -5 does
        // not.
        QTest::newRow("200 s left, want 300") << 200.0 << 300.0 << false << true;
        QTest::newRow("400 s left, want 300") << 400.0 << 300.0 << false << false;
        QTest::newRow("200 s left, want -5") << 200.0 << -5.0 << false << false;
        QTest::newRow("expired, want -5") << -10.0 << -5.0 << false << true;
        QTest::newRow("forced") << 3600.0 << 300.0 << true << true;
    }
    void validAccessToken_refreshesByRemainingValidity()
    {
        QFETCH(double, lifetime);
        QFETCH(double, minValidity);
        QFETCH(bool, force);
        QFETCH(bool, refreshes);
        Harness h;
        h.lifetime = lifetime; // sessions refreshed during start-up keep the same remaining time
        h.storeSession(QStringLiteral("stored"), QStringLiteral("refresh-0"), lifetime);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        // From here on a refresh brings a long-lived session, so the balance refresh that follows it
        // needs no refresh of its own.
        h.lifetime = 3600;
        const int before = h.tokenRequests(QStringLiteral("refresh_token"));
        const int issuedBefore = h.issued;
        const QString tokenBefore = store->accessToken().value_or(QString());

        std::optional<KavriAccountStore::AccessTokenResult> result;
        // The first argument is force, and the second is the minimum remaining validity in
        // seconds.
        store->validAccessToken(force, minValidity, this, [&](const auto& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->errorDescription()));
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")) - before, refreshes ? 1 : 0);
        if (refreshes) {
            // The issued counter predicts the new token: access-(issuedBefore + 1).
            QCOMPARE(*result->token, QStringLiteral("access-%1").arg(issuedBefore + 1));
            // Refresh tokens rotate: the request carried the newest one we were given.
            const auto last = h.server.requests("POST", kTokenPath).last();
            QCOMPARE(
                QJsonDocument::fromJson(last.body).object().value(QStringLiteral("refresh_token")).toString(),
                QStringLiteral("refresh-%1").arg(issuedBefore));
        } else {
            QCOMPARE(*result->token, tokenBefore);
        }
        // Either way, the token returned is the one the store now holds.
        QCOMPARE(store->accessToken(), *result->token);
        QCOMPARE(store->authState(), State::signedIn);
    }

    void validAccessToken_refreshFailure_changesNothing()
    {
        Harness h;
        h.storeSession(QStringLiteral("stored"), QStringLiteral("r"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        // From here on every token request fails; the start-up balance fetch has already settled.
        h.tokenStatus = 400;
        QSignalSpy tokenSpy(store.get(), &KavriAccountStore::accessTokenChanged);
        std::optional<KavriAccountStore::AccessTokenResult> result;
        store->validAccessToken(true, 300, this, [&](const auto& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->ok());
        QCOMPARE(result->errorDescription(), QStringLiteral("Invalid Refresh Token"));
        // A failed refresh emits no accessTokenChanged and leaves the store signed in.
        QCOMPARE(tokenSpy.count(), 0);
        QCOMPARE(store->authState(), State::signedIn);
    }

    void balance401_thenRefresh_then200()
    {
        Harness h;
        h.storeSession(QStringLiteral("old-access"), QStringLiteral("r"), 3600);
        // Queued answers go out in order: first a 401, then 3.25 USD. After that the 12.5 fallback
        // would apply.
        h.server.enqueue("GET", kBalancePath, Response::json(401, R"({"message":"expired"})"));
        h.server.enqueue("GET", kBalancePath, Response::json(200, balanceBody(3.25)));
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        QCOMPARE(store->authState(), State::signedIn);
        QCOMPARE(store->balance()->balanceUSD, 3.25);
        QVERIFY(!store->lastError());
        // The 401 causes exactly one refresh. The stored session was not issued by the server, so
        // the new token is access-1, and the retry carries it.
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")), 1);
        const auto requests = h.server.requests("GET", kBalancePath);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).header("authorization"), QByteArray("Bearer access-1"));
    }

    void balance401_twice_signsOut()
    {
        Harness h;
        h.storeSession(QStringLiteral("old-access"), QStringLiteral("r"), 3600);
        // Every balance request now answers 401, so the retry after the refresh fails too.
        h.server.setFallback("GET", kBalancePath, Response::json(401, R"({"message":"expired"})"));
        auto store = h.makeStore();
        QTRY_COMPARE(store->lastError(), QStringLiteral("Your Kavri session expired. Sign in again."));
        QCOMPARE(store->authState(), State::signedOut);
        QVERIFY(!store->accessToken());
        QVERIFY(!store->userEmail());
        QVERIFY(!store->balance());
        QVERIFY(!store->isHostedReady());
        // Exactly two balance requests: the first, and the one retry after a refresh. A logout
        // with scope=global follows, and the stored session is removed.
        QCOMPARE(h.server.count("GET", kBalancePath), 2);
        const auto logouts = h.server.requests("POST", kLogoutPath);
        QCOMPARE(logouts.size(), 1);
        QCOMPARE(logouts.first().query.queryItemValue(QStringLiteral("scope")), QStringLiteral("global"));
        QVERIFY(!h.storage().retrieve(SupabaseAuthClient::kSessionKey));
    }

    void balance401_twice_withFailedLogout_forgetsLocalSession()
    {
        // The backend refused even a fresh token: the local session must not come back on its own
        // (through the client's timed refresh) or at the next start, whatever the logout answered.
        Harness h;
        h.storeSession(QStringLiteral("old-access"), QStringLiteral("r"), 3600);
        h.server.setFallback("GET", kBalancePath, Response::json(401, R"({"message":"expired"})"));
        // Logout fails here, yet the session file must still be gone and a new store must start
        // signed out.
        h.server.setFallback("POST", kLogoutPath, Response::json(500, R"({"msg":"Logout failed"})"));
        auto store = h.makeStore();
        QTRY_COMPARE(store->lastError(), QStringLiteral("Your Kavri session expired. Sign in again."));
        QCOMPARE(store->authState(), State::signedOut);
        QCOMPARE(h.server.count("POST", kLogoutPath), 1);
        QVERIFY(!h.storage().retrieve(SupabaseAuthClient::kSessionKey));

        store.reset();
        auto again = h.makeStore();
        QTRY_COMPARE(again->authState(), State::signedOut);
        QVERIFY(!again->accessToken());
    }

    void balanceFailure_keepsPreviousBalance()
    {
        Harness h;
        h.storeSession(QStringLiteral("a"), QStringLiteral("r"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        const auto before = store->balance();
        QVERIFY(before.has_value());
        // One queued 500 answer applies to the next fetch only; its message becomes the error
        // shown.
        h.server.enqueue("GET", kBalancePath, Response::json(500, R"({"message":"Backend down"})"));
        store->refreshBalance();
        QVERIFY(settle(*store));
        QCOMPARE(store->lastError(), QStringLiteral("Backend down"));
        // The failed fetch keeps the balance from before and does not sign out.
        QCOMPARE(store->balance(), before);
        QCOMPARE(store->authState(), State::signedIn);
    }

    void refreshBalance_isSingleFlight()
    {
        Harness h;
        h.storeSession(QStringLiteral("a"), QStringLiteral("r"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));
        // Clearing the server's log makes the count below cover only the two calls that follow.
        h.server.clearRequests();
        QSignalSpy refreshing(store.get(), &KavriAccountStore::isRefreshingBalanceChanged);
        store->refreshBalance();
        // The second call while one fetch runs adds no request. The refreshing flag changes twice,
        // on then off.
        store->refreshBalance();
        QVERIFY(settle(*store));
        QCOMPARE(h.server.count("GET", kBalancePath), 1);
        QCOMPARE(refreshing.count(), 2);
    }

    void signOut_successAndFailure()
    {
        Harness h;
        h.storeSession(QStringLiteral("a"), QStringLiteral("r"), 3600);
        auto store = h.makeStore();
        QVERIFY(settle(*store));

        // A failed logout keeps both the signed-in state and the session file, and shows the
        // service's message.
        h.server.enqueue("POST", kLogoutPath, Response::json(500, R"({"msg":"Logout failed"})"));
        store->signOut();
        QTRY_COMPARE(store->lastError(), QStringLiteral("Logout failed"));
        QCOMPARE(store->authState(), State::signedIn);
        QVERIFY(h.storage().retrieve(SupabaseAuthClient::kSessionKey).has_value());

        // The next logout hits the 204 fallback. It clears the error, the balance and the stored
        // session, and its bearer header carries the current token "a".
        store->signOut();
        QTRY_COMPARE(store->authState(), State::signedOut);
        QVERIFY(!store->lastError());
        QVERIFY(!store->balance());
        const auto logout = h.server.requests("POST", kLogoutPath).last();
        QCOMPARE(logout.header("authorization"), QByteArray("Bearer a"));
        QVERIFY(!h.storage().retrieve(SupabaseAuthClient::kSessionKey));
    }

    void autoRefresh_beforeExpiry_updatesToken()
    {
        Harness h;
        h.storeSession(QStringLiteral("short-lived"), QStringLiteral("r"), 400);
        ManualTimers timers;
        KavriAccountStore::Options options;
        options.authStorageFolder = h.authFolder();
        options.autoRefreshMarginSeconds = 399; // due at most a second after start
        options.autoRefreshTimers = &timers;
        KavriAccountStore store(h.config(), options);
        QVERIFY(settle(store));
        QCOMPARE(store.accessToken(), QStringLiteral("short-lived"));
        // Restore schedules exactly one timed refresh on the manual timers.
        QCOMPARE(timers.pendingCount(), 1);
        timers.advance(1000);
        QTRY_COMPARE(store.accessToken(), QStringLiteral("access-1"));
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")), 1);
        QCOMPARE(store.authState(), State::signedIn);
        // After the timed refresh, the balance is fetched a second time.
        QTRY_COMPARE(h.server.count("GET", kBalancePath), 2);
    }

    void autoRefresh_ofShortLivedTokens_doesNotSpin()
    {
        // The service may issue tokens that live less than the refresh margin: each refreshed session
        // is then due at once, which must not turn into a stream of back-to-back refreshes.
        Harness h;
        // 350 s satisfy the balance refresh's 300 s, so only the timed refresh asks for tokens.
        h.lifetime = 350;
        h.storeSession(QStringLiteral("short-lived"), QStringLiteral("r"), 350);
        KavriAccountStore::Options options;
        options.authStorageFolder = h.authFolder();
        options.autoRefreshMarginSeconds = 400;
        // The 60 s retry delay sets the earliest time for the next timed refresh after one has
        // run.
        options.autoRefreshRetryMs = 60000;
        ManualTimers timers;
        options.autoRefreshTimers = &timers;
        KavriAccountStore store(h.config(), options);
        timers.advance(0); // the stored session is due at once
        QTRY_COMPARE(store.accessToken(), QStringLiteral("access-1"));
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")), 1);
        QCOMPARE(store.authState(), State::signedIn);
        // The new token is due at once as well, yet the next refresh waits out the retry delay: a
        // refresh run before then would have left nothing pending.
        QCOMPARE(timers.pendingCount(), 1);
        timers.advance(59999);
        // At 59999 ms the refresh is still pending; the last millisecond fires it and issues
        // access-2.
        QCOMPARE(timers.pendingCount(), 1);
        timers.advance(1);
        QTRY_COMPARE(store.accessToken(), QStringLiteral("access-2"));
        QCOMPARE(h.tokenRequests(QStringLiteral("refresh_token")), 2);
        QCOMPARE(timers.pendingCount(), 1);
    }

    void balanceText_followsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        // en_US shows dollars with its symbol, de_DE shows euros with a no-break space before the
        // sign, and en_US shows other currencies by their code.
        QTest::newRow("us dollars") << "en_US"
                                    << "usd"
                                    << "$12.50";
        QTest::newRow("german euros") << "de_DE"
                                      << "eur" << QStringLiteral("12,50\u00a0€");
        QTest::newRow("other currency by code") << "en_US"
                                                << "eur"
                                                << "EUR12.50";
    }
    void balanceText_followsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        Harness h;
        h.storeSession(QStringLiteral("a"), QStringLiteral("r"), 3600);
        h.server.setFallback(
            "GET", kBalancePath,
            Response::json(200, QStringLiteral(R"({"currency":"%1","balance_usd_micros":12500000,)"
                                               R"("balance_usd":12.5})")
                                    .arg(currency)
                                    .toUtf8()));
        auto store = h.makeStore();
        // Until a balance arrives, the text reads "Balance unavailable".
        QCOMPARE(store->balanceText(), QStringLiteral("Balance unavailable"));
        QVERIFY(settle(*store));
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const QString shown = store->balanceText();
        // The previous default locale is restored before the comparison, so a failure cannot leave
        // the changed locale in place for later tests.
        QLocale::setDefault(previous);
        QCOMPARE(shown, text);
    }

    void storedSessionWithoutToken_isNotRestored()
    {
        // A session without an access token could never make a hosted call: it is not taken up.
        Harness h;
        QVERIFY(h.storage().store(SupabaseAuthClient::kSessionKey,
                                  sessionBody(QString(), QStringLiteral("r"), 3600)));
        auto store = h.makeStore();
        QTRY_COMPARE(store->authState(), State::signedOut);
        QVERIFY(!store->isHostedReady());
        QCOMPARE(h.server.requests().size(), 0);
    }
};

// Runs every private slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestKavriAccountStore)
#include "tst_kavriaccountstore.moc"
