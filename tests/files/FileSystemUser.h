#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// Runs the current thread's file access as the unprivileged user "nobody" while it lives. The tests
// run as root, which any permission bit lets through; a read-only file or folder only refuses a write
// under another identity. The file-system identity is per thread, so only the code between the
// braces (and no other test thread) is affected. As a normal user this changes nothing.
class FileSystemUser
{
public:
    static constexpr uid_t nobody = 65534;

    FileSystemUser() : m_uid(::setfsuid(nobody)), m_gid(::setfsgid(nobody)) {}
    ~FileSystemUser()
    {
        ::setfsgid(m_gid);
        ::setfsuid(m_uid);
    }
    FileSystemUser(const FileSystemUser&) = delete;
    FileSystemUser& operator=(const FileSystemUser&) = delete;

private:
    int m_uid;
    int m_gid;
};
