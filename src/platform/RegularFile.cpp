#include "platform/RegularFile.h"

#include "platform/FileName.h"

#include <QFile>

#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

RegularFile::Refusal refusalOfMissing(const QString& path)
{
    // Our own listings mark a name that is not UTF-8 (FileName), but a path decoded by Qt elsewhere (a
    // dialog, a saved selection) carries U+FFFD in place of the bad bytes, which encode back into
    // different bytes. A missing path carrying U+FFFD is taken for such a name: treating it as merely
    // missing would let an editor create a second file beside the real one.
    return path.contains(QChar::ReplacementCharacter) ? RegularFile::Refusal::nameNotUtf8
                                                      : RegularFile::Refusal::missing;
}

RegularFile::Refusal refusalOfFailedStat(const QByteArray& encoded, const QString& path, int error)
{
    if (error == ELOOP)
        return RegularFile::Refusal::linkLoop;
    if (error != ENOENT && error != ENOTDIR)
        return RegularFile::Refusal::unreadable;
    struct stat link;
    if (::lstat(encoded.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return RegularFile::Refusal::brokenLink;
    return refusalOfMissing(path);
}

} // namespace

namespace {

std::atomic<RegularFile::InspectHook> inspectHook = nullptr;
std::atomic<qint64> bytesRead = 0;

} // namespace

qint64 RegularFile::bytesReadSoFar()
{
    return bytesRead.load(std::memory_order_relaxed);
}

void RegularFile::setInspectHook(InspectHook hook)
{
    inspectHook.store(hook);
}

RegularFile::Status RegularFile::inspect(const QString& path)
{
    if (const InspectHook hook = inspectHook.load())
        hook(path);
    // Checked before anything else: encoded, such a path spells another name, which may well exist.
    if (FileName::didNotDecode(path))
        return {Refusal::nameNotUtf8, 0};
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty())
        return {Refusal::missing, 0};
    struct stat st;
    if (::stat(encoded.constData(), &st) != 0)
        return {refusalOfFailedStat(encoded, path, errno), 0};
    if (!S_ISREG(st.st_mode))
        return {Refusal::notRegularFile, 0};
    return {Refusal::none, qint64(st.st_size)};
}

RegularFile RegularFile::open(const QString& path)
{
    const Status status = inspect(path);
    if (status.refusal != Refusal::none)
        return RegularFile(-1, status.refusal, 0);
    const QByteArray encoded = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return RegularFile(-1, refusalOfFailedStat(encoded, path, errno), 0);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return RegularFile(-1, Refusal::unreadable, 0);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return RegularFile(-1, Refusal::notRegularFile, 0);
    }
    return RegularFile(fd, Refusal::none, qint64(st.st_size));
}

std::optional<QString> RegularFile::unavailableText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::notRegularFile:
        return QStringLiteral("Not a regular file");
    case Refusal::brokenLink:
        return QStringLiteral("Broken link");
    case Refusal::linkLoop:
        return QStringLiteral("Link loop");
    case Refusal::nameNotUtf8:
        return QStringLiteral("The file name is not valid UTF-8");
    case Refusal::none:
    case Refusal::missing:
    case Refusal::unreadable:
        break;
    }
    return std::nullopt;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_refusal(other.m_refusal), m_size(other.m_size)
{}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_refusal = other.m_refusal;
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RegularFile::handTo(QFile& file)
{
    if (m_fd < 0)
        return false;
    if (!file.open(m_fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    m_fd = -1;
    return true;
}

QString RegularFile::descriptorPath() const
{
    return m_fd < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}

std::optional<QByteArray> RegularFile::read(qint64 maxBytes)
{
    if (m_fd < 0 || maxBytes < 0)
        return std::nullopt;
    QByteArray bytes;
    // The size is a hint for the allocation only; the loop below ends at the file's real end.
    bytes.reserve(qsizetype(std::min(maxBytes, m_size)));
    constexpr qint64 chunk = 1 << 20;
    while (qint64(bytes.size()) < maxBytes) {
        const qint64 want = std::min(chunk, maxBytes - qint64(bytes.size()));
        const qsizetype start = bytes.size();
        bytes.resize(start + qsizetype(want));
        const ssize_t got = ::read(m_fd, bytes.data() + start, size_t(want));
        if (got < 0) {
            bytes.resize(start);
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        bytes.resize(start + qsizetype(got));
        bytesRead.fetch_add(got, std::memory_order_relaxed);
        if (got == 0)
            break;
    }
    return bytes;
}
