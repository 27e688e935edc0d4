#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// Reads the environment of the user's login shell without blocking the thread it lives on: the shell
// is started and read on a worker thread, and finished() tells the result once, on the reader's thread.
// A shell that cannot start, outlives its time bound or prints more than maxOutputBytes gives an empty
// environment; then, and when the reader is deleted early, the shell and everything it started are
// killed, so a hanging profile never keeps anything running behind our back.
class LoginShellReader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginShellReader)

public:
    static constexpr qint64 maxOutputBytes = 1024 * 1024;

    LoginShellReader(QString shell, int timeoutMs, QObject* parent = nullptr);
    ~LoginShellReader() override;

    // Runs `shell -lc 'env -0'` (standard input and error on /dev/null). Call once.
    void start();

    // What the worker and the reader share: the shell's process group, while it may still run.
    struct Shell;

Q_SIGNALS:
    void finished(const QMap<QString, QString>& environment);

private:
    void finish(const QMap<QString, QString>& environment);

    QString m_shell;
    std::shared_ptr<Shell> m_running;
    QTimer m_deadline;
    bool m_done = false;
};
