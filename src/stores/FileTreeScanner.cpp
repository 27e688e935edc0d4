/*
 * Builds a tree with POSIX calls. scan stats the root and opens it as a folder; listFolder then
 * reads that folder's entries through its descriptor and recurses with openat, passing one less
 * depth each level. m_scanPath holds the device and inode of every folder currently being listed;
 * each is pushed before reading and popped after, so a folder already on that path comes back
 * empty. Every descriptor opened is handed to listFolder, which closes it on every return path.
 */
#include "stores/FileTreeScanner.h"

#include "platform/FileName.h"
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
    // A URL that is not a local file falls back to its path component.
    const QString path = rootUrl.isLocalFile() ? rootUrl.toLocalFile() : rootUrl.path();
    const QString id = StandardPath::standardized(path);

    const auto location =
        std::make_shared<const FileSystemNode::Location>(FileSystemNode::Location{path, id});

    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    // An empty encoding or a failed stat yields a file node with no children. stat follows links,
    // so a root that is a link to a folder is scanned as a folder.
    if (encoded.isEmpty() || ::stat(encoded.constData(), &st) != 0)
        return FileSystemNode(location, false, {});
    const bool isDirectory = S_ISDIR(st.st_mode);
    // A depth of 0 or less gives a folder node with no children, and the folder is never opened.
    if (!isDirectory || depth <= 0)
        return FileSystemNode(location, isDirectory, {});

    // O_DIRECTORY makes the open fail unless the path is still a folder; O_CLOEXEC keeps the
    // descriptor out of spawned processes.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FileSystemNode(location, true, {});
    // The scan path starts empty for each root, so folders left over from an earlier scan by this
    // scanner never block this one.
    m_scanPath.clear();
    return FileSystemNode(location, true, listFolder(fd, location, depth));
}

QList<FileSystemNode>
FileTreeScanner::listFolder(int fd, const std::shared_ptr<const FileSystemNode::Location>& folder, int depth)
{
    struct stat folderStat;
    // fstat on the open descriptor identifies the folder that was actually opened, whatever path
    // led to it.
    if (::fstat(fd, &folderStat) != 0) {
        ::close(fd);
        return {};
    }
    const bool onScanPath = std::any_of(m_scanPath.begin(), m_scanPath.end(), [&](const FolderKey& key) {
        return key.device == folderStat.st_dev && key.inode == folderStat.st_ino;
    });
    // A folder already being listed further up gets no children, which ends the cycle at this
    // level.
    if (onScanPath) {
        ::close(fd);
        return {};
    }
    // Once fdopendir succeeds, the DIR owns fd and closedir below closes it; before that, each
    // failure path closes fd by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    // Pushed only after every early return, so each push has exactly one matching pop after the
    // loop.
    m_scanPath.push_back(FolderKey{folderStat.st_dev, folderStat.st_ino});

    QList<FileSystemNode> children;
    while (const dirent* entry = ::readdir(dir)) {
        // After the stop flag is set, the listing ends here and the partial children are still
        // sorted and returned; outer levels stop at their next entry.
        if (stopped())
            break;
        const char* rawName = entry->d_name;
        // Hidden entries ("." and ".." among them) never enter a tree.
        if (rawName[0] == '.')
            continue;
        // A name that is not UTF-8 keeps its mark, so that it is never taken for a real name.
        const QString name = FileName::decode(rawName);
        if (m_ignored.contains(name))
            continue;

        bool isDirectory = false;
        // DT_LNK and every other kind fall through to default and count as files, so a link is
        // never descended.
        switch (entry->d_type) {
        case DT_DIR:
            isDirectory = true;
            break;
        case DT_UNKNOWN: {
            // An unreadable kind counts as a file.
            struct stat st;
            // AT_SYMLINK_NOFOLLOW keeps a link whose kind came back unknown from counting as a
            // folder.
            isDirectory = ::fstatat(fd, rawName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            break;
        }
        default:
            break;
        }

        QList<FileSystemNode> grandChildren;
        // Example: at depth 2, a subfolder is opened because 2 - 1 > 0 and is listed at depth 1;
        // its own subfolders are not opened because 1 - 1 = 0, so they stay childless.
        if (isDirectory && depth - 1 > 0) {
            const int childFd = ::openat(fd, rawName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // A subfolder that cannot be opened remains a folder node with no children.
            if (childFd >= 0) {
                QString entryPath = childPath(folder->path, name);
                // Scanned from a standardized root, the listed path is its own id: share one string.
                QString entryId = folder->path == folder->id ? entryPath : childPath(folder->id, name);
                const auto location = std::make_shared<const FileSystemNode::Location>(
                    FileSystemNode::Location{std::move(entryPath), std::move(entryId)});
                grandChildren = listFolder(childFd, location, depth - 1);
            }
        }
        // Each entry shares the parent's Location and stores only its name; a subfolder's own
        // Location is held only by that subfolder's entries.
        children.append(FileSystemNode(folder, name, isDirectory, std::move(grandChildren)));
    }
    ::closedir(dir);
    m_scanPath.pop_back();

    // Each folder is sorted once after its listing, because readdir returns entries in no fixed
    // order.
    FileSystemNode::sortChildren(children);
    return children;
}
