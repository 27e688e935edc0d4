#include "platform/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {
std::atomic<KavriLogSink> g_sink{nullptr};
}

void kavriLog(const QString& line)
{
    if (KavriLogSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString loggableText(QStringView text)
{
    constexpr qsizetype maxCharacters = 200;
    qsizetype shown = std::min(text.size(), maxCharacters);
    if (shown < text.size() && shown > 0 && text.at(shown - 1).isHighSurrogate())
        --shown; // never split a character in two
    QString result;
    result.reserve(shown + 16);
    for (const QChar c : text.first(shown)) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            result += QLatin1String("\\\\");
        else if (u == u'\n')
            result += QLatin1String("\\n");
        else if (u == u'\r')
            result += QLatin1String("\\r");
        else if (u == u'\t')
            result += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f)
            result += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            result += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            result += c;
    }
    if (shown < text.size())
        result += QStringLiteral("\u2026 (%1 characters)").arg(text.size());
    return result;
}

void setKavriLogSink(KavriLogSink sink)
{
    g_sink.store(sink);
}
