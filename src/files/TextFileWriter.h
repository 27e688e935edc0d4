#pragma once

#include "files/MarkdownFileMetadata.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The preview's writes of a text file. Every function here runs on a worker thread: it takes plain
// values, touches no widget and no store, and returns plain values.
//
// What it must never do: write over bytes that another program put there since the text was loaded
// (unless told to overwrite), leave a half-written file behind where a whole one can be had, or
// cut a second name of the file (a hard link) off from its content.
namespace TextFileWriter {

// A short digest of a file's bytes, to tell a content change that keeps size and time.
QByteArray contentHash(QByteArrayView bytes);
// The digest of the file's bytes now; none when there is nothing readable at the path.
std::optional<QByteArray> hashOfFile(const QString& path);

// What the text was loaded from: its fingerprint source and the digest of its bytes. A file that was
// missing when loaded has no hash.
struct LoadedFile
{
    MarkdownFileMetadata metadata;
    std::optional<QByteArray> hash;
};

// Why a write failed, with one description for the user each.
struct WriteError
{
    enum class Kind
    {
        noSpace,
        notWritable,
        folderNotWritable,
        other
    };
    Kind kind = Kind::other;
    // The file's name (not its folder), for the message.
    QString fileName;
    // The system's own words, for `other`.
    QString detail;

    QString description() const;
};

enum class Mode
{
    // Refuse when the file is not what was loaded (changed, created or deleted since).
    ifUnchanged,
    // The user said to write anyway; a missing folder is made again.
    overwrite
};

struct SaveOutcome
{
    enum class Status
    {
        written,
        changedOnDisk,
        deletedOnDisk,
        failed
    };
    Status status = Status::failed;
    // After a write: the file's metadata and the digest of the bytes written.
    MarkdownFileMetadata metadata;
    QByteArray hash;
    WriteError error;
};

// Writes `bytes` to `path` (through a symbolic link to its target, keeping the target's permissions).
// The write goes into a temporary file beside it that then replaces the target, so a failure leaves
// the old file whole; where that cannot work it writes in place: a file with more than one name
// (every name keeps seeing the same content) and a writable file in a folder that takes no new files.
// In `ifUnchanged` mode, a file whose bytes differ from `loaded`'s is left alone (a touch is no change);
// without `loaded` (never read) an existing file counts as changed.
SaveOutcome save(const QString& path, const QByteArray& bytes, const std::optional<LoadedFile>& loaded,
                 Mode mode = Mode::ifUnchanged);

} // namespace TextFileWriter
