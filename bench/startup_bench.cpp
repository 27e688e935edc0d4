// Start-up benchmark: time from process start to the first painted frame of the main window, and the
// resident memory once idle, for Kavri and for a minimal Qt Widgets window, in one run.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/startup_bench [runs] [idle-seconds]
//
// Each launch gets a fresh home, configuration, data, state, cache and runtime folder, so Kavri starts as on
// a new machine (no workspaces) and never sees the developer's settings. Kavri starts its engine when the
// window appears; only Kavri's own process is measured. Each Kavri run is paired with the minimal
// window run just before it and the ratios are taken per pair; the first pair warms the caches and is
// dropped. "Responsive" is when Kavri first answers a ping on its standard input (through its UI
// thread) sent once its engine start has begun (a child process exists), from process start.
//
// "keyring locked": Kavri on a private session bus whose keyring (our test Secret Service) answers
// only after 5 s, as a locked keyring does while its unlock prompt waits for the user, paired with a
// launch on the same bus whose keyring answers at once. The window must not wait for the keyring.
//
// A second series starts Kavri with one saved workspace of 20,000 files, which it selects on start,
// and compares its idle memory with the minimal window's in the same way.

#include "platform/FolderBookmark.h"
#include "platform/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "support/FakeSecretService.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Sample
{
    double firstPaintMs = -1;
    double responsiveMs = -1;
    double idleRssMB = -1;
};

// Whether any process has `pid` as its parent. The kernel's list of a thread's children is read when
// it has one; otherwise every process is looked at.
bool hasChild(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly))
        return !children.readAll().trimmed().isEmpty();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses; read after the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            return true;
    }
    return false;
}

double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// Called with the fresh root folder of a launch before the program starts.
using Prepare = std::function<void(const QDir& root)>;

Sample launch(const QString& program, int idleMs, const Prepare& prepare = {})
{
    Sample sample;
    QTemporaryDir root;
    for (const char* sub : {"home", "config", "data", "state", "cache", "runtime"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (prepare)
        prepare(QDir(root.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("KAVRI_REPORT_FIRST_PAINT"), QStringLiteral("1"));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return sample;
    while (clock.elapsed() < 30000) {
        if (!process.canReadLine() && !process.waitForReadyRead(100)) {
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (process.canReadLine()) {
            if (process.readLine().trimmed() == "KAVRI_FIRST_PAINT") {
                sample.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        if (sample.firstPaintMs >= 0)
            break;
    }
    if (sample.firstPaintMs >= 0 && program.endsWith(QStringLiteral("/kavri"))) {
        // Wait for the engine start to begin, then ask the UI thread to answer.
        while (clock.elapsed() < 30000 && !hasChild(process.processId()))
            QThread::msleep(5);
        process.write("ping\n");
        while (clock.elapsed() < 30000 && sample.responsiveMs < 0) {
            if (!process.canReadLine() && !process.waitForReadyRead(100))
                continue;
            while (process.canReadLine()) {
                if (process.readLine().trimmed() == "KAVRI_PONG") {
                    sample.responsiveMs = double(clock.nsecsElapsed()) / 1e6;
                    break;
                }
            }
        }
    }
    if (sample.firstPaintMs >= 0) {
        QThread::msleep(idleMs);
        sample.idleRssMB = residentMB(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return sample;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// First paint with a keyring that answers late, over first paint with one that answers at once; the
// median of the per-pair ratios, or -1 when no private bus could be had.
double lockedKeyringRatio(const QString& kavri, int runs)
{
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000))
        return -1;
    const QByteArray address = bus.readLine().trimmed();
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QList<double> ratios;
    {
        FakeSecretService keyring;
        keyring.setHasDefaultCollection(true);
        if (keyring.start()) {
            for (int i = 0; i <= runs; ++i) {
                keyring.setReadReplyDelayMs(0);
                const Sample open = launch(kavri, 1);
                keyring.setReadReplyDelayMs(5000);
                const Sample locked = launch(kavri, 1);
                std::printf("%s %d (keyring locked): kavri %.1f ms; keyring open %.1f ms\n",
                            i == 0 ? "warm-up" : "run", i, locked.firstPaintMs, open.firstPaintMs);
                if (i > 0 && locked.firstPaintMs > 0 && open.firstPaintMs > 0)
                    ratios << locked.firstPaintMs / open.firstPaintMs;
            }
        }
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    bus.kill();
    bus.waitForFinished();
    return ratios.isEmpty() ? -1 : median(ratios);
}

// A workspace of 20,000 files: 20 top-level folders of 10 folders of 100 source files each.
void makeWorkspace20k(const QString& path)
{
    for (int top = 0; top < 20; ++top) {
        for (int sub = 0; sub < 10; ++sub) {
            const QString folder = QStringLiteral("%1/package_%2/module_%3").arg(path).arg(top).arg(sub);
            QDir().mkpath(folder);
            for (int file = 0; file < 100; ++file) {
                QFile f(QStringLiteral("%1/source_%2.py").arg(folder).arg(file));
                if (f.open(QIODevice::WriteOnly))
                    f.write("print('hello')\n");
            }
        }
    }
}

// Saves `workspace` as Kavri's only workspace in the launch's configuration; Kavri selects it on start.
Prepare withSavedWorkspace(const QString& workspace)
{
    return [workspace](const QDir& root) {
        const QByteArray bookmark = FolderBookmark::create(QUrl::fromLocalFile(workspace)).data;
        const QString records =
            QStringLiteral(R"([{"id":"8C7A4E52-61F4-4F59-9B8A-6E0F1C2D3B4A","bookmarkData":"%1"}])")
                .arg(QString::fromLatin1(bookmark.toBase64()));
        QSettings settings(root.filePath(QStringLiteral("config/Kavri/Kavri.conf")), QSettings::IniFormat);
        settings.setValue(SettingsKeys::workspaces, records);
    };
}

// Median idle memory of Kavri with the 20,000-file workspace selected, over the minimal window's.
double idleRssOver20kWorkspace(const QString& kavri, const QString& minimal, int runs, int idleMs)
{
    QTemporaryDir folder;
    const QString workspace = folder.filePath(QStringLiteral("big-workspace"));
    makeWorkspace20k(workspace);
    QList<double> rssOver;
    for (int i = 0; i <= runs; ++i) {
        const Sample m = launch(minimal, idleMs);
        const Sample k = launch(kavri, idleMs, withSavedWorkspace(workspace));
        std::printf("%s %d, 20,000-file workspace: kavri %.1f ms, %.1f MB; minimal %.1f ms, %.1f MB\n",
                    i == 0 ? "warm-up" : "run", i, k.firstPaintMs, k.idleRssMB, m.firstPaintMs, m.idleRssMB);
        if (i > 0 && k.idleRssMB > 0 && m.idleRssMB > 0)
            rssOver << k.idleRssMB - m.idleRssMB;
    }
    return median(rssOver);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 5;
    const int idleMs = (args.size() > 2 ? std::max(1, args[2].toInt()) : 3) * 1000;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString kavri = dir + QStringLiteral("/kavri");
    const QString minimal = dir + QStringLiteral("/startup_bench_minimal_window");

    QList<double> paintRatios, rssOver, responsiveRatios;
    for (int i = 0; i <= runs; ++i) {
        // Alternate the two so that a slow moment of the machine hits both alike; pair 0 warms up.
        const Sample m = launch(minimal, idleMs);
        const Sample k = launch(kavri, idleMs);
        std::printf("%s %d: kavri %.1f ms (answers input at %.1f ms), %.1f MB; minimal %.1f ms, %.1f MB\n",
                    i == 0 ? "warm-up" : "run", i, k.firstPaintMs, k.responsiveMs, k.idleRssMB,
                    m.firstPaintMs, m.idleRssMB);
        if (i == 0)
            continue;
        if (k.firstPaintMs > 0 && m.firstPaintMs > 0)
            paintRatios << k.firstPaintMs / m.firstPaintMs;
        if (k.idleRssMB > 0 && m.idleRssMB > 0)
            rssOver << k.idleRssMB - m.idleRssMB;
        if (k.responsiveMs > 0 && k.firstPaintMs > 0)
            responsiveRatios << k.responsiveMs / k.firstPaintMs;
    }
    const double paint = median(paintRatios), rss = median(rssOver), responsive = median(responsiveRatios);
    const double locked = lockedKeyringRatio(kavri, runs);
    const double rss20k = idleRssOver20kWorkspace(kavri, minimal, runs, idleMs);
    std::printf("\nmedians over %d pairs (QT_QPA_PLATFORM=%s); goals: first_paint_vs_minimal_window <= 1.25, "
                "idle_rss_over_minimal_window <= 40, responsive_vs_first_paint <= 1.1, "
                "idle_rss_over_minimal_window_20k_workspace <= 25, "
                "first_paint_locked_keyring_vs_first_paint <= 1.1\n",
                runs,
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toUtf8().constData());
    // The figures, last, one per line.
    std::printf("ratio first_paint_vs_minimal_window %.2f\n", paint);
    std::printf("mb idle_rss_over_minimal_window %.1f\n", rss);
    std::printf("ratio responsive_vs_first_paint %.2f\n", responsive);
    std::printf("ratio first_paint_locked_keyring_vs_first_paint %.2f\n", locked);
    std::printf("mb idle_rss_over_minimal_window_20k_workspace %.1f\n", rss20k);
    return (paintRatios.isEmpty() || responsiveRatios.isEmpty()) ? 1 : 0;
}
