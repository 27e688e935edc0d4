#pragma once

// Files shaped like the ones users open, for the benchmarks that time opening them.

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <algorithm>

namespace BenchSources {

// The system's Python library, its modules joined in path order until the text is at least
// `minimumLength` characters long (the library read again from its start if it is shorter). Modules
// that are not UTF-8 are left out. Empty when there is no Python library to read.
inline QString pythonLibrary(qsizetype minimumLength)
{
    QStringList paths;
    for (const QString& root : {QStringLiteral("/usr/lib/python3.11"), QStringLiteral("/usr/lib/python3")}) {
        QDirIterator it(root, {QStringLiteral("*.py")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        if (!paths.isEmpty())
            break;
    }
    std::sort(paths.begin(), paths.end());
    QString text;
    while (!paths.isEmpty() && text.size() < minimumLength) {
        for (const QString& path : std::as_const(paths)) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString module = decoder(file.readAll());
            if (decoder.hasError())
                continue;
            text += module;
            if (!text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            if (text.size() >= minimumLength)
                break;
        }
    }
    return text;
}

// A service's log of `lines` lines, about 60 characters each (60.3 MB for a million): time stamps, levels,
// request lines, the odd quoted value and apostrophe, as a server writes them.
inline QString serverLog(int lines)
{
    static const char* const levels[] = {"INFO ", "INFO ", "DEBUG", "INFO ", "WARN ", "INFO ", "ERROR"};
    static const char* const messages[] = {
        "GET /api/v1/items?page=%1 200",    "cache hit for key item:%1", "POST /api/v1/orders 201 id=%1",
        "user %1 didn't confirm, retrying", "slow query took %1 ms",     "worker \"pool-%1\" started",
        "can't reach upstream, attempt %1",
    };
    QString text;
    text.reserve(qsizetype(lines) * 56);
    for (int i = 0; i < lines; ++i) {
        const int second = i / 20;
        text += QStringLiteral("2026-12-15 %1:%2:%3.%4 %5 %6\n")
                    .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                    .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                    .arg(second % 60, 2, 10, QLatin1Char('0'))
                    .arg(i % 1000, 3, 10, QLatin1Char('0'))
                    .arg(QLatin1String(levels[i % 7]))
                    .arg(QString::fromLatin1(messages[(i / 7) % 7]).arg(i % 9973));
    }
    return text;
}

// `kib` KiB of arrays nested 256 deep, in one array, on one line.
inline QByteArray nestedArrays(int kib)
{
    const QByteArray deep = QByteArray(255, '[') + QByteArray(255, ']');
    QByteArray json = "[";
    while (json.size() + deep.size() < qsizetype(kib) * 1024)
        json += deep + ",";
    json.chop(1);
    return json + "]";
}

} // namespace BenchSources
