// Helper for tst_sidecarprocess: launches the engine through SidecarProcess, prints the engine's pid
// once it reported its port, then dies by SIGKILL, so the test can see the engine die with it.
#include "engine/SidecarProcess.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SidecarProcess process;
    QObject::connect(&process, &SidecarProcess::standardOutputLine, [&process](const QString& line) {
        if (!line.startsWith(QLatin1String("SIDECAR_PORT=")))
            return;
        std::printf("CHILD=%lld\n", static_cast<long long>(process.processId()));
        std::fflush(stdout);
        ::raise(SIGKILL);
    });
    QString error;
    if (!process.launch(QString::fromLocal8Bit(argv[1]), QProcessEnvironment::systemEnvironment(), &error))
        return 3;
    return app.exec();
}
