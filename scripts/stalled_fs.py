#!/usr/bin/python3
"""A small read-only FUSE folder whose reads stall, for scripts/check-stalled-mount.sh.

    stalled_fs.py MOUNTPOINT CONTROL_FOLDER

Holds notes.txt and other.txt (read at once), slow.txt (each read takes five seconds), stall.txt and
stuck01.txt to stuck24.txt (a read never returns) and the folder deep/ with one file; listing deep/
never returns once the file CONTROL_FOLDER/stall-folders exists, and every stat (a lookup or getattr
of any path, the folder itself included) never returns while CONTROL_FOLDER/stall-stat exists, as on
a network mount that stopped answering before the application started. Every read and listing is logged to CONTROL_FOLDER/fs.log, so
the check can see what the application asked for. Stalled requests end when the folder is unmounted.
"""
import errno
import os
import stat
import sys
import threading
import time

import fusepy
from fusepy import FUSE, FuseOSError, Operations

FILES = {
    "/notes.txt": b"first line\nsecond line\n",
    "/other.txt": b"other\n",
    "/slow.txt": b"slow\n",
    "/stall.txt": b"never read\n",
    "/deep/inside.txt": b"inside\n",
}
STUCK = ["stuck%02d.txt" % n for n in range(1, 25)]
FILES.update({"/" + name: b"never read\n" for name in STUCK})
FOLDERS = {"/": ["notes.txt", "other.txt", "slow.txt", "stall.txt", "deep"] + STUCK, "/deep": ["inside.txt"]}
# True once the kernel has asked to interrupt the request being handled: its caller got a fatal signal.
interrupted = getattr(fusepy._libfuse, "fuse_interrupted", None)


def stall():
    """Never returns, unless the request is interrupted: a caller killed while it waits here is let go,
    as a process waiting on a network mount that stopped answering can still be killed (without the
    answer, the kernel would hold a killed caller until the mount answers)."""
    while True:
        if interrupted is not None and interrupted():
            raise FuseOSError(errno.EINTR)
        time.sleep(0.05)


class StalledFolder(Operations):
    def __init__(self, control):
        self.control = control
        self.log_lock = threading.Lock()

    def log(self, what):
        with self.log_lock, open(os.path.join(self.control, "fs.log"), "a") as out:
            out.write(what + "\n")

    def getattr(self, path, fh=None):
        if os.path.exists(os.path.join(self.control, "stall-stat")):
            self.log("stat " + path)
            stall()
        now = time.time()
        if path in FOLDERS:
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_mtime=now, st_ctime=now, st_atime=now)
        if path in FILES:
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=len(FILES[path]), st_mtime=now - 60,
                        st_ctime=now - 60, st_atime=now)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        self.log("list " + path)
        if path == "/deep" and os.path.exists(os.path.join(self.control, "stall-folders")):
            stall()
        if path not in FOLDERS:
            raise FuseOSError(errno.ENOENT)
        return [".", ".."] + FOLDERS[path]

    def open(self, path, flags):
        if path not in FILES:
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        self.log("read " + path)
        if path == "/stall.txt" or path[1:] in STUCK:
            stall()
        if path == "/slow.txt":
            time.sleep(5)
        return FILES[path][offset:offset + size]


if __name__ == "__main__":
    # Reads go through the page cache, so a reader stuck in one can still be killed, as on a network mount
    # that stopped answering.
    FUSE(StalledFolder(sys.argv[2]), sys.argv[1], foreground=True, nothreads=False, ro=True)
