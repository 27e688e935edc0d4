#pragma once

#include <QString>

// How the C library's allocator gives freed memory back to the system. By default glibc raises its
// thresholds every time a large block is freed; from then on, what a worker thread's heap freed stays
// resident (a long chat read on a worker thread and then closed left most of its size behind).
// With fixed thresholds large blocks are mapped on their own and every heap shrinks when its top is
// freed. Small freed blocks are not held back in fast bins either, so a large structure let go does
// not leave a long sweep to the next allocation. Applied once, first thing in the process.
class HeapPolicy
{
public:
    static void apply();
    // Lets go of `text` on a pool thread when it is large: giving a hundred megabytes back to the
    // system takes the thread that frees them about ten milliseconds, which the UI thread should not
    // spend when a view of a large file goes away. A small text, or one still shared, simply goes.
    static void releaseInBackground(QString&& text);
    // Hands the heap's free pages back to the system a moment from now, on a pool thread, once a
    // large structure was let go (a chat closed). A long chat is made of many small blocks; freed,
    // they leave holes in the heap that glibc keeps resident until told otherwise. Each call pushes
    // the trim to a moment after it, so one trim follows a burst of releases. From the UI thread only.
    static void returnFreedMemorySoon();
};
