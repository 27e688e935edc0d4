#include "platform/Log.h"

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

void setKavriLogSink(KavriLogSink sink)
{
    g_sink.store(sink);
}
