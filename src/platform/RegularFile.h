#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

// The one way a file that others put in place is opened for reading: the preview's workspace files,
// their thumbnails, the engine's transcripts. Such a folder holds whatever the agent, a build or a
// prank put there: a pipe or a device behind an innocent name blocks or never ends, a link may lead
// nowhere or round in a circle, and a name that is not UTF-8 has no spelling Qt can give back.
// So a file is opened only after stat (following links) says it is a regular file, and opened with
// O_NONBLOCK so that one swapped for a pipe in between cannot block either; its size is known before
// a byte is read.
//
// What it must never do: open anything but a regular file, or read more than its caller asked for.
// It touches no widget and no store and may run on any thread; inspect() never opens anything.
class RegularFile final
{
public:
    enum class Refusal
    {
        none,
        // Nothing at the path (and its name is fine): a deleted file, or one still to be created.
        missing,
        // A pipe, socket, device or folder, or a link to one.
        notRegularFile,
        brokenLink,
        linkLoop,
        // The name on disk is not UTF-8: the path (marked by FileName::decode, or decoded by Qt with
        // U+FFFD and found missing) cannot be spelled back into its bytes, so it names no file or
        // another one, and must never be read or written, whatever else exists.
        nameNotUtf8,
        // Anything else the system refused (permissions, I/O).
        unreadable
    };

    struct Status
    {
        Refusal refusal = Refusal::missing;
        qint64 size = 0;
    };

    // What is at `path`, by stat alone (following links). A stat on a mount that stopped answering
    // never returns: call it on a worker (DiskLook), never on the UI thread.
    static Status inspect(const QString& path);
    // Called with the path before each inspect's stat, on the thread that makes it; a test's seam for a
    // stat that stalls. None by default.
    using InspectHook = void (*)(const QString& path);
    static void setInspectHook(InspectHook hook);
    // The bytes every read() of the process has taken so far: a benchmark's count of what a file cost.
    static qint64 bytesReadSoFar();
    // Opens `path` for reading when it is a regular file; the descriptor is checked again after the
    // open, so what was stat-ed and what is read are the same kind of thing.
    static RegularFile open(const QString& path);

    // The line the preview shows for a file it will not read; none for a missing or unreadable file,
    // which each view handles its own way.
    static std::optional<QString> unavailableText(Refusal refusal);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    bool isOpen() const { return m_fd >= 0; }
    Refusal refusal() const { return m_refusal; }
    // The size when it was opened.
    qint64 size() const { return m_size; }
    int descriptor() const { return m_fd; }
    // Hands the descriptor to `file`, which closes it; this object no longer owns it. No path is opened
    // again, so `file` reads what was checked. False when nothing is open.
    bool handTo(QFile& file);
    // A path that opens the very file this descriptor holds, for a library that takes only a path or a
    // URL: a name swapped for a pipe meanwhile cannot reach it. Valid while this object is open.
    QString descriptorPath() const;

    // At most `maxBytes` from the current position; none on a read error. A file that grew since it was
    // opened is still read no further than `maxBytes`.
    std::optional<QByteArray> read(qint64 maxBytes);

private:
    RegularFile(int fd, Refusal refusal, qint64 size) : m_fd(fd), m_refusal(refusal), m_size(size) {}

    int m_fd = -1;
    Refusal m_refusal = Refusal::missing;
    qint64 m_size = 0;
};
