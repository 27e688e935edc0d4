#pragma once

#include "files/TextFileCodec.h"

#include <QCryptographicHash>
#include <QString>

#include <memory>
#include <optional>

// The preview's file reads (the writes are TextFileWriter's). Every read here runs on a worker thread: it
// takes plain values, touches no widget and no store, and returns plain values.
namespace TextFileIO {

// The ends of the bytes a text was read from, and their digest, so that a file that only grows is
// checked and digested by what it gained, not read whole again each time.
struct LoadedBytes
{
    // How many bytes of each end are kept: the check that the old bytes still stand compares them, and
    // reads them again at every look at a growing file. A log gains a line or two between looks; a
    // larger sample made each look read many times what it gained. A log cut and written again differs
    // at its ends all the same (its last line, at the least), and a save still compares the whole digest.
    static constexpr qsizetype sampleLength = 64;

    qint64 size = 0;
    // The first and the last `sampleLength` bytes (all of them in a shorter file).
    QByteArray head;
    QByteArray tail;
    // The digest of all `size` bytes (TextFileWriter::contentHash), kept going as the file grows. Only
    // the owner of the text resumes it, on its own thread; a worker that reads a growth never touches
    // it. None where the bytes came without one (a reader of a test).
    std::shared_ptr<QCryptographicHash> digest;

    // Of the whole of `bytes`, with the digest of `sofar` (the digest of these very bytes) taken over.
    static LoadedBytes of(QByteArrayView bytes, std::shared_ptr<QCryptographicHash> sofar);
    // The digest of the bytes now.
    QByteArray hash() const;
};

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
    // The ends and digest of the bytes read, which a growth of the file starts from.
    LoadedBytes bytes;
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
    // The new bytes themselves, which the digest of the whole takes in.
    QByteArray added;
    // The ends of the whole file now; with a digest of its own only when the whole was read (see
    // readGrowth), else the loaded digest is resumed with `added` (grow).
    LoadedBytes bytes;
    qint64 byteCount = 0;
};

// When the file holds its first `loadedSize` bytes as they were when their digest was `loadedHash`,
// and more after them: what came after, read as `codec` reads the file. None when the file did not
// grow or its old bytes changed, when it is no regular file or larger than `editableLimit`, and when
// the new bytes do not read on their own as they would in the whole (not UTF-8, or following a "\r"
// that a "\n" among them joins). Reads the whole file once, and gives its ends and digest with the
// growth, from which the next growth is read by what it adds alone.
std::optional<Growth> readGrowth(const QString& path, qint64 loadedSize, const QByteArray& loadedHash,
                                 const TextFileCodec& codec);
// The same from the ends of the bytes loaded (`loaded`), reading only what the file added and its two
// ends: the old bytes count as still standing when the file is the one loaded (the caller checks its
// device and inode), no shorter, and begins and ends its old part with the same `sampleLength` bytes
// each. A log rewritten whole (new lines, or cut and written again) fails that and is read anew.
std::optional<Growth> readGrowth(const QString& path, const LoadedBytes& loaded, const TextFileCodec& codec);
// Takes in what `growth` added to `loaded`: the digest resumed with the new bytes alone.
void grow(LoadedBytes& loaded, const Growth& growth);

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
