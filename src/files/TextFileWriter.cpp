#include "files/TextFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TextFileWriter {

namespace {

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
int writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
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

// Into a temporary file beside the target, then renamed over it. 0 or the errno of the failure;
// `noTempFile` tells that the folder took no new file (nothing was touched).
int replaceAtomically(const QString& target, QByteArrayView bytes, mode_t permissions, bool* noTempFile)
{
    const QFileInfo info(target);
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        *noTempFile = true;
        return errno;
    }
    int failure = writeAll(fd, bytes);
    if (!failure && ::fchmod(fd, permissions) != 0)
        failure = errno;
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(pattern.constData(), QFile::encodeName(target).constData()) != 0)
        failure = errno;
    if (failure)
        ::unlink(pattern.constData());
    return failure;
}

// Over the existing file's own bytes, so every name of it sees the new content. Space for a longer
// text is claimed first, so a full disk is found before a byte of the old text is lost.
int writeInPlace(const QString& target, QByteArrayView bytes, qint64 oldSize)
{
    const int fd = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int failure = 0;
    if (bytes.size() > oldSize && ::fallocate(fd, 0, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENODEV && errno != EINVAL)
        failure = errno;
    if (!failure)
        failure = writeAll(fd, bytes);
    if (!failure && ::ftruncate(fd, off_t(bytes.size())) != 0 && errno != EINVAL)
        failure = errno;
    if (!failure && ::fsync(fd) != 0 && errno != EINVAL)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    return failure;
}

// A file that did not exist: created with the usual permissions (the process's umask applies).
int createNew(const QString& target, QByteArrayView bytes)
{
    const QByteArray name = QFile::encodeName(target);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int failure = writeAll(fd, bytes);
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (failure)
        ::unlink(name.constData());
    return failure;
}

} // namespace

QByteArray contentHash(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QByteArray> hashOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

QString WriteError::description() const
{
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
    case Kind::other:
        break;
    }
    return QStringLiteral("Cannot save %1: %2").arg(name, detail);
}

SaveOutcome save(const QString& path, const QByteArray& bytes, const std::optional<LoadedFile>& loaded,
                 Mode mode)
{
    SaveOutcome outcome;
    const QString target = targetOf(path);
    const QString fileName = QFileInfo(target).fileName();
    struct stat st;
    const bool exists = ::stat(QFile::encodeName(target).constData(), &st) == 0;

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
            // The bytes decide: a rewrite that kept size and time is a change, a touch is not.
            changed = hashOfFile(target) != loaded->hash;
        }
        if (changed) {
            outcome.status = SaveOutcome::Status::changedOnDisk;
            return outcome;
        }
    } else if (!exists) {
        // Written again where it was, its folder too if that went with it.
        QDir().mkpath(QFileInfo(target).absolutePath());
    }

    int failure = 0;
    if (!exists) {
        failure = createNew(target, bytes);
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
        bool inPlace = st.st_nlink > 1 || !S_ISREG(st.st_mode);
        if (!inPlace) {
            bool noTempFile = false;
            failure = replaceAtomically(target, bytes, st.st_mode & 07777, &noTempFile);
            // A folder that takes no new file still lets a writable file be written in place.
            if (failure && noTempFile && (failure == EACCES || failure == EPERM || failure == EROFS)) {
                inPlace = true;
                failure = 0;
            }
        }
        if (inPlace)
            failure = writeInPlace(target, bytes, qint64(st.st_size));
        if (failure) {
            outcome.error = errorFor(failure, fileName);
            return outcome;
        }
    }
    outcome.status = SaveOutcome::Status::written;
    outcome.metadata = MarkdownFileMetadata::read(path);
    outcome.hash = contentHash(bytes);
    return outcome;
}

} // namespace TextFileWriter
