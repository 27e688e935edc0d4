#include "platform/Log.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<KavriLogSink> g_sink{nullptr};

// Standard error as the log: repeats folded into a count, a regular file rotated past its size. One
// line at a time from any thread.
class StandardErrorLog
{
public:
    ~StandardErrorLog()
    {
        const std::lock_guard lock(m_mutex);
        writeRepeats();
    }

    void write(const QString& line)
    {
        const std::lock_guard lock(m_mutex);
        QByteArray bytes = line.toUtf8();
        bytes.append('\n');
        if (bytes == m_last) {
            if (++m_repeats >= kavriLogFoldLimit)
                writeRepeats();
            return;
        }
        writeRepeats();
        writeBytes(bytes);
        m_last = std::move(bytes);
    }

private:
    void writeRepeats()
    {
        if (m_repeats == 0)
            return;
        writeBytes(QStringLiteral("[log] the line before came %1 more times\n").arg(m_repeats).toUtf8());
        m_repeats = 0;
    }

    void writeBytes(const QByteArray& bytes)
    {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        struct stat st;
        if (::fstat(STDERR_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kavriLogRotateAfterBytes)
            rotate(st);
    }

    // The file keeps its name for whoever reads it; what it held goes to "<name>.1". Where the name
    // cannot be had (the file was deleted, a folder that takes no new file) nothing is renamed, and the
    // file is cut back to nothing instead, which is the most a log of a run may cost.
    void rotate(const struct stat& st)
    {
        char target[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
        const QByteArray name = length > 0 ? QByteArray(target, length) : QByteArray();
        struct stat atName;
        const bool named = name.startsWith('/') && ::stat(name.constData(), &atName) == 0 &&
                           atName.st_dev == st.st_dev && atName.st_ino == st.st_ino;
        if (named && ::rename(name.constData(), (name + ".1").constData()) == 0) {
            const int fresh = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
                                     st.st_mode & 0666);
            if (fresh >= 0) {
                ::dup2(fresh, STDERR_FILENO);
                ::close(fresh);
                const QByteArray note = "[log] earlier lines are in " + name + ".1\n";
                std::fwrite(note.constData(), 1, size_t(note.size()), stderr);
                std::fflush(stderr);
                return;
            }
        }
        // Back to the start too: a file opened without O_APPEND would otherwise go on where it was.
        if (::ftruncate(STDERR_FILENO, 0) == 0 && ::lseek(STDERR_FILENO, 0, SEEK_SET) == 0) {
            const QByteArray note = "[log] earlier lines were dropped past " +
                                    QByteArray::number(kavriLogRotateAfterBytes) + " bytes\n";
            std::fwrite(note.constData(), 1, size_t(note.size()), stderr);
            std::fflush(stderr);
        }
    }

    std::mutex m_mutex;
    QByteArray m_last;
    qint64 m_repeats = 0;
};

StandardErrorLog& standardErrorLog()
{
    static StandardErrorLog log;
    return log;
}

} // namespace

void kavriLog(const QString& line)
{
    if (KavriLogSink sink = g_sink.load()) {
        sink(line);
        return;
    }
    standardErrorLog().write(line);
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
