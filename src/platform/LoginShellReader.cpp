#include "platform/LoginShellReader.h"

#include "platform/BackgroundTask.h"
#include "platform/LoginShellEnvironment.h"

#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct LoginShellReader::Shell
{
    std::mutex lock;
    // The shell's pid, which is also its process group's; 0 before it started and once it is reaped.
    pid_t group = 0;
    // Set once nobody waits for the shell any more: the group is killed, and the worker's read ends
    // with the shell.
    bool abandoned = false;

    // Kills the group; the worker then reads the end of the output and reaps the shell.
    void abandon()
    {
        const std::lock_guard guard(lock);
        abandoned = true;
        if (group > 0)
            ::kill(-group, SIGKILL);
    }
};

namespace {

// Starting a process makes the caller wait until the child has replaced itself, which took up to 5 ms
// as the window opened: it happens on a worker, never on the thread that runs the window. The worker
// then waits for the shell, which may take seconds.
QThreadPool& shellPool()
{
    static QThreadPool pool;
    return pool;
}

// Starts `shell -lc 'env -0'` in a process group of its own, its output on the pipe `output`.
std::optional<pid_t> spawnShell(const QByteArray& shell, int output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that the shell and whatever its profile started can be killed together;
    // no signal blocked or ignored that the application set for itself.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attributes, &mask);
    sigfillset(&mask);
    posix_spawnattr_setsigdefault(&attributes, &mask);
    QByteArray program = shell;
    QByteArray login("-lc");
    QByteArray command("env -0");
    char* arguments[] = {program.data(), login.data(), command.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, program.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return std::nullopt;
    return pid;
}

// Appends what the output holds now; false once it is closed.
bool readAvailable(int fd, QByteArray& output)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, n);
            if (output.size() > LoginShellReader::maxOutputBytes)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

bool hasEnded(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads the shell's output until the shell has ended: not until the output is closed, which a job the
// profile left running in the background may hold open. nullopt when it printed past the bound.
std::optional<QByteArray> readUntilEnded(pid_t pid, int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Tells when the shell ends; without it (a kernel before 5.3), the shell is looked at every 10 ms.
    const int ended = int(::syscall(SYS_pidfd_open, pid, 0));
    QByteArray output;
    bool outputOpen = true;
    for (;;) {
        pollfd watched[2] = {{outputOpen ? fd : -1, POLLIN, 0}, {ended, POLLIN, 0}};
        if (::poll(watched, 2, ended >= 0 ? -1 : 10) < 0 && errno != EINTR)
            break;
        if (outputOpen && watched[0].revents)
            outputOpen = readAvailable(fd, output);
        if (output.size() > LoginShellReader::maxOutputBytes)
            break;
        if (ended >= 0 ? (watched[1].revents & POLLIN) != 0 : hasEnded(pid)) {
            // What it wrote before it ended is all in the pipe.
            if (outputOpen)
                readAvailable(fd, output);
            break;
        }
    }
    if (ended >= 0)
        ::close(ended);
    // More than any environment holds: a profile that prints without end.
    if (output.size() > LoginShellReader::maxOutputBytes)
        return std::nullopt;
    return output;
}

// Runs the shell to its end; the environment it printed, or nothing when it could not start, printed
// too much or was abandoned.
QMap<QString, QString> runShell(const QByteArray& shell, LoginShellReader::Shell& running)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    const std::optional<pid_t> pid = spawnShell(shell, pipe[1]);
    ::close(pipe[1]);
    if (!pid) {
        ::close(pipe[0]);
        return {};
    }
    {
        const std::lock_guard guard(running.lock);
        running.group = *pid;
        if (running.abandoned)
            ::kill(-*pid, SIGKILL);
    }
    const std::optional<QByteArray> output = readUntilEnded(*pid, pipe[0]);
    ::close(pipe[0]);
    if (!output)
        ::kill(-*pid, SIGKILL);
    // Waits for the shell's end without reaping it, so that its pid cannot be reused while the reader
    // may still kill its group.
    siginfo_t info;
    while (::waitid(P_PID, id_t(*pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        const std::lock_guard guard(running.lock);
        running.group = 0;
    }
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!output)
        return {};
    return LoginShellEnvironment::parse(*output);
}

} // namespace

LoginShellReader::LoginShellReader(QString shell, int timeoutMs, QObject* parent)
    : QObject(parent), m_shell(std::move(shell))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish({}); });
}

LoginShellReader::~LoginShellReader()
{
    if (m_running && !m_done)
        m_running->abandon();
}

void LoginShellReader::start()
{
    if (m_running || m_done)
        return;
    m_running = std::make_shared<Shell>();
    m_deadline.start();
    BackgroundTask::Options options;
    options.pool = &shellPool();
    BackgroundTask::run(
        this, [shell = QFile::encodeName(m_shell), running = m_running] { return runShell(shell, *running); },
        [this](const QMap<QString, QString>& environment) { finish(environment); }, options);
}

void LoginShellReader::finish(const QMap<QString, QString>& environment)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    if (environment.isEmpty() && m_running)
        m_running->abandon();
    Q_EMIT finished(environment);
}
