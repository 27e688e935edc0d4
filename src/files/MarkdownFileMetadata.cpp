/*
 * Reads a file's status through stat into a MarkdownFileMetadata. It turns the modification time
 * into microseconds from the 2001 reference. fingerprint joins the path, size and that time with
 * underscores.
 */
#include "files/MarkdownFileMetadata.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Seconds from 1970-01-01 to 2001-01-01 UTC.
constexpr qint64 referenceEpochOffset = 978307200;

} // namespace

qint64 MarkdownFileMetadata::referenceMicroseconds(qint64 seconds, qint64 nanoseconds)
{
    const qint64 totalNs = (seconds - referenceEpochOffset) * 1'000'000'000 + nanoseconds;
    // Rounds half away from zero on both sides of the reference: 1500 ns gives 2 µs, and -1500 ns
    // gives -2 µs.
    return totalNs >= 0 ? (totalNs + 500) / 1000 : -((-totalNs + 500) / 1000);
}

MarkdownFileMetadata MarkdownFileMetadata::read(const QString& path)
{
    MarkdownFileMetadata m;
    m.path = path;
    struct stat st;
    // stat, not lstat: a symbolic link must be judged by the file it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return m;
    m.byteCount = quint64(st.st_size);
    m.modifiedTime = referenceMicroseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    m.device = quint64(st.st_dev);
    m.inode = quint64(st.st_ino);
    return m;
}

MarkdownFileMetadata MarkdownFileMetadata::read(const QUrl& fileUrl)
{
    // A URL that is not local passes its path part as the path.
    return read(fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.path());
}

QString MarkdownFileMetadata::fingerprint() const
{
    return path + QLatin1Char('_') + QString::number(byteCount) + QLatin1Char('_') +
           QString::number(modifiedTime);
}
