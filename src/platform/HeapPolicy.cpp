#include "platform/HeapPolicy.h"

#include <cstdlib> // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapPolicy::apply()
{
#if defined(__GLIBC__)
    // Setting it at all is what stops the thresholds from moving; the trim threshold stays at its
    // default (128 KB).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
