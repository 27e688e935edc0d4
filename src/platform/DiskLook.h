#pragma once

#include "platform/BackgroundTask.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

// A short look at the disk (a stat, a check that a folder exists) that the UI thread needs before it
// goes on, made on the lane of the path's mount: a call on a mount that stopped answering never
// returns, and no call on a workspace's files is made on the UI thread. The UI thread waits for the
// answer a short while only; when it has none by then it goes on without it, and the answer, should it
// ever come, goes to `late` on the UI thread while `context` lives.
namespace DiskLook {

// What a view shows for a path whose look found no answer.
inline QString notAnsweringText()
{
    return QStringLiteral("Not answering");
}

// Long enough for any disk that answers; short enough that a mount that does not goes unnoticed.
inline constexpr int waitMs = 100;

template <typename Result>
std::optional<Result> within(QObject* context, const QString& path, std::function<Result()> look,
                             std::function<void(const Result&)> late, int ms = waitMs)
{
    struct Answer
    {
        QMutex lock;
        QWaitCondition given;
        std::optional<Result> result;
        bool givenUp = false;
    };
    const auto answer = std::make_shared<Answer>();
    BackgroundTask::run(
        context,
        [answer, look = std::move(look)] {
            Result result = look();
            const QMutexLocker locker(&answer->lock);
            if (answer->givenUp)
                return std::optional<Result>(std::move(result));
            answer->result = std::move(result);
            answer->given.wakeAll();
            return std::optional<Result>();
        },
        [late = std::move(late)](const std::optional<Result>& result) {
            if (result && late)
                late(*result);
        },
        BackgroundTask::onDisk(path));
    const QDeadlineTimer deadline(ms);
    QMutexLocker locker(&answer->lock);
    while (!answer->result) {
        if (!answer->given.wait(&answer->lock, deadline))
            break;
    }
    if (!answer->result)
        answer->givenUp = true;
    return std::move(answer->result);
}

} // namespace DiskLook
