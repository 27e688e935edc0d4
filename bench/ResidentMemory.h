#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A size field of this process's status ("VmRSS:", "VmHWM:") in MB, -1 when it cannot be read.
inline double statusMB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The resident size of this process in MB as the system counts it, -1 when it cannot be read. The
// allocator is left alone: what the application does not give back itself is what a user's system
// holds for it.
inline double residentMB()
{
    return statusMB("VmRSS:");
}

// The highest resident size this process has had, in MB; -1 when it cannot be read.
inline double peakResidentMB()
{
    return statusMB("VmHWM:");
}

// From here on the highest resident size counts afresh: it goes back to the present one.
inline void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
