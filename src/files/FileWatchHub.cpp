/*
 * Shares one QFileSystemWatcher among holders and keeps, for each path, the set of holders that
 * asked for it. The watcher's file and directory signals both go out as changed, and unwatchAll
 * drops a path from the watcher once its last holder leaves.
 */
#include "files/FileWatchHub.h"

#include <QCoreApplication>
#include <QPointer>

FileWatchHub& FileWatchHub::shared()
{
    static QPointer<FileWatchHub> hub;
    if (!hub)
        hub = new FileWatchHub(QCoreApplication::instance());
    return *hub;
}

FileWatchHub::FileWatchHub(QObject* parent) : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatchHub::changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatchHub::changed);
}

FileWatchHub::~FileWatchHub() = default;

void FileWatchHub::watch(const QObject* holder, const QString& path)
{
    m_holders[path].insert(holder);
    // Checks the watcher's current lists rather than m_holders, so a path the system has stopped
    // watching gets added again.
    if (!m_watcher.files().contains(path) && !m_watcher.directories().contains(path))
        m_watcher.addPath(path);
}

void FileWatchHub::unwatchAll(const QObject* holder)
{
    for (auto it = m_holders.begin(); it != m_holders.end();) {
        it->remove(holder);
        if (!it->isEmpty()) {
            ++it;
            continue;
        }
        m_watcher.removePath(it.key());
        it = m_holders.erase(it);
    }
}

QStringList FileWatchHub::watchedPaths() const
{
    return m_watcher.files() + m_watcher.directories();
}
