#pragma once

#include "files/MarkdownFileMetadata.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>
#include <unistd.h>

// The preview's writes of a text file. Every function here runs on a worker thread: it takes plain
// values, touches no widget and no store, and returns plain values.
//
// What it must never do: write over bytes that another program put there since the text was loaded
// (unless told to overwrite), leave a file worse than it was when a write fails (half-written, cut
// short, or with another owner, group, mode or extended attributes), or cut a second name of the file
// (a hard link) off from its content.
namespace TextFileWriter {

// A short digest of a file's bytes, to tell a content change that keeps size and time.
QByteArray contentHash(QByteArrayView bytes);
// The digest of the file's bytes now; none when there is no regular file at the path (a pipe or a
// device is never opened so that it could block) or it is larger than an editor holds
// (TextFileIO::editableLimit).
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
        nameNotUtf8,
        // A pipe, a device or a folder is at the path now (or a link leads to one).
        notRegularFile,
        // The file could not be read to tell whether it changed since it was loaded.
        unreadable,
        // A write in place could not keep the new text in a recovery copy first.
        notKept,
        other
    };
    Kind kind = Kind::other;
    // The file's name (not its folder), for the message.
    QString fileName;
    // The system's own words, for `other`, `unreadable` and `notKept`.
    QString detail;
    // The write reached the file and its old bytes could not be put back: what it holds now is
    // neither the old text nor the new one.
    bool fileMayBeDamaged = false;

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
    // After a failed write that reached the file itself: what it holds now (the old bytes put back,
    // or, when even that failed, what the write left). Whoever loaded the file takes this as what was
    // loaded, so that this write is not mistaken for another program's.
    std::optional<LoadedFile> leftOnDisk;
};

// The steps of a save after which the file, its folder or the recovery copy changed on disk. A save
// ended right after any of them (a kill, a power cut) leaves the old bytes, the new ones, or the new
// text in a recovery copy that the next run offers.
enum class Step
{
    // An atomic save: the temporary file made (empty, locked), written, flushed, renamed over the
    // target, and the folder flushed with the rename.
    temporaryMade,
    temporaryWritten,
    temporarySynced,
    renamed,
    folderSynced,
    // A save in place: the new text kept in a recovery copy, written over the file, flushed, the file
    // cut to the new length, flushed again, and the copy let go.
    copyKept,
    overwritten,
    overwriteSynced,
    cut,
    cutSynced,
    copyDropped
};

// The calls through which a write finds and uses disk space: the system's own by default. A test
// stands in a file system without fallocate (ext2, NFS, many FUSE mounts) that fills up part way.
struct DiskCalls
{
    // Claims room for `length` bytes of the file without changing its size: 0 or the errno.
    std::function<int(int fd, qint64 length)> reserve;
    // The bytes this user may still fill on the file system of `fd`; none when it does not tell.
    std::function<std::optional<qint64>(int fd)> freeBytes;
    // One write(2): the count written, or -1 with errno set.
    std::function<ssize_t(int fd, const char* data, size_t size)> write;
    // One fsync(2) and one ftruncate(2): 0, or -1 with errno set. A test stands in a disk that fails
    // with EIO, as a failing disk or a dropped network mount does.
    std::function<int(int fd)> sync = [](int fd) { return ::fsync(fd); };
    std::function<int(int fd, off_t length)> truncate = [](int fd, off_t length) {
        return ::ftruncate(fd, length);
    };
    // Told after each step; a test ends the process there, as a kill would.
    std::function<void(Step)> reached = [](Step) {};

    static const DiskCalls& system();
};

// A write in place changes the file's own bytes, so a kill or a power cut part way leaves neither
// text. Before it does, the whole new text goes into a recovery copy on disk (`keep`, false when that
// failed), which is let go (`drop`) once the file holds the new text on the disk; while a write that
// failed may have left the file damaged, the copy stays.
struct KeptText
{
    std::function<bool()> keep;
    std::function<void()> drop;
};

// The recovery copy the saves of this thread keep while the scope lives. The document that saves knows
// its text and where copies go; the writer it calls (a test's stand-in among them) does not pass them.
class KeepingText
{
public:
    explicit KeepingText(KeptText kept);
    ~KeepingText();
    KeepingText(const KeepingText&) = delete;
    KeepingText& operator=(const KeepingText&) = delete;

private:
    const KeptText* m_outer;
    KeptText m_kept;
};

// Writes `bytes` to `path` (through a symbolic link to its target). The write goes into a temporary
// file beside it that takes the target's owner, group, mode and extended attributes (ACLs among them)
// and then replaces it, so a failure leaves the old file whole. Where that cannot work it writes in
// place: a file with more than one name (every name keeps seeing the same content), a writable file in
// a folder that takes no new files, and a file whose owner or attributes the new one could not take.
// A write in place first makes sure of the room it needs and keeps the file's old bytes, which are put
// back exactly when any step fails; when even that fails, the error says the file may be damaged. It
// is refused when a recovery copy was asked for (KeepingText) and could not be kept.
// In `ifUnchanged` mode, a file whose bytes differ from `loaded`'s, or that is another file than the one
// loaded (another device and inode, as when a link to a copy was put in its place), is left alone (a
// touch is no change); without `loaded` (never read) an existing file counts as changed, and one that
// cannot be read to tell is not written, for a reason of its own. A temporary file of an earlier save
// into the same folder whose writer is gone (killed part way) is removed first; the temporary file
// is never readable by more than the target, and the folder is flushed after the rename, a failure
// there being the save's own. A path holding
// a name that did not decode (FileName) is refused, and so, in either mode, is one where something else
// than a regular file stands now: a pipe would block the write and a device would swallow it.
SaveOutcome save(const QString& path, const QByteArray& bytes, const std::optional<LoadedFile>& loaded,
                 Mode mode = Mode::ifUnchanged, const DiskCalls& disk = DiskCalls::system());

} // namespace TextFileWriter
