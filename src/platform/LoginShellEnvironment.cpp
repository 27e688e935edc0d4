/*
 * Picks the user's shell and parses the NUL-separated environment it prints. userShell reads the
 * password database with the reentrant lookup and hands its shell and $SHELL to chooseShell.
 */
#include "platform/LoginShellEnvironment.h"

#include <QStringDecoder>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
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
    // sysconf returns -1 when it knows no limit; 16384 bytes serve then.
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // On a failed lookup fromPasswd stays empty, so $SHELL decides.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell)
        fromPasswd = QString::fromLocal8Bit(found->pw_shell);
    return chooseShell(fromPasswd, qEnvironmentVariable("SHELL"));
}

QMap<QString, QString> parse(const QByteArray& output)
{
    QMap<QString, QString> result;
    for (const QByteArray& entry : output.split('\0')) {
        // A fresh decoder per entry keeps one entry's error from marking the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(entry);
        if (decoder.hasError())
            continue;
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        // Also drops the empty piece after the final NUL.
        if (eq <= 0)
            continue;
        const QStringView name = QStringView(text).first(eq);
        if (std::any_of(name.begin(), name.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
            continue;
        // insert replaces, so "A=1\0A=2" yields A=2; "A=b=c" keeps "b=c".
        result.insert(name.toString(), text.mid(eq + 1));
    }
    return result;
}

} // namespace LoginShellEnvironment
