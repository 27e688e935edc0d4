#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

// The resident size of this process in MB, once the allocator gave its free heap back to the system,
// so that both sides of a comparison count alike; -1 when it cannot be read.
inline double residentMB()
{
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}
