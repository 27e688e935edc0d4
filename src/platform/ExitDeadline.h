#pragma once

#include <chrono>

// Ends the process by a deadline once it has begun to end. The application's own waits at the end are
// bounded (the engine's stop, the keyring's last writes), but a few are not ours: Qt's application
// object waits for every job of the shared pool as it goes, and a job may be stuck in a read on a mount
// that stopped answering, where no stop flag reaches it. A session manager that sent SIGTERM waits for
// the process, and the user's edits are already in their files or recovery copies by then, so past the
// deadline the process ends at once (`_exit`), leaving such threads where they are.
//
// What it must never do: end the process before the unsaved edits are settled: when the event loop has
// returned, or a termination signal's keep is over.
class ExitDeadline final
{
public:
    // How long the end may take once the event loop has returned.
    static constexpr std::chrono::milliseconds teardownLimit{1500};

    // From now on, the process ends with `exitCode` after `within` at the latest. Call after the event
    // loop has returned, or once a termination signal's edits are settled (kept, or past the bound
    // of keeping them), before the end's own flushes (the settings file) run on a disk that may stall
    // them; a process that ends sooner by itself is not held up.
    static void arm(int exitCode, std::chrono::milliseconds within = teardownLimit);
};
