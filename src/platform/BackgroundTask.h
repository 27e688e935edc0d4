#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <type_traits>

namespace BackgroundTask {

// Set once nobody wants a job's result any more. A job that takes it (`Result job(const StopFlag&)`)
// reads it between steps and returns early with whatever it has; the result of a stopped job is never
// applied.
using StopFlag = std::atomic_bool;

// The pools for reads and writes of the user's files. The file a view shows may sit on a mount that
// stopped answering, or be a device that blocks despite every care: a job stuck there holds one of
// these threads and never one of the shared pool, which chat history, listings and every other short
// job need. Each mount has a pool of its own (`DiskLanes`), so jobs stuck on one mount never hold up a
// read, a save or a recovery copy on another. The process never waits for them at exit.
inline constexpr int diskThreads = 16;
// The pool of disk work that names no file (the shown text's parse, its joins): no job there waits on
// a mount.
QThreadPool* diskPool();
// The pool of the mount that holds the absolute `path`.
QThreadPool* diskPoolFor(const QString& path);

struct Options
{
    // Where the job runs; the shared pool when null. Work that may block for long (a scan of a slow
    // folder) gets a pool of its own, so it never holds up the short jobs a view waits for.
    QThreadPool* pool = nullptr;
    // A flag the caller keeps to stop the job itself (a newer request supersedes it); run makes one
    // when none is given. Either way it is set when `context` is destroyed.
    std::shared_ptr<StopFlag> stop;
};

// Options for disk work that touches no file: on diskPool().
inline Options onDisk()
{
    Options options;
    options.pool = diskPool();
    return options;
}

// Options for a job that reads or writes at `path`: on the pool of its mount.
inline Options onDisk(const QString& path)
{
    Options options;
    options.pool = diskPoolFor(path);
    return options;
}

// Runs `job` on a thread pool; its plain result is handed to `apply` on the UI thread, and only while
// `context` still exists and the job was not stopped. The job must touch nothing but the values it
// captured (and the stop flag). The returned future carries the same result for a caller that has to
// wait for it. Call on the UI thread.
//
// The result travels as a queued call through the application object, and the context is checked on
// the UI thread, where it lives: no pointer to the context is ever followed off that thread.
// (QFuture::then with a context object, in Qt 6.4, posts from the worker to the context itself,
// which races with the context's deletion and can deliver the result to freed memory.)
template <typename Job, typename Apply> auto run(QObject* context, Job job, Apply apply, Options options = {})
{
    constexpr bool takesStop = std::is_invocable_v<Job&, const StopFlag&>;
    using Result = typename std::conditional_t<takesStop, std::invoke_result<Job&, const StopFlag&>,
                                               std::invoke_result<Job&>>::type;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QPointer<QObject> guard(context);
    std::shared_ptr<StopFlag> stop = options.stop ? options.stop : std::make_shared<StopFlag>(false);
    // The flag is set on the UI thread as the context goes; the connection ends with the job's delivery
    // (or with the context), so a long-lived context does not collect one per job.
    const QMetaObject::Connection stopWithContext =
        context ? QObject::connect(context, &QObject::destroyed, [stop] { stop->store(true); })
                : QMetaObject::Connection();
    QThreadPool* pool = options.pool ? options.pool : QThreadPool::globalInstance();
    pool->start(
        [promise, guard, stop, stopWithContext, job = std::move(job), apply = std::move(apply)]() mutable {
            Result result = [&] {
                if constexpr (takesStop)
                    return job(std::as_const(*stop));
                else
                    return job();
            }();
            promise->addResult(result);
            promise->finish();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard = std::move(guard), stop = std::move(stop), stopWithContext, apply = std::move(apply),
                 result = std::move(result)]() mutable {
                    QObject::disconnect(stopWithContext);
                    if (guard && !stop->load())
                        apply(result);
                },
                Qt::QueuedConnection);
        });
    return future;
}

} // namespace BackgroundTask
