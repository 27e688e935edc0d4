#include "platform/BackgroundTask.h"

#include "platform/DiskLanes.h"

namespace BackgroundTask {

QThreadPool* diskPool()
{
    // Never deleted: a QThreadPool waits for its jobs when it goes, and a read stuck on a hung mount
    // must not hold up the end of the process. The threads simply end with it.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("kavri-disk"));
        made->setMaxThreadCount(diskThreads);
        return made;
    }();
    return pool;
}

QThreadPool* diskPoolFor(const QString& path)
{
    // Never deleted, as above.
    static DiskLanes* const lanes = new DiskLanes(QStringLiteral("kavri-disk"), diskThreads);
    return lanes->poolFor(path);
}

} // namespace BackgroundTask
