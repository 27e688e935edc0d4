#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

class QProcess;

// Reads the environment of the user's login shell without blocking the thread it lives on: the shell
// runs as a child process, its output arrives through the event loop, and finished() tells the result
// once. A shell that cannot start, outlives its time bound or prints more than maxOutputBytes gives an
// empty environment; then, and when the reader is deleted early, the shell and everything it started
// are killed, so a hanging profile never keeps anything running behind our back.
class LoginShellReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginShellReader)

public:
    static constexpr qint64 maxOutputBytes = 1024 * 1024;

    LoginShellReader(QString shell, int timeoutMs, QObject* parent = nullptr);
    ~LoginShellReader() override;

    // Runs `shell -lc 'env -0'` (standard error discarded). Call once.
    void start();

Q_SIGNALS:
    void finished(const QMap<QString, QString>& environment);

private:
    void readOutput();
    void finish(const QMap<QString, QString>& environment);
    void killShell();

    QString m_shell;
    QProcess* m_process = nullptr;
    QTimer m_deadline;
    QByteArray m_output;
    bool m_done = false;
};
