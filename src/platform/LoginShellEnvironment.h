#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The environment of the user's login shell, read fresh at every engine start so the engine sees the
// PATH and variables the user set up in their shell profile (a desktop session often lacks them).
// Runs on the calling (UI) thread and waits for the shell, but never longer than the given bound: a
// profile that hangs must not hold up the app forever.
namespace LoginShellEnvironment {

// The shell of the user's entry in the password database; else $SHELL; else "/bin/sh".
QString userShell();
// The choice behind userShell(), with its two inputs given.
QString chooseShell(const QString& passwordDatabaseShell, const QString& shellVariable);

// Runs `shell -lc env` (standard error discarded) and parses its output. Empty when the shell cannot
// be started, when its output is not UTF-8, or when it has not ended within `timeoutMs` (then the shell
// and everything it started are killed).
QMap<QString, QString> read(const QString& shell, int timeoutMs = 5000);

// Parses `env` output: lines split at "\n" only (a "\r" stays in the value), empty lines and lines
// without "=" skipped, the name is the text before the first "=", a later line wins. Empty when the
// bytes are not valid UTF-8.
QMap<QString, QString> parse(const QByteArray& output);

} // namespace LoginShellEnvironment
