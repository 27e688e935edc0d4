#pragma once

#include "files/TextFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// A disk that fills up part way, as ext2 (or NFS, or many FUSE mounts) does it: no fallocate, a room
// it tells (or not, or wrongly) and a write that stops with ENOSPC once a file passes `fullAt` bytes.
// Writes below that offset go to the real file, as they would over blocks the file already holds.
struct FillingDisk
{
    qint64 fullAt = 0;
    // What statvfs says is free; none for a file system that does not tell.
    std::optional<qint64> told;
    // Once full, every later write fails too (the old bytes cannot be put back).
    bool staysBroken = false;

    struct Counts
    {
        qint64 bytesWritten = 0;
        bool full = false;
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    TextFileWriter::DiskCalls calls() const
    {
        TextFileWriter::DiskCalls disk;
        disk.reserve = [](int, qint64) { return EOPNOTSUPP; };
        disk.freeBytes = [told = told](int) { return told; };
        disk.write = [fullAt = fullAt, staysBroken = staysBroken, counts = counts](int fd, const char* data,
                                                                                   size_t size) -> ssize_t {
            if (counts->full && staysBroken) {
                errno = EIO;
                return -1;
            }
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= fullAt) {
                counts->full = true;
                errno = ENOSPC;
                return -1;
            }
            const ssize_t n = ::write(fd, data, std::min(size, size_t(fullAt - at)));
            if (n > 0)
                counts->bytesWritten += n;
            return n;
        };
        return disk;
    }
};

// A disk that fails one kind of call with EIO, as a failing disk or a dropped network mount does: the
// `nth` such call fails, and with `staysBroken` every later one too (the old bytes cannot go back).
struct FailingDisk
{
    enum class Step
    {
        write,
        sync,
        truncate
    };
    Step step = Step::sync;
    int nth = 1;
    bool staysBroken = false;

    std::shared_ptr<int> calls = std::make_shared<int>(0);

    TextFileWriter::DiskCalls disk() const
    {
        TextFileWriter::DiskCalls disk = TextFileWriter::DiskCalls::system();
        const auto fails = [nth = nth, staysBroken = staysBroken, calls = calls] {
            const int call = ++*calls;
            if (call == nth || (staysBroken && call > nth)) {
                errno = EIO;
                return true;
            }
            return false;
        };
        switch (step) {
        case Step::write:
            disk.write = [fails](int fd, const char* data, size_t size) -> ssize_t {
                return fails() ? -1 : ::write(fd, data, size);
            };
            break;
        case Step::sync:
            disk.sync = [fails](int fd) { return fails() ? -1 : ::fsync(fd); };
            break;
        case Step::truncate:
            disk.truncate = [fails](int fd, off_t length) { return fails() ? -1 : ::ftruncate(fd, length); };
            break;
        }
        return disk;
    }
};
