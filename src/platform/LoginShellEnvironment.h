#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The environment of the user's login shell, read fresh at every engine start so the engine sees the
// PATH and variables the user set up in their shell profile (a desktop session often lacks them). The
// shell itself runs in a LoginShellReader; here are the choice of shell and the reading of its output.
namespace LoginShellEnvironment {

// The shell of the user's entry in the password database; else $SHELL; else "/bin/sh".
QString userShell();
// The choice behind userShell(), with its two inputs given.
QString chooseShell(const QString& passwordDatabaseShell, const QString& shellVariable);

// Parses `env -0` output: entries split at NUL only (a value may hold line feeds), the name is the text
// before the first "=", a later entry wins. Only a bad entry is skipped: one that is not valid UTF-8, has
// no "=" or an empty name, or whose name holds a control character (a profile's chatter glued to it).
QMap<QString, QString> parse(const QByteArray& output);

} // namespace LoginShellEnvironment
