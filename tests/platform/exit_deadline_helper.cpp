// Ends as the application does: SIGTERM closes the event loop, then the deadline is armed and the objects
// go. With a pipe's path as its argument, a job on the shared pool is stuck opening that pipe for reading
// first (as a read on a mount that stopped answering is), which Qt's application object waits for.
// Prints "ready" once the job (if any) is stuck and the signal may come.
#include "platform/ExitDeadline.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::atomic_bool entered = false;
    if (argc > 1) {
        const QByteArray pipe = argv[1];
        QThreadPool::globalInstance()->start([pipe, &entered] {
            entered = true;
            const int fd = ::open(pipe.constData(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
        });
        while (!entered)
            std::this_thread::yield();
    }
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [] { QCoreApplication::exit(0); });
    std::puts("ready");
    std::fflush(stdout);
    const int status = app.exec();
    ExitDeadline::arm(status);
    return status;
}
