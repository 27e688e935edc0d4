#include "support/TestSupport.h"

#include "platform/Log.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>

namespace {
QMutex g_mutex;
QStringList g_lines;

void sink(const QString& line)
{
    QMutexLocker lock(&g_mutex);
    g_lines.append(line);
}
} // namespace

namespace TestSupport {

void captureLog()
{
    {
        QMutexLocker lock(&g_mutex);
        g_lines.clear();
    }
    setKavriLogSink(&sink);
}

QStringList capturedLog()
{
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

void releaseLog()
{
    setKavriLogSink(nullptr);
}

QString testRoot()
{
    const QString root = qEnvironmentVariable("KAVRI_TEST_ROOT");
    if (!root.isEmpty())
        return root;
    static QTemporaryDir dir;
    return dir.path();
}

} // namespace TestSupport
