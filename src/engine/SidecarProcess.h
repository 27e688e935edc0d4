#pragma once

#include <QObject>
#include <QProcess>

// One launched engine process: its standard output and standard error read line by line, its end
// reported once. A process that is no longer wanted is released: it is asked to terminate, killed when
// it has not ended 3 s later, and reaped in the background, so nothing ever waits for it on the UI
// thread; its lines keep arriving until its pipes close. The engine dies with the app: the child asks
// the kernel for SIGTERM when its parent goes. Memory stays bounded whatever the engine prints: a line
// is never held past maxLineBytes.
class SidecarProcess final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidecarProcess)

public:
    enum class Termination
    {
        exit,
        uncaughtSignal,
    };
    Q_ENUM(Termination)

    // A line longer than this is passed on cut to this many bytes; the rest of it is dropped.
    static constexpr qsizetype maxLineBytes = 1024 * 1024;
    // How long a released engine has to end after SIGTERM before it gets SIGKILL.
    static constexpr int defaultKillAfterMs = 3000;

    explicit SidecarProcess(QObject* parent = nullptr);
    // A process still running here (only at shutdown) gets a short grace after SIGTERM, then SIGKILL.
    ~SidecarProcess() override;

    // Starts `program` with no arguments and `environment`; standard input and the working folder are
    // the app's own. False, with `error` set to the reason, when the program could not be started.
    bool launch(const QString& program, const QProcessEnvironment& environment, QString* error);

    qint64 processId() const { return m_process.processId(); }
    void setKillAfterMs(int ms) { m_killAfterMs = ms; }

    // No more exited(); SIGTERM now, SIGKILL when it has not ended after the kill delay; the object
    // deletes itself once the process has ended.
    void release();

Q_SIGNALS:
    void standardOutputLine(const QString& line);
    void standardErrorLine(const QString& line);
    // The process ended: its exit code, or the signal number that ended it.
    void exited(int status, SidecarProcess::Termination termination);

private:
    // Splits a byte stream at "\n", "\r" or "\r\n"; the break is not part of the line.
    struct LineSplitter
    {
        QByteArray pending;
        bool lastWasCarriageReturn = false;
        bool droppingRest = false;
        QStringList feed(const QByteArray& bytes);
        QStringList finish();
    };

    void readChannel(QProcess::ProcessChannel channel);
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);

    QProcess m_process;
    LineSplitter m_stdout;
    LineSplitter m_stderr;
    bool m_released = false;
    int m_killAfterMs = defaultKillAfterMs;
};
