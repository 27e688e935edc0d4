#include "platform/LoginShellReader.h"

#include "platform/LoginShellEnvironment.h"

#include <QProcess>

#include <signal.h>
#include <unistd.h>

LoginShellReader::LoginShellReader(QString shell, int timeoutMs, QObject* parent)
    : QObject(parent), m_shell(std::move(shell))
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish({}); });
}

LoginShellReader::~LoginShellReader()
{
    if (m_process)
        disconnect(m_process, nullptr, this, nullptr);
    killShell();
}

void LoginShellReader::start()
{
    if (m_process || m_done)
        return;
    m_process = new QProcess(this);
    m_process->setProgram(m_shell);
    // NUL-separated, so that a value holding a line feed stays one value.
    m_process->setArguments({QStringLiteral("-lc"), QStringLiteral("env -0")});
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A process group of its own, so that the shell and whatever its profile started can be killed
    // together.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &LoginShellReader::readOutput);
    connect(m_process, &QProcess::finished, this, [this] {
        readOutput();
        if (!m_done)
            finish(LoginShellEnvironment::parse(m_output));
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish({});
    });
    m_deadline.start();
    m_process->start();
}

void LoginShellReader::readOutput()
{
    if (m_done || !m_process)
        return;
    m_output += m_process->read(maxOutputBytes + 1 - m_output.size());
    // More than any environment holds: a profile that prints without end.
    if (m_output.size() > maxOutputBytes)
        finish({});
}

void LoginShellReader::finish(const QMap<QString, QString>& environment)
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_output = QByteArray();
    if (environment.isEmpty())
        killShell();
    Q_EMIT finished(environment);
}

void LoginShellReader::killShell()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    // The group is gone at once; reaping the shell is all that is left.
    m_process->waitForFinished(1000);
}
