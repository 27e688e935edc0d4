#pragma once

#include "stores/KavriBackendError.h"
#include "stores/KavriBalance.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QObject;

// Kavri's client of the vendor backend: fetches the signed-in account's balance with its access
// token. It keeps nothing but the base address and the network access it was given. The bearer
// token is never sent to another origin: redirects are followed only within the same origin. A reply
// is bounded in size and in time (ReplyLimits).
class KavriBackendClient
{
public:
    struct BalanceResult
    {
        std::optional<KavriBalance> balance;
        // Set when the backend answered with a status outside 200 to 299.
        std::optional<KavriBackendError> backendError;
        // What the user sees for any failure (the backend error's description, a transport error,
        // an unreadable success body).
        QString errorDescription;

        bool ok() const { return balance.has_value(); }
    };
    using BalanceCallback = std::function<void(const BalanceResult&)>;

    KavriBackendClient(QUrl baseURL, QNetworkAccessManager* network);

    // A request still running this long after it was sent is given up (tests shorten it).
    void setRequestDeadlineMs(int ms) { m_deadlineMs = ms; }

    QUrl baseURL() const { return m_baseURL; }
    // The base address with "billing/balance" appended after exactly one separator.
    QUrl balanceURL() const;

    // GET billing/balance with "Authorization: Bearer <token>". `callback` runs on the UI thread once
    // the reply is complete, unless `context` is gone by then.
    void fetchBalance(const QString& accessToken, const QObject* context, BalanceCallback callback) const;

private:
    QUrl m_baseURL;
    QNetworkAccessManager* m_network;
    int m_deadlineMs;
};
