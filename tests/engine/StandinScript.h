#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// Small helpers for tests that drive the stand-in engine with a script file.
namespace StandinScript {

inline QString enginePath()
{
    return QStringLiteral(KAVRI_STANDIN_ENGINE);
}

// Writes `script` as JSON into `dir` and returns its path.
inline QString write(const QTemporaryDir& dir, const QJsonObject& script, const QString& name = "script.json")
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(script).toJson());
    return path;
}

// A script whose start-up runs `startup`.
inline QJsonObject startup(const QJsonArray& actions)
{
    return QJsonObject{{"startup", actions}};
}

// Makes the file a script's "waitForFile" step waits for, so the engine goes on.
inline void goAhead(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
}

// A process counts as alive unless it is gone or only a zombie waiting to be reaped.
inline bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

} // namespace StandinScript
