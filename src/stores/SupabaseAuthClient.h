#pragma once

#include "platform/DelayedJob.h"
#include "stores/FileAuthStorage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrlQuery;

// One signed-in session of the hosted auth service.
struct AuthSession
{
    QString accessToken;
    QString refreshToken;
    // Seconds since 1970.
    double expiresAt = 0;
    std::optional<QString> userEmail;

    bool operator==(const AuthSession&) const = default;

    QByteArray toJson() const;
    static std::optional<AuthSession> fromJson(const QByteArray& json);
};

// A failure of the hosted auth client, with the text the user sees.
struct AuthError
{
    enum class Kind
    {
        cancelled,       // the user (or a newer sign-in) ended a waiting sign-in
        noSession,       // nothing is signed in
        refusedCallback, // a callback that belongs to no waiting sign-in
        callbackError,   // the callback carried an error from the provider or the service
        http,            // the service answered with an error status
        transport,       // no answer (network, timeout)
        decoding,        // an answer that could not be read
        storage,         // the session folder could not be written
    };
    Kind kind = Kind::transport;
    QString description;
    int httpStatus = 0;
};

struct AuthSessionResult
{
    std::optional<AuthSession> session;
    std::optional<AuthError> error;
};

enum class AuthChangeEvent
{
    signedIn,
    tokenRefreshed,
    signedOut
};

// Kavri's own client of the hosted auth service's REST API (under <project>/auth/v1): PKCE sign-in
// through the browser, code exchange, refresh (refresh tokens rotate, so each new one is stored),
// global sign-out, and a signal for every change of the session. The session lives in
// FileAuthStorage; during a sign-in the code verifier does too, and it is dropped when that sign-in
// ends, so a callback can only complete the sign-in that is waiting for it. Refreshes of one token
// share one request. Replies are bounded in size and time (ReplyLimits). Never logs tokens, codes,
// verifiers or callback addresses.
class SupabaseAuthClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SupabaseAuthClient)

public:
    struct Options
    {
        QUrl projectURL;
        QString anonKey;
        FileAuthStorage storage;
        // Refresh on our own shortly before the access token expires.
        bool autoRefreshToken = true;
        int autoRefreshMarginSeconds = 60;
        // After an automatic refresh that could not reach the service.
        int autoRefreshRetryMs = 30000;
        // Tests step these instead of waiting for the automatic refresh (nullptr: the event loop).
        ManualTimers* autoRefreshTimers = nullptr;
        // A request still running this long after it was sent is given up.
        int requestDeadlineMs = 30000;
    };

    using SessionCallback = std::function<void(const AuthSessionResult&)>;
    using DoneCallback = std::function<void(const std::optional<AuthError>&)>;
    struct LaunchOutcome
    {
        std::optional<QUrl> callbackURL;
        std::optional<AuthError> error;
    };
    using LaunchCompletion = std::function<void(const LaunchOutcome&)>;
    // Shows the authorize address to the user and, later, completes with the callback address.
    using LaunchFlow =
        std::function<void(const QUrl& authorizeURL, const QString& callbackScheme, LaunchCompletion done)>;

    static inline const QString kSessionKey = QStringLiteral("kavri.auth.session");
    static inline const QString kCodeVerifierKey = QStringLiteral("kavri.auth.session-code-verifier");

    SupabaseAuthClient(Options options, QNetworkAccessManager* network, QObject* parent = nullptr);

    std::optional<AuthSession> currentSession() const { return m_session; }

    // The current session; an expired one is refreshed first. Error when nothing is signed in.
    void session(SessionCallback callback);
    // Refreshes with `refreshToken`, or with the current session's when none is given.
    void refreshSession(const std::optional<QString>& refreshToken, SessionCallback callback);
    // PKCE sign-in with `provider`, returning to `redirectTo`.
    void signInWithOAuth(const QString& provider, const QUrl& redirectTo, LaunchFlow launch,
                         SessionCallback callback);
    // Completes a sign-in from a callback address; refused unless a sign-in's verifier is waiting.
    void sessionFromURL(const QUrl& url, SessionCallback callback);
    // Signs out every session of the user and forgets the local one.
    void signOut(DoneCallback callback);
    // Drops the local session (and its file) without asking the service.
    void forgetSession();

Q_SIGNALS:
    void authStateChanged(AuthChangeEvent event, const std::optional<AuthSession>& session);

private:
    using ReplyHandler =
        std::function<void(int status, const QByteArray& body, const std::optional<AuthError>&)>;

    QUrl endpoint(const QString& path, const QUrlQuery& query) const;
    void post(const QString& path, const QUrlQuery& query, const QByteArray& body, const QString& bearer,
              ReplyHandler handler);
    void completeLaunch(const LaunchOutcome& outcome, const QString& verifier, SessionCallback callback);
    void exchangeCode(const QUrl& callbackURL, const QString& verifier, SessionCallback callback);
    std::optional<AuthError> setSession(const std::optional<AuthSession>& session);
    void scheduleAutoRefresh();
    void scheduleAutoRefreshIn(qint64 ms);
    void autoRefresh();
    void deliverLater(SessionCallback callback, AuthSessionResult result);
    static AuthError httpError(int status, const QByteArray& body);
    static std::optional<AuthSession> sessionFromReply(const QByteArray& body);

    Options m_options;
    QNetworkAccessManager* m_network;
    std::optional<AuthSession> m_session;
    DelayedJob m_autoRefresh;
    // Per refresh token in flight, everyone waiting for its outcome.
    QHash<QString, QList<SessionCallback>> m_refreshWaiters;
    int m_flowGeneration = 0;
};
