// Start-up benchmark: time from process start to the first painted frame of the main window, and the
// resident memory once idle, for Kavri and for a minimal Qt Widgets window, in one run.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/startup_bench [runs] [idle-seconds]
//
// Each launch gets a fresh home, configuration, data and runtime folder, so Kavri starts as on a new
// machine (no workspaces) and never sees the developer's settings. Kavri starts its engine when the
// window appears; only Kavri's own process is measured.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

struct Sample
{
    double firstPaintMs = -1;
    double idleRssMB = -1;
};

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

Sample launch(const QString& program, int idleMs)
{
    Sample sample;
    QTemporaryDir root;
    for (const char* sub : {"home", "config", "data", "cache", "runtime"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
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
    values.removeIf([](double v) { return v < 0; });
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

    QList<double> kPaint, kRss, mPaint, mRss;
    for (int i = 0; i < runs; ++i) {
        // Alternate the two so that a slow moment of the machine hits both alike.
        const Sample m = launch(minimal, idleMs);
        const Sample k = launch(kavri, idleMs);
        mPaint << m.firstPaintMs;
        mRss << m.idleRssMB;
        kPaint << k.firstPaintMs;
        kRss << k.idleRssMB;
        std::printf("run %d: kavri %.1f ms, %.1f MB; minimal %.1f ms, %.1f MB\n", i + 1, k.firstPaintMs,
                    k.idleRssMB, m.firstPaintMs, m.idleRssMB);
    }
    const double kp = median(kPaint), mp = median(mPaint), kr = median(kRss), mr = median(mRss);
    std::printf("\nmedian of %d runs (QT_QPA_PLATFORM=%s)\n", runs,
                qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toUtf8().constData());
    std::printf("first paint: kavri %.1f ms, minimal %.1f ms, ratio %.2f (goal <= 1.5)\n", kp, mp, kp / mp);
    std::printf(
        "idle memory: kavri %.1f MB, minimal %.1f MB, difference %.1f MB, ratio %.2f (goal: within 40 MB)\n",
        kr, mr, kr - mr, kr / mr);
    return (kp < 0 || mp < 0) ? 1 : 0;
}
