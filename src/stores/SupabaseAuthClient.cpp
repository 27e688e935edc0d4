/*
 * Runs a PKCE browser sign-in, the code exchange, token refresh and sign-out against the hosted
 * auth service's REST endpoints. The current session is kept in memory and mirrored in the storage
 * file. Every request goes through post, which builds the endpoint, adds the anon key and an
 * optional bearer, and reduces the reply to a status, a body and an optional AuthError. After
 * construction, setSession is the only writer of m_session: it rearms the automatic refresh and
 * writes or deletes the stored copy. Sign-in flows are numbered by m_flowGeneration, and
 * concurrent refreshes of one token are merged in m_refreshWaiters.
 */
#include "stores/SupabaseAuthClient.h"

#include "platform/ReplyLimits.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <climits>

namespace {

double nowSeconds()
{
    // Fractional seconds since the epoch, the unit of AuthSession::expiresAt, so the two can be
    // compared and subtracted directly.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QByteArray base64Url(const QByteArray& bytes)
{
    // URL-safe alphabet without padding, the form PKCE expects for both the verifier and the S256
    // challenge.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString newCodeVerifier()
{
    // 48 bytes are exactly 12 32-bit words for fillRange, and unpadded base64url turns them into
    // 64 characters, within the 43 to 128 characters a PKCE verifier may have.
    QByteArray random(48, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    return QString::fromLatin1(base64Url(random));
}

// The callback's parameters may come in the query or in the fragment.
QUrlQuery callbackParameters(const QUrl& url)
{
    QUrlQuery parameters(url);
    const QUrlQuery fragment(url.fragment());
    // Query items win over fragment items: a fragment item is added only when the query lacks that
    // name. Example: ?code=a#code=b&state=s reads as code=a and state=s.
    for (const auto& [name, value] : fragment.queryItems(QUrl::FullyDecoded)) {
        if (!parameters.hasQueryItem(name))
            parameters.addQueryItem(name, value);
    }
    return parameters;
}

AuthError makeError(AuthError::Kind kind, const QString& description, int status = 0)
{
    // A status of 0 means there was no HTTP status. Every kind except http is built with it.
    return AuthError{kind, description, status};
}

} // namespace

QByteArray AuthSession::toJson() const
{
    QJsonObject user;
    // With no email known, the user object is written empty, and fromJson reads no email back from
    // it.
    if (userEmail)
        user.insert(QStringLiteral("email"), *userEmail);
    const QJsonObject object{{QStringLiteral("access_token"), accessToken},
                             {QStringLiteral("refresh_token"), refreshToken},
                             {QStringLiteral("expires_at"), expiresAt},
                             {QStringLiteral("token_type"), QStringLiteral("bearer")},
                             {QStringLiteral("user"), user}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AuthSession> AuthSession::fromJson(const QByteArray& json)
{
    // A text that is not a JSON object gives an empty object here and so ends in nullopt below.
    // This one parser reads both the stored session and the service's token replies.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    // Both tokens must be strings and the access token must be non-empty; an empty refresh token
    // is accepted.
    if (!access.isString() || !refresh.isString() || access.toString().isEmpty())
        return std::nullopt;
    AuthSession session;
    session.accessToken = access.toString();
    session.refreshToken = refresh.toString();
    const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    // An absolute expires_at wins. Otherwise expires_in counts from now: expires_in 3600 read at
    // 1000.0 gives 4600.0. A session with neither is refused.
    if (expiresAt.isDouble())
        session.expiresAt = expiresAt.toDouble();
    else if (expiresIn.isDouble())
        session.expiresAt = nowSeconds() + expiresIn.toDouble();
    else
        return std::nullopt;
    const QJsonValue email = object.value(QStringLiteral("user")).toObject().value(QStringLiteral("email"));
    if (email.isString())
        session.userEmail = email.toString();
    return session;
}

SupabaseAuthClient::SupabaseAuthClient(Options options, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(network), m_autoRefresh(0, this)
{
    m_autoRefresh.setTimers(m_options.autoRefreshTimers);
    // A sign-in never outlives its process: a verifier left behind belongs to no waiting sign-in.
    m_options.storage.remove(kCodeVerifierKey);
    // A stored text that does not parse leaves m_session empty without an error, and the file
    // stays in place.
    if (const auto stored = m_options.storage.retrieve(kSessionKey))
        m_session = AuthSession::fromJson(*stored);
    // Arms the automatic refresh for a restored session; with no session it only cancels.
    scheduleAutoRefresh();
}

QUrl SupabaseAuthClient::endpoint(const QString& path, const QUrlQuery& query) const
{
    QUrl url = m_options.projectURL;
    QString base = url.path();
    // Trailing slashes are stripped, so a project path "/base/" and "/base" both give
    // "/base/auth/v1/token".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QStringLiteral("/auth/v1") + path);
    url.setQuery(query);
    return url;
}

void SupabaseAuthClient::post(const QString& path, const QUrlQuery& query, const QByteArray& body,
                              const QString& bearer, ReplyHandler handler)
{
    QNetworkRequest request(endpoint(path, query));
    // Redirects are followed only within the same origin. A refused one surfaces as
    // InsecureRedirectError or TooManyRedirectsError and is reported below as a transport error,
    // whatever status it carries.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("apikey", m_options.anonKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply* reply = m_network->post(request, body);
    // An aborted reply still finishes and runs this handler; abortReason below tells whether a
    // limit ended it.
    ReplyLimits::apply(reply, m_options.requestDeadlineMs);
    connect(reply, &QNetworkReply::finished, this, [reply, handler = std::move(handler)] {
        // deleteLater keeps the reply readable for the rest of this handler.
        reply->deleteLater();
        // An aborted reply is closed: nothing to read.
        const QByteArray data = reply->isOpen() ? reply->readAll() : QByteArray();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const auto error = reply->error();
        const bool refusedRedirect =
            error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
        // A status outside 2xx is an http error with the body's message, even when a network error
        // is also set. A 2xx with NoError succeeds. A 2xx with an error, no status at all, or a
        // refused redirect ends as a transport error with status 0.
        if (status.isValid() && !refusedRedirect) {
            if (status.toInt() < 200 || status.toInt() > 299) {
                handler(status.toInt(), data, httpError(status.toInt(), data));
                return;
            }
            if (error == QNetworkReply::NoError) {
                handler(status.toInt(), data, std::nullopt);
                return;
            }
        }
        // The text names the limit that ended the reply, and Qt's error text is used only when no
        // limit did.
        const ReplyLimits::Abort abort = ReplyLimits::abortReason(reply);
        handler(0, data,
                makeError(AuthError::Kind::transport, abort != ReplyLimits::Abort::none
                                                          ? ReplyLimits::description(abort)
                                                          : reply->errorString()));
    });
}

AuthError SupabaseAuthClient::httpError(int status, const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // The first non-empty string among these keys, in this order, becomes the message. A body of
    // {"msg":"bad","error":"x"} gives "bad". A body that is not JSON, or has none of these keys,
    // gets the generic text with its status.
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            return makeError(AuthError::Kind::http, value.toString(), status);
    }
    return makeError(AuthError::Kind::http,
                     QStringLiteral("The sign-in service returned HTTP %1.").arg(status), status);
}

std::optional<AuthSession> SupabaseAuthClient::sessionFromReply(const QByteArray& body)
{
    return AuthSession::fromJson(body);
}

void SupabaseAuthClient::deliverLater(SessionCallback callback, AuthSessionResult result)
{
    // Results known at once still go through the event loop, so a callback never runs inside the
    // call that asked for it. The callback is dropped if the client is destroyed first.
    QTimer::singleShot(0, this,
                       [callback = std::move(callback), result = std::move(result)] { callback(result); });
}

std::optional<AuthError> SupabaseAuthClient::setSession(const std::optional<AuthSession>& session)
{
    // Memory and the timer change before storage. When storing fails, the error is returned, but
    // the in-memory session already holds the new value.
    m_session = session;
    scheduleAutoRefresh();
    QString error;
    const bool stored = session ? m_options.storage.store(kSessionKey, session->toJson(), &error)
                                : m_options.storage.remove(kSessionKey, &error);
    if (!stored)
        return makeError(AuthError::Kind::storage, QStringLiteral("Could not keep the sign-in: ") + error);
    return std::nullopt;
}

void SupabaseAuthClient::scheduleAutoRefresh()
{
    m_autoRefresh.cancel();
    if (!m_options.autoRefreshToken || !m_session)
        return;
    // Example: expiresAt = now + 3600 with a margin of 60 gives 3540 s, or 3,540,000 ms. A session
    // already past due is clamped to 0 and refreshes at once. The cap at INT_MAX keeps the int
    // cast in scheduleAutoRefreshIn in range.
    const double dueIn = m_session->expiresAt - m_options.autoRefreshMarginSeconds - nowSeconds();
    scheduleAutoRefreshIn(qint64(std::clamp(dueIn * 1000.0, 0.0, double(INT_MAX))));
}

void SupabaseAuthClient::scheduleAutoRefreshIn(qint64 ms)
{
    m_autoRefresh.setDelayMs(int(ms));
    m_autoRefresh.schedule([this] { autoRefresh(); });
}

void SupabaseAuthClient::autoRefresh()
{
    if (!m_session)
        return;
    // No token is passed, so refreshSession uses the current session's refresh token. A successful
    // refresh has already rescheduled through setSession before this callback runs.
    refreshSession(std::nullopt, [this](const AuthSessionResult& result) {
        // The session may have been forgotten or signed out while the request ran.
        if (!m_session)
            return;
        // Only an unreachable service is worth another try; a refused token stays refused.
        if (result.error) {
            // An http, decoding or storage error schedules no further attempt here, and the
            // session stays as it is.
            if (result.error->kind == AuthError::Kind::transport)
                scheduleAutoRefreshIn(m_options.autoRefreshRetryMs);
            return;
        }
        // A token that lives less than the margin is due again at once: pace those refreshes instead
        // of sending them back to back.
        if (m_session->expiresAt - m_options.autoRefreshMarginSeconds <= nowSeconds())
            scheduleAutoRefreshIn(m_options.autoRefreshRetryMs);
    });
}

void SupabaseAuthClient::forgetSession()
{
    // The result of setSession is ignored here, and no authStateChanged is emitted.
    setSession(std::nullopt);
}

void SupabaseAuthClient::session(SessionCallback callback)
{
    if (!m_session) {
        deliverLater(
            std::move(callback),
            {std::nullopt, makeError(AuthError::Kind::noSession, QStringLiteral("You are not signed in."))});
        return;
    }
    // Only a session already past expiresAt is refreshed. One inside the refresh margin is still
    // handed out as it is.
    if (m_session->expiresAt <= nowSeconds()) {
        refreshSession(std::nullopt, std::move(callback));
        return;
    }
    deliverLater(std::move(callback), {m_session, std::nullopt});
}

void SupabaseAuthClient::refreshSession(const std::optional<QString>& refreshToken, SessionCallback callback)
{
    // An explicit token wins even while a session exists. With neither, the empty token ends in
    // noSession.
    const QString token = refreshToken ? *refreshToken : (m_session ? m_session->refreshToken : QString());
    if (token.isEmpty()) {
        deliverLater(
            std::move(callback),
            {std::nullopt, makeError(AuthError::Kind::noSession, QStringLiteral("You are not signed in."))});
        return;
    }
    // Refresh tokens are single-use: a second request with the same one would be refused, so callers
    // asking with one token share its request.
    auto waiting = m_refreshWaiters.find(token);
    if (waiting != m_refreshWaiters.end()) {
        // Joins the request already in flight for this token; no second request is sent.
        waiting->append(std::move(callback));
        return;
    }
    // The first caller for a token creates its list and sends the request.
    m_refreshWaiters.insert(token, {std::move(callback)});
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("refresh_token"), token}}).toJson(QJsonDocument::Compact);
    post(QStringLiteral("/token"), QUrlQuery{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
         body, QString(), [this, token](int, const QByteArray& data, const std::optional<AuthError>& error) {
             AuthSessionResult result;
             if (error) {
                 result.error = error;
             } else if (auto session = sessionFromReply(data)) {
                 // A reply without an email keeps the email of the session it replaces.
                 if (!session->userEmail && m_session)
                     session->userEmail = m_session->userEmail;
                 result.session = session;
                 // A storage failure turns the result into an error, although m_session already
                 // holds the new tokens.
                 if (const auto storeError = setSession(session))
                     result = {std::nullopt, storeError};
             } else {
                 result.error = makeError(AuthError::Kind::decoding,
                                          QStringLiteral("The sign-in service's answer could not be read."));
             }
             // The waiters are taken out before anyone is told. A callback that refreshes with the
             // same token then starts a new request instead of joining a finished list.
             const QList<SessionCallback> waiters = m_refreshWaiters.take(token);
             // The signal fires before the waiting callbacks run.
             if (result.session)
                 Q_EMIT authStateChanged(AuthChangeEvent::tokenRefreshed, result.session);
             for (const auto& waiter : waiters)
                 waiter(result);
         });
}

void SupabaseAuthClient::signInWithOAuth(const QString& provider, const QUrl& redirectTo, LaunchFlow launch,
                                         SessionCallback callback)
{
    // Each start gets a new number. Only a completion that still carries the newest number removes
    // the stored verifier, so an older flow finishing late leaves a newer flow's verifier in
    // place.
    const int generation = ++m_flowGeneration;
    const QString verifier = newCodeVerifier();
    QString error;
    // The verifier is stored before the launch, which overwrites any earlier flow's verifier, so
    // that sessionFromURL can complete this flow from a callback that arrives by another path.
    if (!m_options.storage.store(kCodeVerifierKey, verifier.toLatin1(), &error)) {
        deliverLater(std::move(callback),
                     {std::nullopt, makeError(AuthError::Kind::storage,
                                              QStringLiteral("Could not start the sign-in: ") + error)});
        return;
    }
    // The S256 challenge is the base64url SHA-256 of the verifier's Latin-1 bytes.
    const QByteArray challenge =
        base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    // The query is built by hand: the provider and the fully encoded redirect address are each
    // percent-encoded as values. The challenge is base64url and needs no encoding.
    const QString query =
        QStringLiteral("provider=") + QString::fromLatin1(QUrl::toPercentEncoding(provider)) +
        QStringLiteral("&redirect_to=") +
        QString::fromLatin1(QUrl::toPercentEncoding(redirectTo.toString(QUrl::FullyEncoded))) +
        QStringLiteral("&code_challenge=") + QString::fromLatin1(challenge) +
        QStringLiteral("&code_challenge_method=s256");
    QUrl authorize = endpoint(QStringLiteral("/authorize"), {});
    // StrictMode keeps the encoding made above as it is.
    authorize.setQuery(query, QUrl::StrictMode);

    // The launch may complete after the client is gone; the QPointer then turns the completion
    // into a no-op.
    QPointer<SupabaseAuthClient> self(this);
    launch(authorize, redirectTo.scheme(),
           [self, generation, verifier, callback = std::move(callback)](const LaunchOutcome& outcome) {
               if (!self)
                   return;
               if (generation == self->m_flowGeneration)
                   self->m_options.storage.remove(kCodeVerifierKey);
               // The verifier captured here is used even when a newer flow has replaced the stored
               // one.
               self->completeLaunch(outcome, verifier, callback);
           });
}

void SupabaseAuthClient::completeLaunch(const LaunchOutcome& outcome, const QString& verifier,
                                        SessionCallback callback)
{
    // A launch error wins. No callback address and no error means the user cancelled.
    if (outcome.error) {
        callback({std::nullopt, outcome.error});
        return;
    }
    if (!outcome.callbackURL) {
        callback({std::nullopt,
                  makeError(AuthError::Kind::cancelled, QStringLiteral("The sign-in was cancelled."))});
        return;
    }
    exchangeCode(*outcome.callbackURL, verifier, std::move(callback));
}

void SupabaseAuthClient::sessionFromURL(const QUrl& url, SessionCallback callback)
{
    const auto verifier = m_options.storage.retrieve(kCodeVerifierKey);
    // Only a stored, non-empty verifier lets a callback through; otherwise the result is
    // refusedCallback.
    if (!verifier || verifier->isEmpty()) {
        deliverLater(std::move(callback),
                     {std::nullopt, makeError(AuthError::Kind::refusedCallback,
                                              QStringLiteral("No sign-in is waiting for this callback."))});
        return;
    }
    // The code is single-use: the verifier goes with the first callback that claims it.
    ++m_flowGeneration;
    m_options.storage.remove(kCodeVerifierKey);
    exchangeCode(url, QString::fromLatin1(*verifier), std::move(callback));
}

void SupabaseAuthClient::exchangeCode(const QUrl& callbackURL, const QString& verifier,
                                      SessionCallback callback)
{
    const QUrlQuery parameters = callbackParameters(callbackURL);
    // Either parameter alone counts as an error, and the description is preferred:
    // error=access_denied alone reports "access_denied".
    const QString errorCode = parameters.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QString errorText =
        parameters.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
    if (!errorCode.isEmpty() || !errorText.isEmpty()) {
        deliverLater(std::move(callback),
                     {std::nullopt, makeError(AuthError::Kind::callbackError,
                                              errorText.isEmpty() ? errorCode : errorText)});
        return;
    }
    const QString code = parameters.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        deliverLater(std::move(callback),
                     {std::nullopt, makeError(AuthError::Kind::callbackError,
                                              QStringLiteral("The sign-in callback carried no code."))});
        return;
    }
    // The code and the verifier travel in the body under the pkce grant; the service checks the
    // verifier against the challenge sent to /authorize.
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("auth_code"), code},
                                                      {QStringLiteral("code_verifier"), verifier}})
                                .toJson(QJsonDocument::Compact);
    post(QStringLiteral("/token"), QUrlQuery{{QStringLiteral("grant_type"), QStringLiteral("pkce")}}, body,
         QString(),
         [this, callback = std::move(callback)](int, const QByteArray& data,
                                                const std::optional<AuthError>& error) {
             if (error) {
                 callback({std::nullopt, error});
                 return;
             }
             const auto session = sessionFromReply(data);
             if (!session) {
                 callback({std::nullopt,
                           makeError(AuthError::Kind::decoding,
                                     QStringLiteral("The sign-in service's answer could not be read."))});
                 return;
             }
             // The session is stored before the signal and the callback. When storing fails, the
             // callback gets the storage error and no signedIn is emitted, although m_session is
             // already set.
             if (const auto storeError = setSession(session)) {
                 callback({std::nullopt, storeError});
                 return;
             }
             Q_EMIT authStateChanged(AuthChangeEvent::signedIn, session);
             callback({session, std::nullopt});
         });
}

void SupabaseAuthClient::signOut(DoneCallback callback)
{
    // Without a local session, the stored copy is still cleared, and success is reported later
    // without contacting the service.
    if (!m_session) {
        setSession(std::nullopt);
        QTimer::singleShot(0, this, [callback = std::move(callback)] { callback(std::nullopt); });
        return;
    }
    // The captured token marks which session this sign-out was for.
    const QString accessToken = m_session->accessToken;
    post(QStringLiteral("/logout"), QUrlQuery{{QStringLiteral("scope"), QStringLiteral("global")}},
         QByteArray("{}"), accessToken,
         [this, accessToken, callback = std::move(callback)](int status, const QByteArray&,
                                                             const std::optional<AuthError>& error) {
             // 401, 403 and 404 say the session is already gone on the service's side.
             if (error && !(error->kind == AuthError::Kind::http &&
                            (status == 401 || status == 403 || status == 404))) {
                 callback(error);
                 return;
             }
             // The local session is cleared only if it is unchanged since the request. A sign-in
             // or refresh that replaced it meanwhile keeps the newer one, and the callback still
             // reports success.
             if (m_session && m_session->accessToken == accessToken) {
                 setSession(std::nullopt);
                 Q_EMIT authStateChanged(AuthChangeEvent::signedOut, std::nullopt);
             }
             callback(std::nullopt);
         });
}
