#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Every open text file is watched through one system watcher. Each watcher is an inotify instance of
// its own, and closing one waits for the kernel to let go of its watches: 5 to 20 ms on the thread
// that closes it, which was the UI thread every time the view of a file went away. Paths are counted
// by holder: a path stays watched while any holder asks for it.
class FileWatchHub final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileWatchHub)

public:
    // The hub of this process, made on first use on the application's thread and deleted with the
    // application object.
    static FileWatchHub& shared();

    explicit FileWatchHub(QObject* parent = nullptr);
    ~FileWatchHub() override;

    // Watches `path`, a file or a folder that exists, for `holder`. Asking again watches it afresh if
    // the system let it go (a file deleted, or replaced by a rename, is a new file to it).
    void watch(const QObject* holder, const QString& path);
    // Every path `holder` asked for; a path no holder asks for any more is no longer watched.
    void unwatchAll(const QObject* holder);
    QStringList watchedPaths() const;

Q_SIGNALS:
    // A watched file or folder changed; every holder hears of it and picks its own.
    void changed(const QString& path);

private:
    QFileSystemWatcher m_watcher;
    QHash<QString, QSet<const QObject*>> m_holders;
};
