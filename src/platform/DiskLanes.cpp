#include "platform/DiskLanes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QThreadPool>

#include <utility>

namespace {

QByteArray systemMountTable()
{
    // Its own file system; reading it asks no mount anything.
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The table writes a space, tab, line break and backslash in a name as a backslash and three octal
// digits.
QString unescaped(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size() && field.at(i + 1) >= '0' && field.at(i + 1) <= '7') {
            bytes.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            bytes.append(field.at(i));
        }
    }
    return QFile::decodeName(bytes);
}

// Every DiskLanes made, for waitForEveryLane.
QMutex everyLaneLock;
QList<DiskLanes*>& everyLanes()
{
    static QList<DiskLanes*> made;
    return made;
}

} // namespace

// The lanes are never deleted (a pool waits for its jobs when it goes, and a job may be stuck on a
// mount), so their jobs would run on into the static objects' destruction after main and use what is
// gone (the MIME database's lock, a listing's caches). As Qt waits for its global pool, the application
// gives the lanes' jobs a short while to end when it goes; only one stuck on a mount is left running.
static void waitForTheLanesAtExit()
{
    DiskLanes::waitForEveryLane(1000);
}

DiskLanes::DiskLanes(QString name, int threadsPerLane, MountTable table)
    : m_name(std::move(name)), m_threadsPerLane(threadsPerLane),
      m_table(table ? std::move(table) : MountTable(systemMountTable))
{
    static const bool waitsAtExit = [] {
        qAddPostRoutine(waitForTheLanesAtExit);
        return true;
    }();
    Q_UNUSED(waitsAtExit);
    const QMutexLocker lock(&everyLaneLock);
    everyLanes().append(this);
}

DiskLanes::~DiskLanes()
{
    const QMutexLocker lock(&everyLaneLock);
    everyLanes().removeOne(this);
}

bool DiskLanes::waitForEveryLane(int msecs)
{
    QList<DiskLanes*> all;
    {
        const QMutexLocker lock(&everyLaneLock);
        all = everyLanes();
    }
    bool done = true;
    for (DiskLanes* lanes : std::as_const(all))
        done = lanes->waitForDone(msecs) && done;
    return done;
}

QStringList DiskLanes::mountPoints(const QByteArray& mountInfo)
{
    QStringList mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id, parent id, device, root, mount point, ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields.at(4).startsWith('/'))
            mounts << unescaped(fields.at(4));
    }
    return mounts;
}

QString DiskLanes::mountOf(const QString& path, const QStringList& mounts)
{
    QString best = QStringLiteral("/");
    for (const QString& mount : mounts) {
        if (mount.size() <= best.size())
            continue;
        if (path == mount || (path.startsWith(mount) && path.at(mount.size()) == QLatin1Char('/')))
            best = mount;
    }
    return best;
}

QThreadPool* DiskLanes::poolFor(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_mountsReadAtMs < 0 || now - m_mountsReadAtMs >= 1000 || now < m_mountsReadAtMs) {
        m_mounts = mountPoints(m_table());
        m_mountsReadAtMs = now;
    }
    const QString mount = mountOf(path, m_mounts);
    QThreadPool*& lane = m_lanes[mount];
    if (!lane) {
        lane = new QThreadPool;
        lane->setObjectName(m_name);
        lane->setMaxThreadCount(m_threadsPerLane);
    }
    return lane;
}

bool DiskLanes::waitForDone(int msecs)
{
    QList<QThreadPool*> lanes;
    {
        const QMutexLocker lock(&m_mutex);
        lanes = m_lanes.values();
    }
    bool done = true;
    for (QThreadPool* lane : std::as_const(lanes))
        done = lane->waitForDone(msecs) && done;
    return done;
}
