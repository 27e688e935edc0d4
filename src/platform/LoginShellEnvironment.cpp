#include "platform/LoginShellEnvironment.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringDecoder>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

namespace LoginShellEnvironment {

QString chooseShell(const QString& passwordDatabaseShell, const QString& shellVariable)
{
    if (!passwordDatabaseShell.isEmpty())
        return passwordDatabaseShell;
    if (!shellVariable.isEmpty())
        return shellVariable;
    return QStringLiteral("/bin/sh");
}

QString userShell()
{
    QString fromPasswd;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell)
        fromPasswd = QString::fromLocal8Bit(found->pw_shell);
    return chooseShell(fromPasswd, qEnvironmentVariable("SHELL"));
}

QMap<QString, QString> read(const QString& shell, int timeoutMs)
{
    QProcess process;
    process.setProgram(shell);
    process.setArguments({QStringLiteral("-lc"), QStringLiteral("env")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A process group of its own, so that at the bound the shell and whatever its profile started can
    // be killed together and nothing keeps running behind our back.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    QDeadlineTimer deadline(timeoutMs);
    process.start();
    if (!process.waitForStarted(int(qMax<qint64>(1, deadline.remainingTime()))))
        return {};
    if (!process.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(1000);
        return {};
    }
    return parse(process.readAllStandardOutput());
}

QMap<QString, QString> parse(const QByteArray& output)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return {};
    QMap<QString, QString> result;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line without "=" is the continuation of a multi-line value, or noise from the profile.
        // An empty name cannot be a variable.
        if (eq <= 0)
            continue;
        result.insert(line.left(eq), line.mid(eq + 1));
    }
    return result;
}

} // namespace LoginShellEnvironment
