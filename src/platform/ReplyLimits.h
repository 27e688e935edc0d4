#pragma once

#include <QString>

class QNetworkReply;

// The bounds every request to a hosted service gets. A reply growing past its size bound is aborted
// while it arrives, and a request still running at its deadline is aborted whatever it is doing (a
// server sending a byte now and then never trips an idle time-out). The reason for an abort stays on
// the reply, so the one reading it can say what happened.
namespace ReplyLimits {

constexpr qint64 maxReplyBytes = 1024 * 1024;
constexpr int deadlineMs = 30000;

enum class Abort
{
    none,
    tooLarge,
    deadline,
};

void apply(QNetworkReply* reply, int deadlineMs = ReplyLimits::deadlineMs, qint64 maxBytes = maxReplyBytes);

// Why `reply` was aborted by the bounds, if it was.
Abort abortReason(const QNetworkReply* reply);
// What the user reads for an abort: "The service's answer was too large.", or that it took too long.
QString description(Abort abort);

} // namespace ReplyLimits
