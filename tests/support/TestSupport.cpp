/*
 * Support code shared by the test suites: capturing log lines, reading and writing files,
 * inspecting file permissions, finding the run's root folder and waiting on asynchronous stores.
 * The log sink appends to a mutex-guarded list, which captureLog clears and capturedLog returns a
 * copy of. The waiting helpers turn the event loop for up to 20 seconds.
 */
#include "support/TestSupport.h"

#include "platform/Log.h"
#include "platform/SecretStore.h"
#include "stores/APIKeyStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
// This mutex guards g_lines, because the sink may be called from any thread that logs.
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
        // The list is cleared before the sink is installed, so lines from an earlier capture never
        // show up.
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

QStringList capturedLogStartingWith(const QString& prefix)
{
    QStringList out;
    // This iterates over a copy taken under the lock, so lines logged meanwhile do not disturb the
    // loop.
    for (const QString& line : capturedLog()) {
        if (line.startsWith(prefix))
            out.append(line);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int fileMode(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The mask drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    return int(st.st_mode & 07777);
}

QString testRoot()
{
    const QString root = qEnvironmentVariable("KAVRI_TEST_ROOT");
    if (!root.isEmpty())
        return root;
    // The folder is made on the first call and is shared by later calls in the same run.
    static QTemporaryDir dir;
    return dir.path();
}

} // namespace TestSupport

std::optional<QString> TestSupport::readSecret(SecretStore& secrets, const QString& key)
{
    std::optional<SecretStore::ReadResult> result;
    QObject guard; // an answer after the wait gave up goes nowhere
    secrets.read(key, &guard, [&result](const SecretStore::ReadResult& answer) { result = answer; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 20000))
        return std::nullopt;
    // The answer's own value may be empty as well, which also gives nullopt.
    return result ? result->value : std::nullopt;
}

bool TestSupport::waitForKeys(APIKeyStore& keys)
{
    return QTest::qWaitFor([&keys] { return keys.keysLoaded(); }, 20000);
}
