#pragma once

// The matrix probe's comparison with other editors: a large file shown in this application, in mousepad
// and in gedit, each timed by the same outside eye. The X screen is read (xwd) every poll and a file
// counts as shown at the last change before the screen held still for `stillMs`. Cursor blinking is off
// on all sides (GTK's setting, Qt's flash time), so a still screen means a finished one.
//
// This application is already running with the file's folder open when the file is selected; the other
// editors start with the file. Their start-up, timed the same way with a one-line file, is printed
// beside, and subtracted in the "net" figure.

#include "AppProbe.h"
#include "MatrixFiles.h"
#include "stores/AppNavigationStore.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <optional>

#include <signal.h>

namespace EditorRace {

constexpr int stillMs = 2000;
constexpr int timeoutMs = 150000;

inline QByteArray screenHash()
{
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    xwd.waitForFinished(10000);
    return QCryptographicHash::hash(xwd.readAllStandardOutput(), QCryptographicHash::Md5);
}

struct Shown
{
    double ms = -1; // -1: the screen never held still in time
    double residentMB = -1;
};

// Polls the screen from now on until it held still for `stillMs` after a change; the time of that last
// change since `clock` started.
inline double untilStill(const QElapsedTimer& clock, const QByteArray& before)
{
    QByteArray last = before;
    double changedAt = -1;
    double stillSince = double(clock.elapsed());
    while (clock.elapsed() < timeoutMs) {
        const QByteArray now = screenHash();
        const double at = double(clock.elapsed());
        if (now != last) {
            last = now;
            changedAt = at;
            stillSince = at;
        } else if (changedAt >= 0 && at - stillSince >= stillMs) {
            return changedAt;
        }
        QThread::msleep(50);
    }
    return -1;
}

inline double residentOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// The newest process called `name` whose parent is `parent` (the editor under its session bus).
inline qint64 childNamed(qint64 parent, const QString& name)
{
    QProcess pgrep;
    pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-n"), QStringLiteral("-P"), QString::number(parent),
                                          QStringLiteral("-x"), name});
    pgrep.waitForFinished(5000);
    return pgrep.readAllStandardOutput().trimmed().toLongLong();
}

inline QProcessEnvironment quietDesktop(const QString& home)
{
    QDir().mkpath(home + QStringLiteral("/.config/gtk-3.0"));
    AppProbe::write(home + QStringLiteral("/.config/gtk-3.0/settings.ini"),
                    "[Settings]\ngtk-cursor-blink = false\ngtk-enable-animations = false\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return env;
}

inline Shown showInEditor(const QString& editor, const QString& path, const QString& home)
{
    QDir(home).removeRecursively();
    QProcess process;
    process.setProcessEnvironment(quietDesktop(home));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const QByteArray before = screenHash();
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), editor, path});
    Shown shown;
    shown.ms = untilStill(clock, before);
    const qint64 pid = childNamed(process.processId(), editor);
    shown.residentMB = pid > 0 ? residentOf(pid) : -1;
    // The session ends with the editor, and takes its bus daemon with it.
    if (pid > 0)
        ::kill(pid_t(pid), SIGTERM);
    if (!process.waitForFinished(10000))
        process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    QThread::msleep(500); // the screen goes back to the root window
    return shown;
}

inline Shown showInKavri(const QString& self, const QString& path, const QString& home)
{
    QDir(home).removeRecursively();
    QProcess child;
    child.setProcessEnvironment(quietDesktop(home));
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, {QStringLiteral("--shown-on-screen"), path});
    Shown shown;
    QByteArray line;
    while (child.waitForReadyRead(120000)) {
        line += child.readAllStandardOutput();
        if (line.contains("READY"))
            break;
    }
    if (line.contains("READY")) {
        QThread::msleep(1000);
        const QByteArray before = screenHash();
        QElapsedTimer clock;
        clock.start();
        child.write("go\n");
        child.waitForBytesWritten(1000);
        shown.ms = untilStill(clock, before);
        shown.residentMB = residentOf(child.processId());
    }
    child.kill();
    child.waitForFinished(5000);
    QThread::msleep(500);
    return shown;
}

// The application's side: the file's folder open as a workspace, the window up; selects the file when
// told to and keeps the window up until ended.
inline int runKavriSide(const QString& path)
{
    QApplication::setCursorFlashTime(0);
    KavriApplication kavri;
    const std::optional<Workspace> workspace = AppProbe::start(kavri, QFileInfo(path).absolutePath());
    if (!workspace)
        return 1;
    std::printf("READY\n");
    std::fflush(stdout);
    char buffer[16];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return 1;
    kavri.stores().navigation->setSelection(WorkspaceNode{workspace->id, QUrl::fromLocalFile(path)});
    AppProbe::waitFor([] { return false; }, timeoutMs + 10000);
    return 0;
}

inline int run(const QStringList& args)
{
    QStringList kinds{QStringLiteral("json_pretty"), QStringLiteral("text"), QStringLiteral("minified_js")};
    for (const QString& arg : args)
        if (arg.startsWith(QLatin1String("--kinds=")))
            kinds = arg.mid(8).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString base = QDir::homePath() + QStringLiteral("/editor-race");
    QDir(base).removeRecursively();
    const QString tiny = base + QStringLiteral("/tiny/tiny.txt");
    AppProbe::write(tiny, "one line\n");
    const auto show = [&](const QString& side, const QString& path) {
        const QString home = base + QStringLiteral("/home-") + side;
        return side == QLatin1String("kavri")
                   ? showInKavri(QCoreApplication::applicationFilePath(), path, home)
                   : showInEditor(side, path, home);
    };
    const QStringList editors{QStringLiteral("mousepad"), QStringLiteral("gedit")};
    QMap<QString, double> startup;
    for (const QString& editor : editors) {
        startup[editor] = show(editor, tiny).ms;
        std::printf("%s with a one-line file: shown after %.0f ms\n", qPrintable(editor), startup[editor]);
        std::fflush(stdout);
    }
    QStringList figures;
    for (const QString& name : kinds) {
        const MatrixFiles::Kind* kind = nullptr;
        for (const MatrixFiles::Kind& k : MatrixFiles::kinds())
            if (name == QLatin1String(k.name))
                kind = &k;
        if (!kind)
            continue;
        const QString path =
            base + QStringLiteral("/") + name + QStringLiteral("/") + QLatin1String(kind->file);
        AppProbe::write(path, kind->make(15'000'000));
        for (const QString& side : QStringList{QStringLiteral("kavri")} + editors) {
            const Shown shown = show(side, path);
            const double net =
                side == QLatin1String("kavri") || shown.ms < 0 ? shown.ms : shown.ms - startup[side];
            std::printf("%s 15 MB in %s: shown after %.0f ms (net of start-up %.0f ms), %.0f MB resident\n",
                        qPrintable(name), qPrintable(side), shown.ms, net, shown.residentMB);
            std::fflush(stdout);
            figures << QStringLiteral("ms shown_%1_15mb_%2 %3").arg(name, side).arg(net, 0, 'f', 0)
                    << QStringLiteral("mb resident_%1_15mb_%2 %3")
                           .arg(name, side)
                           .arg(shown.residentMB, 0, 'f', 0);
        }
    }
    for (const QString& line : std::as_const(figures))
        std::printf("%s\n", qPrintable(line));
    QDir(base).removeRecursively();
    return 0;
}

} // namespace EditorRace
