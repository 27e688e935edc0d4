#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

namespace BackgroundTask {

// Runs `job` on the shared thread pool; its plain result is handed to `apply` on the UI thread, and
// only while `context` still exists. The job must touch nothing but the values it captured. The
// returned future carries the same result for a caller that has to wait for it.
//
// The result travels as a queued call through the application object, and the context is checked on
// the UI thread, where it lives: no pointer to the context is ever followed off that thread.
// (QFuture::then with a context object, in Qt 6.4, posts from the worker to the context itself,
// which races with the context's deletion and can deliver the result to freed memory.)
template <typename Job, typename Apply>
auto run(QObject* context, Job job, Apply apply) -> QFuture<std::invoke_result_t<Job>>
{
    using Result = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        [promise, guard, job = std::move(job), apply = std::move(apply)]() mutable {
            Result result = job();
            promise->addResult(result);
            promise->finish();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard = std::move(guard), apply = std::move(apply), result = std::move(result)]() mutable {
                    if (guard)
                        apply(result);
                },
                Qt::QueuedConnection);
        });
    return future;
}

} // namespace BackgroundTask
