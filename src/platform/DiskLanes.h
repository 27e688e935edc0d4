#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>

class QThreadPool;

// Threads for jobs that touch the user's files, a lane (a pool of its own) for each mount. A call on a
// mount that stopped answering (a dropped network mount) never returns, and no stop flag reaches it:
// the jobs stuck there fill only their own mount's lane, and every other mount's reads, writes and scans
// go on. The mount that holds a path is read from the mount table, never from the path itself, which
// would be a call on that very mount; so a link that leads to another mount counts as where it stands.
//
// Lanes live as long as the process and are never waited for at its end.
class DiskLanes final
{
public:
    // The text of the system's mount table (/proc/self/mountinfo), read anew at most once a second.
    using MountTable = std::function<QByteArray()>;

    DiskLanes(QString name, int threadsPerLane, MountTable table = {});
    // The lanes stay: a pool waits for its jobs as it goes, and one stuck on a mount never ends.
    ~DiskLanes();
    DiskLanes(const DiskLanes&) = delete;
    DiskLanes& operator=(const DiskLanes&) = delete;

    // The lane of the mount that holds the absolute `path`. Any thread.
    QThreadPool* poolFor(const QString& path);
    // Waits for every lane, at most `msecs` each (-1: no limit); false on time-out. Tests only.
    bool waitForDone(int msecs);
    // The same for the lanes of every DiskLanes made so far (the disk jobs, the scans, the thumbnails).
    static bool waitForEveryLane(int msecs = -1);

    // The mount points a mount table names, escapes undone.
    static QStringList mountPoints(const QByteArray& mountInfo);
    // The longest of `mounts` that is `path` or holds it; "/" when none does.
    static QString mountOf(const QString& path, const QStringList& mounts);

private:
    QString m_name;
    int m_threadsPerLane;
    MountTable m_table;
    QMutex m_mutex;
    QStringList m_mounts;
    qint64 m_mountsReadAtMs = -1;
    QHash<QString, QThreadPool*> m_lanes;
};
