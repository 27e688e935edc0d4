/*
 * Implements the system DiskCalls over POSIX write and fsync; writeAll loops until every byte is
 * taken.
 */
#include "platform/DiskCalls.h"

#include <cerrno>
#include <unistd.h>

bool DiskCalls::writeAll(int fd, QByteArrayView bytes) const
{
    const char* at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            // Interrupted by a signal, the call is retried.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            // A device that takes nothing and names no error is full all the same.
            errno = ENOSPC;
            return false;
        }
        // A short write of 4096 of 10000 bytes leaves 5904 for the next call.
        at += written;
        left -= written;
    }
    return true;
}

bool DiskCalls::sync(int fd) const
{
    return ::fsync(fd) == 0;
}

const DiskCalls& DiskCalls::system()
{
    static const DiskCalls calls;
    return calls;
}
