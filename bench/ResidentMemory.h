#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The resident size of this process in MB as the system counts it, -1 when it cannot be read. The
// allocator is left alone: what the application does not give back itself is what a user's system
// holds for it.
inline double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
