#include "platform/ExitDeadline.h"

#include <thread>

#include <unistd.h>

void ExitDeadline::arm(int exitCode, std::chrono::milliseconds within)
{
    // A thread of its own, holding nothing but its two values: whatever the rest of the process is
    // doing by then (destroying statics included), it touches nothing that could be gone or locked.
    std::thread([exitCode, within] {
        std::this_thread::sleep_for(within);
        static constexpr char line[] = "[ExitDeadline] the end took too long; ending now\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
        ::_exit(exitCode);
    }).detach();
}
