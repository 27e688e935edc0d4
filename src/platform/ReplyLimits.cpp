/*
 * apply() bounds a reply by size and by a fixed deadline, and both routes lead to abortFor.
 * abortFor tags the reply with its reason before aborting it. abortReason later reads that tag
 * back, and description turns it into the sentence the user sees.
 */
#include "platform/ReplyLimits.h"

#include <QNetworkReply>
#include <QTimer>

namespace ReplyLimits {

namespace {

constexpr char kAbortProperty[] = "kavriAbortReason";

void abortFor(QNetworkReply* reply, Abort reason)
{
    // A late tick of the timer or of download progress leaves a reply that has already finished,
    // and its reason, untouched.
    if (reply->isFinished())
        return;
    // The tag is set before abort(), so any handler the abort triggers already sees the reason.
    reply->setProperty(kAbortProperty, int(reason));
    reply->abort();
}

} // namespace

void apply(QNetworkReply* reply, int deadlineMs, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64) {
                         if (received > maxBytes)
                             abortFor(reply, Abort::tooLarge);
                     });
    // Parented to the reply: gone with it, and never fires for a reply that has been deleted.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { abortFor(reply, Abort::deadline); });
    // Stopping the timer when the reply finishes keeps a completed reply from being marked as
    // timed out.
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
}

Abort abortReason(const QNetworkReply* reply)
{
    const QVariant reason = reply->property(kAbortProperty);
    // No tag means the bounds never aborted this reply, even if it failed for some other reason.
    return reason.isValid() ? Abort(reason.toInt()) : Abort::none;
}

QString description(Abort abort)
{
    switch (abort) {
    case Abort::none:
        break;
    case Abort::tooLarge:
        return QStringLiteral("The service's answer was too large.");
    case Abort::deadline:
        return QStringLiteral("The service did not answer in time.");
    }
    return {};
}

} // namespace ReplyLimits
