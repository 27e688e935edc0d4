#pragma once

#include <sys/stat.h>

// The device that refuses every write with "no space left": a full disk without mounting one. Only
// used when it really is that device, so a test can never replace a file that stands in its place.
inline const char* fullDiskDevice()
{
    struct stat st;
    if (::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode))
        return "/dev/full";
    return nullptr;
}
