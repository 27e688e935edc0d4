/*
 * Builds the balance address from the base address, sends an authorized GET through the given
 * network manager, and turns the finished reply into one BalanceResult. A status outside 200 to
 * 299 becomes a backend error, a ReplyLimits abort or transport failure becomes a description, and
 * a successful body is decoded by KavriBalance.
 */
#include "stores/KavriBackendClient.h"

#include "platform/ReplyLimits.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

KavriBackendClient::KavriBackendClient(QUrl baseURL, QNetworkAccessManager* network)
    : m_baseURL(std::move(baseURL)), m_network(network), m_deadlineMs(ReplyLimits::deadlineMs)
{}

QUrl KavriBackendClient::balanceURL() const
{
    // Trailing slashes are trimmed first, so a base path of "/api//" gives "/api/billing/balance"
    // and an empty path gives "/billing/balance".
    QUrl url = m_baseURL;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/billing/balance"));
    return url;
}

void KavriBackendClient::fetchBalance(const QString& accessToken, const QObject* context,
                                      BalanceCallback callback) const
{
    QNetworkRequest request(balanceURL());
    // Never carry the token to another origin on a redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());

    QNetworkReply* reply = m_network->get(request);
    ReplyLimits::apply(reply, m_deadlineMs);
    // With `context` as receiver, the callback runs in the context's thread and is dropped once
    // the context is destroyed; deleteLater keeps the reply alive while this handler still reads
    // it.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, callback = std::move(callback)] {
        reply->deleteLater();
        BalanceResult result;
        // An aborted reply is closed: nothing to read.
        const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        const bool refusedRedirect =
            error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::TooManyRedirectsError;
        // The status is checked first so the backend's own error text wins. A refused redirect
        // still carries its 3xx status, so it is skipped here and reported through its network
        // error instead.
        if (status.isValid() && !refusedRedirect && (status.toInt() < 200 || status.toInt() > 299)) {
            result.backendError = KavriBackendError{status.toInt(), KavriBackendError::messageFromBody(body)};
            result.errorDescription = result.backendError->description();
        } else if (const auto abort = ReplyLimits::abortReason(reply); abort != ReplyLimits::Abort::none) {
            result.errorDescription = ReplyLimits::description(abort);
        } else if (error != QNetworkReply::NoError) {
            result.errorDescription = reply->errorString();
        } else {
            // On a bad body fromJson leaves balance empty and writes the reason into
            // errorDescription.
            result.balance = KavriBalance::fromJson(body, &result.errorDescription);
        }
        callback(result);
    });
    // A context that goes away first no longer wants the answer.
    QObject::connect(context, &QObject::destroyed, reply, [reply] { reply->abort(); });
}
