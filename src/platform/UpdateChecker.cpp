/*
 * Checks a configured release feed for a newer version and reports every outcome through
 * checkFinished. The constructor keeps the feed address only when it passes isAcceptableFeedUrl.
 * start schedules one delayed checkNow through DelayedJob, checkNow fetches the feed with a size
 * cap and a timeout, evaluate turns the bytes into a Result, and finish logs failures and emits.
 * m_checking keeps requests from overlapping and is cleared when the reply finishes.
 */
#include "platform/UpdateChecker.h"

#include "platform/DelayedJob.h"
#include "platform/Log.h"
#include "platform/SecureAddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

namespace {

constexpr int transferTimeoutMs = 15000;

} // namespace

QString UpdateChecker::Result::description() const
{
    switch (kind) {
    case Kind::notConfigured:
        return QStringLiteral("Updates to Kavri come through your system's package manager.");
    case Kind::upToDate:
        return QStringLiteral("Kavri %1 is the newest version.").arg(currentVersion);
    case Kind::updateAvailable:
        return QStringLiteral("Kavri %1 is available. You have %2.").arg(latestVersion, currentVersion);
    case Kind::failed:
        return QStringLiteral("Could not check for updates: %1").arg(error);
    }
    // Reached only for a kind outside the listed ones, so the function still returns a value.
    return {};
}

UpdateChecker::UpdateChecker(const QString& feedUrl, const QString& currentVersion, QObject* parent)
    : QObject(parent), m_currentVersion(currentVersion)
{
    const QString trimmed = feedUrl.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    // An empty value means no feed and is silent; a non-empty one that still holds "$(" or fails
    // the address check leaves m_feedUrl invalid, so isConfigured is false, and it is logged.
    if (!trimmed.isEmpty() && !trimmed.contains(QLatin1String("$(")) && isAcceptableFeedUrl(url))
        m_feedUrl = url;
    else if (!trimmed.isEmpty())
        kavriLog(QStringLiteral("[Updater] ignoring a release feed that is not an https address"));
}

UpdateChecker::~UpdateChecker() = default;

bool UpdateChecker::isAcceptableFeedUrl(const QUrl& url)
{
    return SecureAddress::isSecureOrLoopback(url);
}

void UpdateChecker::start(int delayMs)
{
    // A non-null m_launch means a launch check is already scheduled, so repeated calls schedule it
    // once.
    if (!isConfigured() || m_launch)
        return;
    m_launch = new DelayedJob(delayMs, this);
    m_launch->setTimers(m_launchTimers);
    m_launch->schedule([this] { checkNow(false); });
}

void UpdateChecker::checkNow(bool userInitiated)
{
    // Without a feed the Result keeps kind notConfigured, and checkFinished is emitted before this
    // call returns.
    if (!isConfigured()) {
        Result r;
        r.currentVersion = m_currentVersion;
        finish(r, userInitiated);
        return;
    }
    // A call while a check runs is dropped and emits nothing of its own; its userInitiated flag is
    // lost.
    if (m_checking)
        return;
    m_checking = true;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(m_feedUrl);
    request.setTransferTimeout(transferTimeoutMs);
    // Redirects from https to plain http are refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network->get(request);
    // Aborting yields OperationCanceledError, which the finished handler reports as a feed that is
    // too large. The connection's context is the reply, so it goes away with the reply.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > maxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] {
        // deleteLater keeps the reply readable for the rest of this handler.
        reply->deleteLater();
        Result r;
        r.currentVersion = m_currentVersion;
        if (reply->error() != QNetworkReply::NoError) {
            r.kind = Result::Kind::failed;
            r.error = reply->error() == QNetworkReply::OperationCanceledError
                          ? QStringLiteral("the release feed is too large.")
                          : reply->errorString();
        } else {
            // Reading one byte past the limit lets evaluate tell an oversized body from one
            // exactly at the limit.
            r = evaluate(reply->read(maxFeedBytes + 1), m_currentVersion);
        }
        // Cleared before finish, so a slot of checkFinished may start another check.
        m_checking = false;
        finish(r, userInitiated);
    });
}

UpdateChecker::Result UpdateChecker::evaluate(const QByteArray& feed, const QString& currentVersion)
{
    Result r;
    r.currentVersion = currentVersion;
    r.kind = Result::Kind::failed;
    if (feed.size() > maxFeedBytes) {
        r.error = QStringLiteral("the release feed is too large.");
        return r;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(feed);
    const QJsonObject object = doc.object();
    const QString latest = object.value(QLatin1String("version")).toString().trimmed();
    const QVersionNumber latestVersion = QVersionNumber::fromString(latest);
    // An empty or non-numeric "version" gives a null QVersionNumber, and a non-object document
    // gives an empty object, so both end here.
    if (!doc.isObject() || latestVersion.isNull()) {
        r.error = QStringLiteral("the release feed is not readable.");
        return r;
    }
    r.latestVersion = latest;
    // normalized drops trailing zeros, so "1.2" against "1.2.0" counts as up to date; an older
    // feed version counts as up to date too.
    if (latestVersion.normalized() <= QVersionNumber::fromString(currentVersion).normalized()) {
        r.kind = Result::Kind::upToDate;
        return r;
    }
    // The link is checked only when the feed names a newer version.
    const QUrl link(object.value(QLatin1String("url")).toString().trimmed(), QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()) {
        // The link is opened in the browser: only a plain https page qualifies.
        r.error = QStringLiteral("the release feed names no https release page.");
        return r;
    }
    r.kind = Result::Kind::updateAvailable;
    r.releaseUrl = link;
    return r;
}

void UpdateChecker::finish(const Result& result, bool userInitiated)
{
    // Only failures are logged; every result is emitted.
    if (result.kind == Result::Kind::failed)
        kavriLog(QStringLiteral("[Updater] ") + result.description());
    Q_EMIT checkFinished(result, userInitiated);
}
