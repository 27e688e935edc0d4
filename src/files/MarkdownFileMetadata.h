#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

// A file's path, size and modification time: the preview's only means of noticing that a shown file
// changed on disk (nothing watches files). Reading it never fails: a missing or unreadable file gives
// size and time 0, so its fingerprint differs from any taken of a real file. It follows symbolic
// links, so a linked file is judged by its target. Safe to build on any thread.
struct MarkdownFileMetadata
{
    // As given, not standardized.
    QString path;
    quint64 byteCount = 0;
    // Microseconds since 2001-01-01 00:00:00 UTC, rounded half away from zero.
    qint64 modifiedTime = 0;
    // Which file the path led to (its device and inode, 0 when nothing could be read): a link to
    // another file put in its place keeps size, bytes and perhaps time, but not these. They are not
    // part of the fingerprint, which the rendered view keys its layout on.
    quint64 device = 0;
    quint64 inode = 0;

    static MarkdownFileMetadata read(const QString& path);
    static MarkdownFileMetadata read(const QUrl& fileUrl);
    // Microseconds since 2001-01-01 UTC of a POSIX time (seconds and nanoseconds since 1970).
    static qint64 referenceMicroseconds(qint64 seconds, qint64 nanoseconds);

    QString fingerprint() const;
    // Whether both were read from the same file (device and inode), whatever its state.
    bool isSameFile(const MarkdownFileMetadata& other) const
    {
        return device == other.device && inode == other.inode;
    }

    friend bool operator==(const MarkdownFileMetadata&, const MarkdownFileMetadata&) = default;
};
