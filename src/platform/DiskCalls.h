#pragma once

#include <QByteArrayView>

// The calls through which a file that must reach the disk whole is written: all of its bytes, then a
// flush to the device. A test puts in calls that fail as a full or failing disk does, which no folder a
// test can make will do.
//
// What it must never do: report success for bytes the kernel did not take, or end a write early
// because a signal arrived.
class DiskCalls
{
public:
    DiskCalls() = default;
    virtual ~DiskCalls() = default;
    DiskCalls(const DiskCalls&) = delete;
    DiskCalls& operator=(const DiskCalls&) = delete;

    // Writes every byte of `bytes` to `fd`, going on after short writes; false with errno set when it
    // could not.
    virtual bool writeAll(int fd, QByteArrayView bytes) const;
    // Flushes what was written to `fd` to the device; false with errno set when it could not.
    virtual bool sync(int fd) const;

    // The system's own calls.
    static const DiskCalls& system();
};
