/*
 * Runs the engine as a child process and turns its two output pipes into line signals. Each pipe
 * goes through its own LineSplitter, which cuts lines at any break form and caps their length.
 * onFinished drains both pipes and flushes the splitters before reporting the end. release and the
 * destructor both end a running process with SIGTERM and then SIGKILL: release without waiting,
 * using a timer, and the destructor by blocking briefly.
 */
#include "engine/SidecarProcess.h"

#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace {
// The destructor uses this twice, once after SIGTERM and once after SIGKILL, so destruction waits
// at most about a second.
constexpr int kShutdownGraceMs = 500;
}

QStringList SidecarProcess::LineSplitter::feed(const QByteArray& bytes)
{
    QStringList lines;
    qsizetype start = 0;
    // A "\r" that ended the previous chunk already closed its line, so a leading "\n" is its pair
    // and not an empty line.
    if (lastWasCarriageReturn && bytes.startsWith('\n'))
        start = 1; // second half of "\r\n"
    lastWasCarriageReturn = false;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes.at(end) != '\n' && bytes.at(end) != '\r')
            ++end;
        if (!droppingRest) {
            const qsizetype room = maxLineBytes - pending.size();
            pending.append(bytes.constData() + start, std::min(end - start, room));
            // Example: with the 1 MiB cap and 1.5 MiB of text before a break, the first 1 MiB is
            // emitted now. The remaining 0.5 MiB, in this chunk or later ones, is skipped until
            // the break.
            if (end - start > room) {
                // Only the start of an endless line is worth anything, and holding the rest would let
                // the engine grow the app without bound.
                lines.append(QString::fromUtf8(pending));
                pending.clear();
                droppingRest = true;
            }
        }
        // No break in this chunk: the partial line stays in pending for the next feed or for
        // finish.
        if (end == bytes.size())
            break;
        // The cut line was already emitted, so its break only ends the skipping and emits nothing.
        if (droppingRest)
            droppingRest = false;
        else
            lines.append(QString::fromUtf8(std::exchange(pending, QByteArray())));
        start = end + 1;
        if (bytes.at(end) == '\r') {
            // A "\r" at the end of the chunk may be half of a "\r\n" split across reads; the flag
            // lets the next feed skip the "\n".
            if (start == bytes.size())
                lastWasCarriageReturn = true;
            else if (bytes.at(start) == '\n')
                ++start;
        }
    }
    return lines;
}

QStringList SidecarProcess::LineSplitter::finish()
{
    QStringList lines;
    if (!pending.isEmpty())
        lines.append(QString::fromUtf8(pending));
    pending.clear();
    lastWasCarriageReturn = false;
    droppingRest = false;
    return lines;
}

SidecarProcess::SidecarProcess(QObject* parent) : QObject(parent)
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            [this] { readChannel(QProcess::StandardOutput); });
    connect(&m_process, &QProcess::readyReadStandardError, this,
            [this] { readChannel(QProcess::StandardError); });
    connect(&m_process, &QProcess::finished, this, &SidecarProcess::onFinished);
}

SidecarProcess::~SidecarProcess()
{
    // waitForFinished below can emit finished; disconnecting first keeps onFinished and its
    // signals from running in a half-destroyed object.
    disconnect(&m_process, nullptr, this, nullptr);
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kShutdownGraceMs)) {
        m_process.kill();
        m_process.waitForFinished(kShutdownGraceMs);
    }
}

bool SidecarProcess::launch(const QString& program, const QProcessEnvironment& environment, QString* error)
{
    m_process.setProgram(program);
    m_process.setArguments({});
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setInputChannelMode(QProcess::ForwardedInputChannel);
    const pid_t parent = ::getpid();
    m_process.setChildProcessModifier([parent] {
        // The engine must not outlive the app, even when the app crashes or is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The modifier runs in the child before exec. PR_SET_PDEATHSIG only covers a parent death
        // after the call, so a parent id that has already changed means the app is gone and the
        // child quits.
        if (::getppid() != parent)
            ::_exit(1); // the app died before the request took hold
    });
    m_process.start();
    if (!m_process.waitForStarted()) {
        if (error)
            *error = m_process.errorString();
        return false;
    }
    return true;
}

void SidecarProcess::release()
{
    if (m_released)
        return;
    m_released = true;
    // No finished signal will come for a process that is not running, so the object deletes itself
    // now.
    if (m_process.state() == QProcess::NotRunning) {
        deleteLater();
        return;
    }
    m_process.terminate();
    // An engine that ignores SIGTERM must not be left running after every restart. The timer dies with
    // this object, which goes once the process has ended.
    QTimer::singleShot(m_killAfterMs, this, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

void SidecarProcess::readChannel(QProcess::ProcessChannel channel)
{
    m_process.setReadChannel(channel);
    const QByteArray bytes = m_process.readAll();
    if (channel == QProcess::StandardOutput) {
        for (const QString& line : m_stdout.feed(bytes))
            Q_EMIT standardOutputLine(line);
    } else {
        for (const QString& line : m_stderr.feed(bytes))
            Q_EMIT standardErrorLine(line);
    }
}

void SidecarProcess::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Whatever the pipes still held belongs before the end.
    readChannel(QProcess::StandardOutput);
    readChannel(QProcess::StandardError);
    for (const QString& line : m_stdout.finish())
        Q_EMIT standardOutputLine(line);
    for (const QString& line : m_stderr.finish())
        Q_EMIT standardErrorLine(line);
    // A released process reports no exited(); this is where the deletion that release leaves
    // pending happens.
    if (m_released) {
        deleteLater();
        return;
    }
    Q_EMIT exited(exitCode,
                  exitStatus == QProcess::NormalExit ? Termination::exit : Termination::uncaughtSignal);
}
