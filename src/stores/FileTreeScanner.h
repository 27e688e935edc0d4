#pragma once

#include "stores/FileSystemNode.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <sys/types.h>

#include <vector>

// The recursive scan behind FileSystemNode::scan. It lists each folder once through its open
// descriptor (entry kinds come with the listing; only links and unknown kinds cost a stat), and keeps
// the device and inode of every folder on the current scan path so a link that leads back up is
// listed without descending. It never fails and never logs.
class FileTreeScanner
{
public:
    explicit FileTreeScanner(const QSet<QString>& ignored) : m_ignored(ignored) {}

    FileSystemNode scan(const QUrl& rootUrl, int depth);

private:
    struct FolderKey
    {
        dev_t device;
        ino_t inode;
    };

    // Lists the folder open at `fd` (takes ownership of it) with the given remaining depth.
    QList<FileSystemNode> listFolder(int fd, const QString& path, const QString& id, int depth);

    const QSet<QString>& m_ignored;
    std::vector<FolderKey> m_scanPath;
};
