/*
 * Tracks the hosted account for the interface: auth state, access token, email, balance, last
 * error and a derived hosted-ready flag. Each of these changes through a setter that emits its
 * signal only when the value really changes. A SupabaseAuthClient, created only when auth is
 * configured, supplies sessions; every session it yields is applied to the store and then followed
 * by a balance refresh through KavriBackendClient. Without a client, operations report
 * not-configured or leave the store signed out. The stored session is restored on the event loop's
 * first turn after construction.
 */
#include "stores/KavriAccountStore.h"

#include <QDateTime>
#include <QLocale>
#include <QTimer>

namespace {
double nowSeconds()
{
    // Epoch seconds as a double, the same unit as the session's expiresAt that validAccessToken
    // subtracts it from.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

QString KavriAccountStore::AccessTokenResult::errorDescription() const
{
    // An account error takes precedence over an auth error; with neither set, the text is empty.
    if (accountError)
        return accountError->description();
    if (authError)
        return authError->description;
    return QString();
}

KavriAccountStore::KavriAccountStore(const AppConfig& config, QObject* parent)
    : KavriAccountStore(config, Options{}, parent)
{}

KavriAccountStore::KavriAccountStore(const AppConfig& config, Options options, QObject* parent)
    : QObject(parent), m_config(config), m_options(std::move(options)),
      m_backend(config.kavriAPIBaseURL, &m_network)
{
    if (m_config.isAuthConfigured()) {
        SupabaseAuthClient::Options clientOptions;
        clientOptions.projectURL = m_config.supabaseURL;
        clientOptions.anonKey = m_config.supabaseAnonKey;
        // An empty authStorageFolder gives FileAuthStorage's default folder.
        clientOptions.storage = FileAuthStorage(m_options.authStorageFolder);
        clientOptions.autoRefreshToken = m_options.autoRefreshToken;
        clientOptions.autoRefreshMarginSeconds = m_options.autoRefreshMarginSeconds;
        clientOptions.autoRefreshRetryMs = m_options.autoRefreshRetryMs;
        clientOptions.autoRefreshTimers = m_options.autoRefreshTimers;
        m_client = std::make_unique<SupabaseAuthClient>(std::move(clientOptions), &m_network);
        // Every session-bearing change (the client's own refreshes included) is followed by a balance
        // refresh; a running refresh makes the next one return at once.
        connect(m_client.get(), &SupabaseAuthClient::authStateChanged, this,
                [this](AuthChangeEvent, const std::optional<AuthSession>& session) {
                    applySession(session);
                    if (session)
                        refreshBalance();
                });
    }
    // The zero-delay timer makes restoreSession run only after the constructor returns, so signal
    // connections made right after construction still see the first state change.
    QTimer::singleShot(0, this, &KavriAccountStore::restoreSession);
}

KavriAccountStore::~KavriAccountStore()
{
    // Drop the client (and its callbacks into this store) before the members they touch.
    m_waitingLaunch = nullptr;
    m_client.reset();
}

void KavriAccountStore::restoreSession()
{
    // Without a client there is nothing to restore, so the store settles on signedOut at once.
    if (!m_client) {
        setAuthState(AuthState::signedOut);
        return;
    }
    m_client->session([this](const AuthSessionResult& result) {
        if (!result.session) {
            // Nothing stored, or it could not be renewed: simply signed out.
            setAuthState(AuthState::signedOut);
            return;
        }
        applySession(result.session);
        refreshBalance();
    });
}

void KavriAccountStore::applySession(const std::optional<AuthSession>& session)
{
    // A null session clears every account field. signedOut is set last, and clearing the token has
    // already dropped isHostedReady through updateHostedReady.
    if (!session) {
        setAccessToken(std::nullopt);
        setUserEmail(std::nullopt);
        setBalance(std::nullopt);
        setAuthState(AuthState::signedOut);
        return;
    }
    // The token is set before the auth state, so isHostedReady already holds when signedIn is
    // emitted; the balance is left for the refresh that follows.
    setAccessToken(session->accessToken);
    setUserEmail(session->userEmail);
    setAuthState(AuthState::signedIn);
}

bool KavriAccountStore::isHostedReady() const
{
    // Ready needs all three conditions: signedIn, a token, and a token that is not empty.
    return m_authState == AuthState::signedIn && m_accessToken && !m_accessToken->isEmpty();
}

QString KavriAccountStore::balanceText() const
{
    if (!m_balance)
        return QStringLiteral("Balance unavailable");
    const QLocale locale;
    // Example: in a US English locale, a balance of 12.5 with currency "usd" is upper-cased to
    // "USD", matches the locale's code and shows as "$12.50"; with "eur", the code "EUR" is passed
    // as the symbol instead.
    const QString code = m_balance->currency.toUpper();
    // The locale's own currency gets its symbol ("$12.50"); any other is shown with its ISO code.
    if (code == locale.currencySymbol(QLocale::CurrencyIsoCode))
        return locale.toCurrencyString(m_balance->balanceUSD);
    return locale.toCurrencyString(m_balance->balanceUSD, code);
}

void KavriAccountStore::signIn()
{
    if (!m_client) {
        setLastError(KavriAccountError{}.description());
        return;
    }
    const QString scheme = m_config.authRedirectURL.scheme();
    // A redirect URL without a scheme is refused before any state changes.
    if (scheme.isEmpty()) {
        setLastError(kRedirectInvalidText);
        return;
    }
    // A sign-in still waiting for its callback is first completed as cancelled, so at most one
    // launch completion is held at a time.
    cancelSignIn();
    setAuthState(AuthState::signingIn);
    setLastError(std::nullopt);

    // The client hands over its completion here; keeping it in m_waitingLaunch lets handleOpenURL
    // or cancelSignIn finish this sign-in later. With no openURL option nothing is opened, and the
    // sign-in waits until it is cancelled or called back.
    auto launch = [this](const QUrl& authorizeURL, const QString&,
                         SupabaseAuthClient::LaunchCompletion done) {
        m_waitingLaunch = std::move(done);
        if (m_options.openURL)
            m_options.openURL(authorizeURL);
    };
    m_client->signInWithOAuth(QStringLiteral("google"), m_config.authRedirectURL, launch,
                              [this](const AuthSessionResult& result) {
                                  if (result.session) {
                                      applySession(result.session);
                                      refreshBalance();
                                      return;
                                  }
                                  // A failed sign-in falls back to signedIn only when a token from
                                  // an earlier session is still held. A cancellation clears the
                                  // error rather than showing it.
                                  setAuthState(m_accessToken ? AuthState::signedIn : AuthState::signedOut);
                                  if (result.error && result.error->kind == AuthError::Kind::cancelled)
                                      setLastError(std::nullopt);
                                  else
                                      setLastError(result.error ? result.error->description : QString());
                              });
}

void KavriAccountStore::cancelSignIn()
{
    if (!m_waitingLaunch)
        return;
    // exchange empties m_waitingLaunch before done runs, so a cancel or callback made from inside
    // done finds nothing waiting.
    auto done = std::exchange(m_waitingLaunch, nullptr);
    done({std::nullopt,
          AuthError{AuthError::Kind::cancelled, QStringLiteral("The sign-in was cancelled."), 0}});
}

void KavriAccountStore::signOut()
{
    if (!m_client)
        return;
    setLastError(std::nullopt);
    // On failure the local account fields are kept, so the account stays shown alongside the
    // error.
    m_client->signOut([this](const std::optional<AuthError>& error) {
        if (error) {
            setLastError(error->description);
            return;
        }
        setAccessToken(std::nullopt);
        setUserEmail(std::nullopt);
        setBalance(std::nullopt);
        setAuthState(AuthState::signedOut);
    });
}

void KavriAccountStore::handleOpenURL(const QUrl& url)
{
    if (!m_client)
        return;
    // Both schemes absent counts as a match; exactly one absent does not.
    if (url.scheme() != m_config.authRedirectURL.scheme())
        return;
    if (m_waitingLaunch) {
        // The waiting sign-in owns this callback: its code is single-use, so nothing else exchanges it.
        m_consumedCallback = url;
        auto done = std::exchange(m_waitingLaunch, nullptr);
        done({url, std::nullopt});
        return;
    }
    // A repeat of the URL that the waiting sign-in already consumed is ignored; any other URL with
    // the matching scheme is exchanged through sessionFromURL.
    if (!m_consumedCallback.isEmpty() && url == m_consumedCallback)
        return;
    m_client->sessionFromURL(url, [this](const AuthSessionResult& result) {
        if (result.session) {
            applySession(result.session);
            refreshBalance();
            return;
        }
        // A failed exchange leaves the auth state as it was and only reports the error.
        setLastError(result.error ? result.error->description : QString());
    });
}

void KavriAccountStore::validAccessToken(bool force, double minValidity, const QObject* context,
                                         AccessTokenCallback callback)
{
    // QPointer becomes null when the context is destroyed. guarded records whether a context was
    // given at all, so a null context always gets its result while a destroyed one gets nothing.
    QPointer<const QObject> guard(context);
    const bool guarded = context != nullptr;
    auto deliver = [guard, guarded, callback = std::move(callback)](const AccessTokenResult& result) {
        if (guarded && !guard)
            return;
        callback(result);
    };
    if (!m_client) {
        // Even without a client the result arrives on a later event-loop turn, so callers see the
        // same asynchronous ordering either way.
        QTimer::singleShot(0, this, [deliver] {
            deliver(AccessTokenResult{std::nullopt, KavriAccountError{}, {}});
        });
        return;
    }
    auto finish = [this, deliver](const AuthSessionResult& result) {
        if (!result.session) {
            deliver(AccessTokenResult{std::nullopt, std::nullopt, result.error});
            return;
        }
        // A good session is also applied to the store, so a renewed token reaches accessToken and
        // its observers.
        applySession(result.session);
        deliver(AccessTokenResult{result.session->accessToken, std::nullopt, std::nullopt});
    };
    if (force) {
        // Forcing skips the stored session's expiry check and asks the client for a refresh
        // without passing a refresh token.
        m_client->refreshSession(std::nullopt, finish);
        return;
    }
    // A negative minValidity counts as 0.
    const double wanted = std::max(0.0, minValidity);
    m_client->session([this, wanted, finish](const AuthSessionResult& result) {
        if (!result.session) {
            finish(result);
            return;
        }
        // Example: with expiresAt 1000, now 970 and wanted 60, only 30 seconds remain, which is
        // less than 60, so the token is first refreshed with the session's own refresh token.
        if (result.session->expiresAt - nowSeconds() < wanted) {
            m_client->refreshSession(result.session->refreshToken, finish);
            return;
        }
        finish(result);
    });
}

void KavriAccountStore::refreshBalance()
{
    // While a refresh is running, a further call returns without queueing, and no second fetch
    // starts.
    if (m_isRefreshingBalance)
        return;
    setIsRefreshingBalance(true);
    fetchBalance(true,
                 [this](const KavriBackendClient::BalanceResult& result) { finishBalanceRefresh(result); });
}

void KavriAccountStore::fetchBalance(bool retryOnUnauthorized,
                                     std::function<void(const KavriBackendClient::BalanceResult&)> done)
{
    // On the first attempt force is false, so a token that stays valid for kHostedTokenMinValidity
    // is reused; the retry passes force true and gets a fresh token.
    validAccessToken(!retryOnUnauthorized, kHostedTokenMinValidity, this,
                     [this, retryOnUnauthorized, done](const AccessTokenResult& token) {
                         if (!token.ok()) {
                             KavriBackendClient::BalanceResult failure;
                             failure.errorDescription = token.errorDescription();
                             done(failure);
                             return;
                         }
                         m_backend.fetchBalance(*token.token, this,
                                                [this, retryOnUnauthorized,
                                                 done](const KavriBackendClient::BalanceResult& result) {
                                                    // Only the first attempt retries after a 401, and
                                                    // the retry carries retryOnUnauthorized false, so
                                                    // one refresh makes at most two backend calls.
                                                    if (retryOnUnauthorized && result.backendError &&
                                                        result.backendError->statusCode == 401) {
                                                        // One forced refresh and one more try; its outcome is
                                                        // final.
                                                        fetchBalance(false, done);
                                                        return;
                                                    }
                                                    done(result);
                                                });
                     });
}

void KavriAccountStore::finishBalanceRefresh(const KavriBackendClient::BalanceResult& result)
{
    // Success also clears any error left by an earlier failed refresh.
    if (result.balance) {
        setBalance(result.balance);
        setLastError(std::nullopt);
        setIsRefreshingBalance(false);
        return;
    }
    // The flag is cleared before the state changes below, so a refresh started from their change
    // signals is not turned away.
    setIsRefreshingBalance(false);
    // A 401 here came even after a forced token refresh, so the account is signed out locally at
    // once, before the sign-out request is answered.
    if (result.backendError && result.backendError->statusCode == 401) {
        setAccessToken(std::nullopt);
        setUserEmail(std::nullopt);
        setBalance(std::nullopt);
        setAuthState(AuthState::signedOut);
        if (!m_client) {
            setLastError(kSessionExpiredText);
            return;
        }
        m_client->signOut([this](const std::optional<AuthError>& error) {
            // The backend refused even a fresh token, so this session is finished here whatever the
            // service answered; kept, the client's timed refresh or the next start would bring it back.
            if (error)
                m_client->forgetSession();
            setLastError(kSessionExpiredText);
        });
        return;
    }
    // Any other failure keeps the previous balance and only reports its text.
    setLastError(result.errorDescription);
}

void KavriAccountStore::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void KavriAccountStore::setAuthState(AuthState state)
{
    if (m_authState == state)
        return;
    m_authState = state;
    Q_EMIT authStateChanged();
    // Both the auth state and the token feed isHostedReady, so both setters re-derive it after
    // emitting their own signal.
    updateHostedReady();
}

void KavriAccountStore::setUserEmail(const std::optional<QString>& email)
{
    if (m_userEmail == email)
        return;
    m_userEmail = email;
    Q_EMIT userEmailChanged();
}

void KavriAccountStore::setBalance(const std::optional<KavriBalance>& balance)
{
    if (m_balance == balance)
        return;
    m_balance = balance;
    Q_EMIT balanceChanged();
}

void KavriAccountStore::setIsRefreshingBalance(bool refreshing)
{
    if (m_isRefreshingBalance == refreshing)
        return;
    m_isRefreshingBalance = refreshing;
    Q_EMIT isRefreshingBalanceChanged();
}

void KavriAccountStore::setAccessToken(const std::optional<QString>& token)
{
    if (m_accessToken == token)
        return;
    m_accessToken = token;
    Q_EMIT accessTokenChanged();
    updateHostedReady();
}

void KavriAccountStore::updateHostedReady()
{
    const bool ready = isHostedReady();
    // The derived flag emits its own signal only when readiness actually flips, not on every auth
    // or token change.
    if (ready == m_isHostedReady)
        return;
    m_isHostedReady = ready;
    Q_EMIT isHostedReadyChanged();
}
