#pragma once

#include "files/TextFileCodec.h"

#include <QString>

#include <optional>

// The preview's file reads (the writes are TextFileWriter's). Every read here runs on a worker thread: it
// takes plain values, touches no widget and no store, and returns plain values.
namespace TextFileIO {

struct EditableLoad
{
    enum class Status
    {
        loaded,
        // Nothing at the path: editing creates the file.
        missing,
        // Something is there but could not be read as UTF-8 text; it must never be overwritten.
        unreadable
    };
    Status status = Status::missing;
    QString text;
    TextFileCodec codec;
    // Digest of the bytes read (TextFileWriter::contentHash); empty when nothing was read.
    QByteArray hash;
    // Lines of `text`: its pieces between "\n", at least 1. Counted here so that the view, which sizes
    // its line-number gutter from it before the text goes in, does not walk a long text to know.
    qsizetype lineCount = 1;
    // The length of its longest line in UTF-16 units, measured here for the same reason: the view lays
    // a text with very long lines out in another way, and walking 50 MB to know takes the window tens
    // of milliseconds.
    qsizetype longestLine = 0;
};

// Lines of a text: its pieces between "\n" (so a trailing "\n" adds an empty line), at least 1.
inline qsizetype lineCountOf(QStringView text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

// The length of the longest line of a text (its pieces between "\n") in UTF-16 units.
qsizetype longestLineOf(QStringView text);

// The largest file the editable text path holds; a larger one is shown read-only, capped.
inline constexpr qint64 editableLimit = qint64(64) << 20;

// The whole file, decoded strictly with its line-ending style and byte-order mark noted.
// Only a regular file is read; a pipe, a device, a broken link or a file over `editableLimit` is
// `unreadable`, so it is never written over.
EditableLoad readEditable(const QString& path);

struct Growth
{
    // What the new bytes read as, line breaks as "\n".
    QString tail;
    // The digest (TextFileWriter::contentHash) and size of the whole file now.
    QByteArray hash;
    qint64 byteCount = 0;
};

// When the file holds its first `loadedSize` bytes as they were when their digest was `loadedHash`,
// and more after them: what came after, read as `codec` reads the file. None when the file did not
// grow or its old bytes changed, when it is no regular file or larger than `editableLimit`, and when
// the new bytes do not read on their own as they would in the whole (not UTF-8, or following a "\r"
// that a "\n" among them joins). Reads the file once.
std::optional<Growth> readGrowth(const QString& path, qint64 loadedSize, const QByteArray& loadedHash,
                                 const TextFileCodec& codec);

struct CappedRead
{
    // Empty when the file is missing, unreadable or not UTF-8 (within the part that was read).
    QString text;
    // Only the first `cap` bytes (cut back to a whole character) were read.
    bool truncated = false;
    qint64 shownBytes = 0;
    qint64 fileSize = 0;
};

// At most `cap` bytes of a regular file (anything else reads as empty), cut on a UTF-8 character boundary,
// decoded strictly and verbatim.
CappedRead readCapped(const QString& path, qint64 cap);

// The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence.
qsizetype utf8BoundaryBefore(QByteArrayView bytes);

} // namespace TextFileIO
