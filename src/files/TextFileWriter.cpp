#include "files/TextFileWriter.h"

#include "files/TextFileIO.h"
#include "platform/FileName.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace TextFileWriter {

namespace {

// The recovery copy the saves of this thread keep (KeepingText); none outside such a scope.
thread_local const KeptText* keptText = nullptr;

// The name every temporary file of a save starts with; a short one of our own, as the target's name
// and a suffix could pass the 255 bytes a name may hold.
constexpr char temporaryPrefix[] = ".kavri-save.";

WriteError errorFor(int code, const QString& fileName,
                    WriteError::Kind accessKind = WriteError::Kind::notWritable)
{
    WriteError error;
    error.fileName = fileName;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        error.kind = WriteError::Kind::noSpace;
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        error.kind = accessKind;
        break;
    default:
        error.kind = WriteError::Kind::other;
        error.detail = QString::fromLocal8Bit(std::strerror(code));
        break;
    }
    return error;
}

// Writes all of `bytes` at the descriptor's offset; 0 or the errno of the failure.
int writeAll(const DiskCalls& disk, int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = disk.write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

// The file the path stands for: a symbolic link is written through to its target.
QString targetOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// The names of the extended attributes of a file, by its name or (empty name) its descriptor; none
// when they cannot be listed (a file system without them lists none).
std::optional<QList<QByteArray>> attributeNames(const QByteArray& file, int fd = -1)
{
    const auto list = [&](char* into, size_t size) {
        return file.isEmpty() ? ::flistxattr(fd, into, size) : ::listxattr(file.constData(), into, size);
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(QList<QByteArray>()) : std::nullopt;
        QByteArray names(qsizetype(size), Qt::Uninitialized);
        const ssize_t got = size == 0 ? 0 : list(names.data(), size_t(names.size()));
        if (got < 0) {
            if (errno == ERANGE)
                continue; // grew meanwhile
            return std::nullopt;
        }
        names.truncate(got);
        QList<QByteArray> split = names.split('\0');
        split.removeAll(QByteArray());
        return split;
    }
    return std::nullopt;
}

// Gives the new file at `fd` what the old `file` had besides its bytes: owner and group, extended
// attributes (user ones, and ACLs, kept as system.posix_acl_access) and mode. False when any of them
// cannot be kept, for want of the right (another owner) or of support.
bool takeOver(const QByteArray& file, const struct stat& old, int fd)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    // First, as a change of owner clears the set-id bits of the mode.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    const std::optional<QList<QByteArray>> names = attributeNames(file);
    const std::optional<QList<QByteArray>> inherited = attributeNames({}, fd);
    if (!names || !inherited)
        return false;
    // What the new file took from its folder (a default ACL) and the old one did not have goes.
    for (const QByteArray& name : *inherited) {
        if (!names->contains(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    }
    for (const QByteArray& name : *names) {
        const ssize_t size = ::getxattr(file.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        const ssize_t got =
            size == 0 ? 0 : ::getxattr(file.constData(), name.constData(), value.data(), size_t(size));
        if (got != size || ::fsetxattr(fd, name.constData(), value.constData(), size_t(size), 0) != 0)
            return false;
    }
    // Last, as an ACL sets the group bits; the mode's group bits and the ACL's mask agree on the old file.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Flushes the folder `folder`, so that a rename or a new name in it reaches the disk with the file;
// 0 or the errno. A file system that cannot flush a folder says EINVAL, which leaves nothing to report.
int syncFolder(const DiskCalls& disk, const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int failure = disk.sync(fd) != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    return failure;
}

// Removes the temporary files that saves into `folder` left when they were ended part way (a kill, a
// power cut). A writer holds a lock on its temporary file from the moment it made it until it is
// renamed; one that can be locked has no writer any more. Only the user's own regular files go.
void removeAbandoned(const QByteArray& folder)
{
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    const int listed = ::dup(dir);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        if (listed >= 0)
            ::close(listed);
        ::close(dir);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, temporaryPrefix, sizeof temporaryPrefix - 1) != 0)
            continue;
        // Never blocks on a pipe put there; a file the user may only write is still opened.
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir, name, O_RDONLY | flags);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(dir, name, O_WRONLY | flags);
        if (fd < 0)
            continue;
        struct stat held;
        struct stat named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(dir, name, 0);
        ::close(fd);
    }
    ::closedir(entries);
    ::close(dir);
}

// Makes the temporary file for `folder` (at `pattern`, which it fills in) and locks it, so that no
// other save takes it for abandoned. One removed between the two as abandoned is made again.
int makeTemporary(QByteArray& pattern, const QByteArray& folder)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        pattern = folder + '/' + temporaryPrefix + "XXXXXX";
        // mkstemp makes it 0600: it holds the user's text before it takes the target's mode.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return -1;
        // A file system without locks (some FUSE mounts) leaves it unlocked; its cleaners cannot lock
        // it either, so they leave it alone.
        const bool locked = ::flock(fd, LOCK_EX) == 0;
        struct stat st;
        if (!locked || (::fstat(fd, &st) == 0 && st.st_nlink > 0))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

struct Replaced
{
    int failure = 0;
    // The target's name now leads to the new file (the folder's flush may still have failed).
    bool renamed = false;
    // The folder took no new file, or the new one could not take the old one's owner or attributes
    // (nothing was touched either way).
    bool inPlaceInstead = false;
};

// Into a temporary file beside the target, then renamed over it, and the folder flushed.
Replaced replaceAtomically(const QString& target, const struct stat& old, QByteArrayView bytes,
                           const DiskCalls& disk)
{
    Replaced result;
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    QByteArray pattern;
    const int fd = makeTemporary(pattern, folder);
    if (fd < 0) {
        result.inPlaceInstead = errno == EACCES || errno == EPERM || errno == EROFS;
        result.failure = errno;
        return result;
    }
    // The lock stays with this second descriptor until the rename is done: the close of the first
    // reports what the file system held back, and lets go of nothing.
    const int lock = ::dup(fd);
    disk.reached(Step::temporaryMade);
    int failure = 0;
    if (!takeOver(QFile::encodeName(target), old, fd)) {
        result.inPlaceInstead = true;
        failure = EPERM;
    }
    if (!failure) {
        failure = writeAll(disk, fd, bytes);
        if (!failure)
            disk.reached(Step::temporaryWritten);
    }
    if (!failure) {
        failure = disk.sync(fd) != 0 ? errno : 0;
        if (!failure)
            disk.reached(Step::temporarySynced);
    }
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(pattern.constData(), targetName.constData()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(pattern.constData());
    } else {
        result.renamed = true;
        disk.reached(Step::renamed);
        // Until the folder is on the disk, a power cut may undo the rename after the save said done.
        failure = syncFolder(disk, folder);
        if (!failure)
            disk.reached(Step::folderSynced);
    }
    if (lock >= 0)
        ::close(lock);
    result.failure = failure;
    return result;
}

// The room a file of `newSize` bytes needs beyond what `st` already holds, with the blocks of pointers
// a file system without extents spends on it (one per block / 4 data blocks, and a few above those).
qint64 roomToGrow(const struct stat& st, qint64 newSize)
{
    const qint64 block = st.st_blksize > 0 ? qint64(st.st_blksize) : 4096;
    const qint64 grow = (newSize + block - 1) / block * block - qint64(st.st_blocks) * 512;
    if (grow <= 0)
        return 0;
    return grow + (grow / block / (block / 4) + 3) * block;
}

// Reads `length` bytes from the start of the file; none when that fails.
std::optional<QByteArray> readHead(int fd, qint64 length)
{
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(length - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

struct InPlace
{
    int failure = 0;
    // A byte of the file may have changed (even when the old ones were put back).
    bool reached = false;
    // It may have, and the old bytes could not be put back.
    bool damaged = false;
};

// Flushes the file to the device; 0 or the errno. A file system that cannot sync says EINVAL, which
// leaves nothing unflushed to report.
int syncFile(const DiskCalls& disk, int fd)
{
    return disk.sync(fd) != 0 && errno != EINVAL ? errno : 0;
}

// Makes the file hold exactly `old` again, whatever a failed write left in it: every old byte first,
// then its length, when that changed (a longer text), then flushed. The bytes go first: a file whose
// length never changed (a shorter text cut short by a failing ftruncate) needs nothing more. False
// when any step fails.
bool putBack(const DiskCalls& disk, int fd, QByteArrayView old)
{
    if (::lseek(fd, 0, SEEK_SET) != 0 || writeAll(disk, fd, old) != 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (qint64(st.st_size) != old.size() && disk.truncate(fd, off_t(old.size())) != 0)
        return false;
    return syncFile(disk, fd) == 0;
}

// Over the existing file's own bytes, so every name of it sees the new content. Before a byte changes,
// the room for a longer text is claimed (fallocate) or, where the file system cannot claim it, found
// free (statvfs); all of the old bytes are kept, and put back when any step fails (another writer may
// fill the disk meanwhile, NFS tells of a full disk only at fsync, and a failing disk or a dropped
// mount fails the fsync with EIO). A shorter text cuts the file only once it is on the disk, so that
// until then the old tail still stands where it was and putting it back claims no room.
InPlace writeInPlace(const QString& target, QByteArrayView bytes, const DiskCalls& disk)
{
    InPlace result;
    const QByteArray name = QFile::encodeName(target);
    bool readable = true;
    // The target is the file a link led to, found a moment ago: a link or a pipe put there since is
    // refused, not followed or waited on.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(name.constData(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = ::open(name.constData(), O_WRONLY | flags);
    }
    if (fd < 0) {
        result.failure = errno;
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.failure = errno;
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.failure = EINVAL;
        ::close(fd);
        return result;
    }
    const qint64 oldSize = qint64(st.st_size);
    const qint64 newSize = bytes.size();
    if (newSize > oldSize) {
        const int reserved = disk.reserve(fd, newSize);
        if (reserved == ENOSPC || reserved == EDQUOT) {
            result.failure = reserved;
        } else if (reserved != 0) {
            const std::optional<qint64> free = disk.freeBytes(fd);
            if (free && *free < roomToGrow(st, newSize))
                result.failure = ENOSPC;
        }
        if (result.failure) {
            ::close(fd);
            return result;
        }
    }
    std::optional<QByteArray> old;
    if (readable) {
        old = readHead(fd, oldSize);
        if (!old) {
            result.failure = errno ? errno : EIO;
            ::close(fd);
            return result;
        }
    }

    // Cut off part way, the file holds neither text: the new one is on the disk elsewhere first.
    const KeptText* kept = keptText;
    if (kept && kept->keep) {
        if (!kept->keep()) {
            result.failure = -1;
            ::close(fd);
            return result;
        }
        disk.reached(Step::copyKept);
    }

    result.reached = true;
    int failure = ::lseek(fd, 0, SEEK_SET) < 0 ? errno : 0;
    if (!failure) {
        failure = writeAll(disk, fd, bytes);
        if (!failure)
            disk.reached(Step::overwritten);
    }
    if (!failure) {
        failure = syncFile(disk, fd);
        if (!failure)
            disk.reached(Step::overwriteSynced);
    }
    if (!failure && newSize < oldSize) {
        failure = disk.truncate(fd, off_t(newSize)) != 0 ? errno : 0;
        if (!failure) {
            disk.reached(Step::cut);
            failure = syncFile(disk, fd);
        }
        if (!failure)
            disk.reached(Step::cutSynced);
    }
    // A file we could not read (write-only to us) has no old bytes to go back.
    if (failure)
        result.damaged = !old || !putBack(disk, fd, *old);
    if (::close(fd) != 0 && !failure)
        failure = errno;
    result.failure = failure;
    // Only a file that holds the new text lets the copy go: after a failure the copy is the edits'
    // only whole text on the disk, and stays until a save succeeds or the user lets it go.
    if (kept && kept->drop && !failure) {
        kept->drop();
        disk.reached(Step::copyDropped);
    }
    return result;
}

// A file that did not exist: created with the usual permissions (the process's umask applies).
int createNew(const QString& target, QByteArrayView bytes, const DiskCalls& disk)
{
    const QByteArray name = QFile::encodeName(target);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int failure = writeAll(disk, fd, bytes);
    if (!failure && disk.sync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    // The new name reaches the disk with its folder.
    if (!failure)
        failure = syncFolder(disk, QFile::encodeName(QFileInfo(target).absolutePath()));
    if (failure)
        ::unlink(name.constData());
    return failure;
}

// The digest of the regular file at `path`, as hashOfFile; `error` tells a read that failed (0 when
// the file is only too large to hold).
std::optional<QByteArray> hashOrError(const QString& path, int& error)
{
    error = 0;
    errno = 0;
    RegularFile file = RegularFile::open(path);
    if (!file.isOpen()) {
        if (file.refusal() == RegularFile::Refusal::unreadable)
            error = errno ? errno : EIO;
        return std::nullopt;
    }
    if (file.size() > TextFileIO::editableLimit)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = TextFileIO::editableLimit + 1;
    while (left > 0) {
        errno = 0;
        const std::optional<QByteArray> chunk = file.read(std::min<qint64>(left, qint64(1) << 20));
        if (!chunk) {
            error = errno ? errno : EIO;
            return std::nullopt;
        }
        if (chunk->isEmpty())
            break;
        hash.addData(*chunk);
        left -= chunk->size();
    }
    // Grown past what an editor ever holds since it was opened: no text of ours matches it.
    if (left <= 0)
        return std::nullopt;
    return hash.result();
}

} // namespace

QByteArray contentHash(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QByteArray> hashOfFile(const QString& path)
{
    int error = 0;
    return hashOrError(path, error);
}

KeepingText::KeepingText(KeptText kept) : m_outer(keptText), m_kept(std::move(kept))
{
    keptText = &m_kept;
}

KeepingText::~KeepingText()
{
    keptText = m_outer;
}

const DiskCalls& DiskCalls::system()
{
    static const DiskCalls calls{
        [](int fd, qint64 length) {
            return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(length)) == 0 ? 0 : errno;
        },
        [](int fd) -> std::optional<qint64> {
            struct statvfs fs;
            // A file system that counts no blocks (many FUSE mounts) tells nothing about its room.
            if (::fstatvfs(fd, &fs) != 0 || fs.f_blocks == 0)
                return std::nullopt;
            return qint64(fs.f_bavail) * qint64(fs.f_frsize);
        },
        [](int fd, const char* data, size_t size) { return ::write(fd, data, size); }};
    return calls;
}

QString WriteError::description() const
{
    if (fileMayBeDamaged) {
        WriteError cause = *this;
        cause.fileMayBeDamaged = false;
        return QStringLiteral("%1. The file may be damaged; your edits stay here and in a recovery copy")
            .arg(cause.description());
    }
    // The full name: the message is shown on one line cut in its middle, which keeps the reason at its
    // end, and a name cut here as well would carry two ellipses.
    const QString& name = fileName;
    switch (kind) {
    case Kind::noSpace:
        return QStringLiteral("Not enough disk space");
    case Kind::notWritable:
        return QStringLiteral("%1 is not writable").arg(name);
    case Kind::folderNotWritable:
        return QStringLiteral("The folder of %1 is not writable").arg(name);
    case Kind::nameNotUtf8:
        return QStringLiteral("The file name is not valid UTF-8");
    case Kind::notRegularFile:
        return QStringLiteral("Cannot save %1: not a regular file").arg(name);
    case Kind::unreadable:
        return QStringLiteral("Cannot save %1: it could not be read to see whether it changed on disk (%2)")
            .arg(name, detail);
    case Kind::notKept:
        return QStringLiteral("Cannot save %1: a recovery copy of your edits could not be written first")
            .arg(name);
    case Kind::other:
        break;
    }
    return QStringLiteral("Cannot save %1: %2").arg(name, detail);
}

SaveOutcome save(const QString& path, const QByteArray& bytes, const std::optional<LoadedFile>& loaded,
                 Mode mode, const DiskCalls& disk)
{
    SaveOutcome outcome;
    const QString target = targetOf(path);
    const QString fileName = QFileInfo(target).fileName();
    // Spelled into bytes, such a path names another file, which may well exist.
    if (FileName::didNotDecode(path) || FileName::didNotDecode(target)) {
        outcome.error.kind = WriteError::Kind::nameNotUtf8;
        outcome.error.fileName = fileName;
        return outcome;
    }
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        outcome.error.kind = WriteError::Kind::notRegularFile;
        outcome.error.fileName = fileName;
        return outcome;
    }

    if (mode == Mode::ifUnchanged) {
        const bool loadedExisting = loaded && loaded->hash.has_value();
        bool changed = false;
        if (!exists) {
            if (loadedExisting) {
                outcome.status = SaveOutcome::Status::deletedOnDisk;
                return outcome;
            }
        } else if (!loadedExisting) {
            changed = true; // never read, or created since it was found missing
        } else {
            // The bytes decide: a rewrite that kept size and time is a change, a touch is not. So does
            // the file itself: the same bytes in another file (a link put in its place) are another
            // file, which the write would go into.
            changed = !loaded->metadata.isSameFile(MarkdownFileMetadata::read(path));
            if (!changed) {
                int readError = 0;
                changed = hashOrError(target, readError) != loaded->hash;
                // A file that cannot be read now may well be unchanged: that is no reason to offer to
                // write over it, and the user is told what stood in the way.
                if (changed && readError) {
                    outcome.error.kind = WriteError::Kind::unreadable;
                    outcome.error.fileName = fileName;
                    outcome.error.detail = QString::fromLocal8Bit(std::strerror(readError));
                    return outcome;
                }
            }
        }
        if (changed) {
            outcome.status = SaveOutcome::Status::changedOnDisk;
            return outcome;
        }
    } else if (!exists) {
        // Written again where it was, its folder too if that went with it.
        QDir().mkpath(QFileInfo(target).absolutePath());
    }
    removeAbandoned(QFile::encodeName(QFileInfo(target).absolutePath()));

    int failure = 0;
    if (!exists) {
        failure = createNew(target, bytes, disk);
        if (failure) {
            outcome.error = errorFor(failure, fileName, WriteError::Kind::folderNotWritable);
            return outcome;
        }
    } else {
        // Asked with the file-system identity, as the write itself will be.
        if (::faccessat(AT_FDCWD, QFile::encodeName(target).constData(), W_OK, AT_EACCESS) != 0) {
            outcome.error = errorFor(errno, fileName);
            return outcome;
        }
        bool inPlace = st.st_nlink > 1;
        bool reached = false;
        if (!inPlace) {
            const Replaced replaced = replaceAtomically(target, st, bytes, disk);
            failure = replaced.failure;
            reached = replaced.renamed;
            // A folder that takes no new file, or a file whose owner or attributes a new one cannot
            // take, still lets a writable file be written in place.
            if (failure && replaced.inPlaceInstead) {
                inPlace = true;
                failure = 0;
            }
        }
        bool damaged = false;
        if (inPlace) {
            const InPlace written = writeInPlace(target, bytes, disk);
            failure = written.failure;
            reached = written.reached;
            damaged = written.damaged;
            if (failure < 0) {
                outcome.error.kind = WriteError::Kind::notKept;
                outcome.error.fileName = fileName;
                return outcome;
            }
        }
        if (failure) {
            // What the failed write left is ours, not another program's change.
            if (reached) {
                if (std::optional<QByteArray> hash = hashOfFile(target))
                    outcome.leftOnDisk = LoadedFile{MarkdownFileMetadata::read(path), std::move(hash)};
            }
            outcome.error = errorFor(failure, fileName);
            outcome.error.fileMayBeDamaged = damaged;
            return outcome;
        }
    }
    outcome.status = SaveOutcome::Status::written;
    outcome.metadata = MarkdownFileMetadata::read(path);
    outcome.hash = contentHash(bytes);
    return outcome;
}

} // namespace TextFileWriter
