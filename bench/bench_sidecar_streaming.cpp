// Streams 20,000 "assistant_delta" messages from the stand-in engine, as fast as it can send them, into
// a connected engine link and chat session, and prints throughput, CPU time per message and how the
// cost of a delta grows as the reply grows (last 1,000 deltas against the first 1,000; goal <= 1.5).
// The cost of a delta is the UI thread's CPU time between two applied deltas: reading the frame,
// decoding, dispatching and applying it, without the time spent waiting for the engine.
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "engine/SidecarOutbound.h"
#include "platform/AppSettings.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/WorkspaceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kDeltas = 20000;
constexpr int kWindow = 1000;

// Counts CPU time across every thread of the process, in seconds, and feeds the CPU time per
// message figure.
double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Counts only the calling thread's CPU time, in nanoseconds; onDelta runs on the UI thread, so
// time the thread spends blocked waiting for the engine adds nothing to a difference.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double mean(std::vector<qint64>::const_iterator begin, std::vector<qint64>::const_iterator end)
{
    double sum = 0;
    for (auto it = begin; it != end; ++it)
        sum += double(*it);
    return sum / double(end - begin);
}

// Takes its vector by value, so sorting leaves the caller's intervals in order; for an even count
// it returns the upper middle value (for 1,000 values, index 500).
double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return double(values[values.size() / 2]);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Both variables point into the temporary folder so the stores built below read and write
    // there; they must be set before those stores are constructed.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());

    const QJsonObject script{
        {"on", QJsonObject{{"user_message", QJsonArray{QJsonObject{{"streamDeltas", kDeltas}}}}}}};
    const QString scriptPath = dir.filePath("script.json");
    QFile file(scriptPath);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(script).toJson());
    file.close();
    qputenv("KAVRI_STANDIN_SCRIPT", scriptPath.toUtf8());

    AppSettings settings(dir.filePath("settings.ini"));
    SecretStore::Options options;
    options.fallbackFolder = dir.filePath("keys");
    options.fileOnly = true;
    SecretStore secrets(options);
    APIKeyStore keys(secrets);
    WorkspaceStore workspaces(settings);
    SessionManager sessions(settings);
    AppNavigationStore navigation;
    SidecarController controller(sessions, keys, workspaces, navigation);
    controller.setEngineExecutable(QStringLiteral(KAVRI_STANDIN_ENGINE));
    controller.setLoginShell(QStringLiteral("/bin/true"));

    QDir(dir.path()).mkpath("work");
    const Workspace work = *workspaces.addWorkspace(QUrl::fromLocalFile(dir.filePath("work"))).workspace;
    ChatSession* session = sessions.newSession(work);

    std::vector<qint64> arrivals; // UI-thread CPU time at each applied delta
    arrivals.reserve(kDeltas);
    QElapsedTimer clock;
    double cpuStart = 0;
    double cpuEnd = 0;
    qint64 wallEnd = 0;
    // The first applied delta starts the wall clock and the process CPU baseline, so engine
    // startup is not counted; each delta then records the UI thread's CPU time.
    auto onDelta = [&] {
        if (arrivals.empty()) {
            clock.start();
            cpuStart = processCpuSeconds();
        }
        arrivals.push_back(threadCpuNs());
    };
    // Only a return to ready after at least one delta ends the run, so status changes before
    // streaming begins are ignored.
    QObject::connect(session, &ChatSession::turnStatusChanged, session, [&] {
        if (session->turnStatus() == ChatTurnStatus::ready && !arrivals.empty()) {
            wallEnd = clock.nsecsElapsed();
            cpuEnd = processCpuSeconds();
            app.quit();
        }
    });
    // Both signals feed onDelta, so a delta counts whether it adds a message or extends one.
    QObject::connect(&controller, &SidecarController::stateChanged, &controller, [&] {
        if (controller.state().isConnected()) {
            controller.sendUserMessage(*session, QStringLiteral("stream"), QStringLiteral("bench"));
            // Count from here on: the user message itself is not a delta.
            QObject::connect(session, &ChatSession::messageAppended, session, onDelta);
            QObject::connect(session, &ChatSession::messageChanged, session, onDelta);
        } else if (controller.state().isFailed())
            app.exit(1);
    });
    // Gives up after 120 s with exit code 2; both that and a failed connection make exec() nonzero
    // and print the controller's message.
    QTimer::singleShot(120000, &app, [&] { app.exit(2); });
    controller.start();
    if (app.exec() != 0) {
        std::fprintf(stderr, "benchmark did not finish: %s\n", qPrintable(controller.state().message()));
        return 1;
    }
    controller.stop();

    // N arrivals give N - 1 intervals: 20,000 arrivals give 19,999, the first window covering
    // intervals 0 to 999 and the last covering 18,999 to 19,998.
    const int received = int(arrivals.size());
    std::vector<qint64> intervals;
    for (size_t i = 1; i < arrivals.size(); ++i)
        intervals.push_back(arrivals[i] - arrivals[i - 1]);
    const double first = mean(intervals.begin(), intervals.begin() + kWindow);
    const double last = mean(intervals.end() - kWindow, intervals.end());
    const double medianFirst = median({intervals.begin(), intervals.begin() + kWindow});
    const double medianLast = median({intervals.end() - kWindow, intervals.end()});
    // wallEnd is counted from the first applied delta, so this is streaming time only.
    const double seconds = double(wallEnd) / 1e9;
    // For example, 20,000 deltas in 0.5 s give 40,002 messages per second.
    const int messages = received + 1; // the deltas and "assistant_done"
    std::printf("deltas applied:              %d (reply of %lld characters)\n", received,
                static_cast<long long>(session->messages().last().content.size()));
    std::printf("messages per second:         %.0f\n", double(messages) / seconds);
    std::printf("CPU time per message:        %.2f us\n", (cpuEnd - cpuStart) * 1e6 / double(messages));
    // Intervals are in nanoseconds, so dividing by 1,000 gives microseconds.
    std::printf("per-delta cost, first 1,000: %.2f us (median %.2f us)\n", first / 1000, medianFirst / 1000);
    std::printf("per-delta cost, last 1,000:  %.2f us (median %.2f us)\n", last / 1000, medianLast / 1000);
    std::printf("last/first ratio:            %.2f (median %.2f; goal <= 1.5)\n", last / first,
                medianLast / medianFirst);
    // The figures, last, one per line.
    std::printf("median_us engine_delta_first1000 %.2f\n", medianFirst / 1000);
    // Each line is a unit, a name and a value, separated by spaces.
    std::printf("median_us engine_delta_last1000 %.2f\n", medianLast / 1000);
    std::printf("ratio engine_last1000_vs_first1000_deltas %.2f\n", medianLast / medianFirst);
    return 0;
}
