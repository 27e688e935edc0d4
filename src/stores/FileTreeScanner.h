#pragma once

#include "stores/FileSystemNode.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <vector>

// The recursive scan behind FileSystemNode::scan. It lists each folder once through its open
// descriptor (entry kinds come with the listing; only unknown kinds cost a stat). A symbolic link is a
// leaf, whatever it points to: a web of links between a few folders would otherwise multiply into
// millions of paths. Selecting such a link still previews the folder it leads to. The device and
// inode of every folder on the current scan path are kept as well, so a folder reached again through
// a bind mount is not descended twice. It never fails and never logs. Given a stop flag, it stops listing
// once the flag is set (from any thread) and returns what it has; whoever set it drops that result.
class FileTreeScanner
{
public:
    explicit FileTreeScanner(const QSet<QString>& ignored, const std::atomic_bool* stop = nullptr)
        : m_ignored(ignored), m_stop(stop)
    {}

    FileSystemNode scan(const QUrl& rootUrl, int depth);

private:
    struct FolderKey
    {
        dev_t device;
        ino_t inode;
    };

    // Lists the folder open at `fd` (takes ownership of it) with the given remaining depth.
    QList<FileSystemNode> listFolder(int fd, const std::shared_ptr<const FileSystemNode::Location>& folder,
                                     int depth);

    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    const QSet<QString>& m_ignored;
    const std::atomic_bool* m_stop;
    std::vector<FolderKey> m_scanPath;
};
