#include "stores/FileTreeScanner.h"

#include "platform/StandardPath.h"

#include <QFile>
#include <QStringBuilder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The child's path under a parent path; "/" is its own separator.
QString childPath(const QString& parent, const QString& name)
{
    if (parent.endsWith(QLatin1Char('/')))
        return parent % name;
    return parent % QLatin1Char('/') % name;
}

} // namespace

FileSystemNode FileTreeScanner::scan(const QUrl& rootUrl, int depth)
{
    const QString path = rootUrl.isLocalFile() ? rootUrl.toLocalFile() : rootUrl.path();
    const QString id = StandardPath::standardized(path);

    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    if (encoded.isEmpty() || ::stat(encoded.constData(), &st) != 0)
        return FileSystemNode(path, id, false, {});
    const bool isDirectory = S_ISDIR(st.st_mode);
    if (!isDirectory || depth <= 0)
        return FileSystemNode(path, id, isDirectory, {});

    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileSystemNode(path, id, true, {});
    m_scanPath.clear();
    return FileSystemNode(path, id, true, listFolder(fd, path, id, depth));
}

QList<FileSystemNode> FileTreeScanner::listFolder(int fd, const QString& path, const QString& id, int depth)
{
    struct stat folderStat;
    if (::fstat(fd, &folderStat) != 0) {
        ::close(fd);
        return {};
    }
    const bool onScanPath = std::any_of(m_scanPath.begin(), m_scanPath.end(), [&](const FolderKey& key) {
        return key.device == folderStat.st_dev && key.inode == folderStat.st_ino;
    });
    if (onScanPath) {
        ::close(fd);
        return {};
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    m_scanPath.push_back(FolderKey{folderStat.st_dev, folderStat.st_ino});

    QList<FileSystemNode> children;
    while (const dirent* entry = ::readdir(dir)) {
        if (stopped())
            break;
        const char* rawName = entry->d_name;
        // Hidden entries ("." and ".." among them) never enter a tree.
        if (rawName[0] == '.')
            continue;
        const QString name = QFile::decodeName(rawName);
        if (m_ignored.contains(name))
            continue;

        bool isDirectory = false;
        switch (entry->d_type) {
        case DT_DIR:
            isDirectory = true;
            break;
        case DT_UNKNOWN: {
            // An unreadable kind counts as a file.
            struct stat st;
            isDirectory = ::fstatat(fd, rawName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            break;
        }
        default:
            break;
        }

        QString entryPath = childPath(path, name);
        // Scanned from a standardized root, the listed path is its own id: share one string.
        QString entryId = path == id ? entryPath : childPath(id, name);
        QList<FileSystemNode> grandChildren;
        if (isDirectory && depth - 1 > 0) {
            const int childFd = ::openat(fd, rawName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (childFd >= 0)
                grandChildren = listFolder(childFd, entryPath, entryId, depth - 1);
        }
        children.append(
            FileSystemNode(std::move(entryPath), std::move(entryId), isDirectory, std::move(grandChildren)));
    }
    ::closedir(dir);
    m_scanPath.pop_back();

    FileSystemNode::sortChildren(children);
    return children;
}
