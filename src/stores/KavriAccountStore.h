#pragma once

#include "stores/AppConfig.h"
#include "stores/KavriAccountError.h"
#include "stores/KavriBackendClient.h"
#include "stores/KavriBalance.h"
#include "stores/SupabaseAuthClient.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The user's hosted account: sign-in state, e-mail, access token, credit balance and the last account
// error to show. Signs in through the browser (PKCE at the hosted auth service), restores the stored
// session at start-up, follows the auth client's changes, hands out access tokens valid for a
// requested time, signs out, and reads the balance from the backend. Without an anonymous key in the
// configuration there is no auth client: the account stays signed out and never blocks the app.
//
// All state changes happen on the UI thread; failures end as `lastError` texts, never as exceptions.
// Never logs a token, a code or a callback address.
class KavriAccountStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavriAccountStore)
    Q_PROPERTY(AuthState authState READ authState NOTIFY authStateChanged)
    Q_PROPERTY(std::optional<QString> userEmail READ userEmail NOTIFY userEmailChanged)
    Q_PROPERTY(std::optional<KavriBalance> balance READ balance NOTIFY balanceChanged)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY balanceChanged)
    Q_PROPERTY(bool isRefreshingBalance READ isRefreshingBalance NOTIFY isRefreshingBalanceChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(std::optional<QString> accessToken READ accessToken NOTIFY accessTokenChanged)
    Q_PROPERTY(bool isHostedReady READ isHostedReady NOTIFY isHostedReadyChanged)

public:
    enum class AuthState
    {
        loading,
        signedOut,
        signingIn,
        signedIn
    };
    Q_ENUM(AuthState)

    using URLOpener = std::function<void(const QUrl&)>;

    struct Options
    {
        // Where the auth session is kept; empty means FileAuthStorage's default folder.
        QString authStorageFolder;
        // Opens the authorize address in the user's browser. The core cannot reach the desktop, so the
        // application sets this (to QDesktopServices::openUrl); unset, a sign-in opens nothing.
        URLOpener openURL;
        // Timing of the auth client's own refresh before expiry (tests shorten or switch it off).
        bool autoRefreshToken = true;
        int autoRefreshMarginSeconds = 60;
        int autoRefreshRetryMs = 30000;
        ManualTimers* autoRefreshTimers = nullptr;
    };

    struct AccessTokenResult
    {
        std::optional<QString> token;
        std::optional<KavriAccountError> accountError;
        std::optional<AuthError> authError;

        bool ok() const { return token.has_value(); }
        QString errorDescription() const;
    };
    using AccessTokenCallback = std::function<void(const AccessTokenResult&)>;

    static inline const QString kRedirectInvalidText = QStringLiteral("Kavri auth redirect URL is invalid.");
    static inline const QString kSessionExpiredText =
        QStringLiteral("Your Kavri session expired. Sign in again.");
    static constexpr double kHostedTokenMinValidity = 300;

    explicit KavriAccountStore(const AppConfig& config, QObject* parent = nullptr);
    KavriAccountStore(const AppConfig& config, Options options, QObject* parent = nullptr);
    ~KavriAccountStore() override;

    const AppConfig& config() const { return m_config; }
    bool hasAuthClient() const { return m_client != nullptr; }
    void setURLOpener(URLOpener opener) { m_options.openURL = std::move(opener); }

    AuthState authState() const { return m_authState; }
    std::optional<QString> userEmail() const { return m_userEmail; }
    std::optional<KavriBalance> balance() const { return m_balance; }
    bool isRefreshingBalance() const { return m_isRefreshingBalance; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QString> accessToken() const { return m_accessToken; }

    // Signed in with a non-empty access token.
    bool isHostedReady() const;
    // "Balance unavailable", or the balance as a currency amount in the current locale.
    QString balanceText() const;

    // Starts a browser sign-in: opens the authorize address and waits for its callback through
    // handleOpenURL(). A sign-in that is still waiting is cancelled first.
    void signIn();
    // Ends a waiting sign-in as cancelled by the user (no error is shown).
    void cancelSignIn();
    bool isSignInWaiting() const { return static_cast<bool>(m_waitingLaunch); }
    void signOut();
    // Every address the system opens in the application; those of the redirect scheme complete a
    // sign-in. Returns at once.
    void handleOpenURL(const QUrl& url);
    // An access token valid for at least `minValidity` seconds (refreshing when needed, or always when
    // `force`). `callback` runs later on the UI thread, unless `context` is gone by then.
    void validAccessToken(bool force, double minValidity, const QObject* context,
                          AccessTokenCallback callback);
    // Fetches the balance (one forced token refresh and retry on 401); ignored while one runs.
    void refreshBalance();
    void setLastError(const std::optional<QString>& error);

Q_SIGNALS:
    void authStateChanged();
    void userEmailChanged();
    void balanceChanged();
    void isRefreshingBalanceChanged();
    void lastErrorChanged();
    void accessTokenChanged();
    void isHostedReadyChanged();

private:
    void restoreSession();
    void applySession(const std::optional<AuthSession>& session);
    void finishBalanceRefresh(const KavriBackendClient::BalanceResult& result);
    void fetchBalance(bool retryOnUnauthorized,
                      std::function<void(const KavriBackendClient::BalanceResult&)> done);
    void setAuthState(AuthState state);
    void setUserEmail(const std::optional<QString>& email);
    void setBalance(const std::optional<KavriBalance>& balance);
    void setIsRefreshingBalance(bool refreshing);
    void setAccessToken(const std::optional<QString>& token);
    void updateHostedReady();

    AppConfig m_config;
    Options m_options;
    QNetworkAccessManager m_network;
    KavriBackendClient m_backend;
    std::unique_ptr<SupabaseAuthClient> m_client;

    AuthState m_authState = AuthState::loading;
    std::optional<QString> m_userEmail;
    std::optional<KavriBalance> m_balance;
    bool m_isRefreshingBalance = false;
    std::optional<QString> m_lastError;
    std::optional<QString> m_accessToken;
    bool m_isHostedReady = false;

    // The sign-in waiting for its callback, and the callback that last completed one (a repeat of it
    // is dropped instead of being exchanged again).
    SupabaseAuthClient::LaunchCompletion m_waitingLaunch;
    QUrl m_consumedCallback;
};
