#include "files/RecoveryCopyStore.h"

#include "files/TextFileIO.h"
#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A copy is one line of JSON (its description) and then the text as UTF-8, so that the description can
// be read without the text.
const QString copySuffix = QStringLiteral(".copy");
const QByteArray partialSuffix = QByteArrayLiteral(".partial");
constexpr int formatVersion = 1;
constexpr qint64 longestHeader = 64 * 1024;
// The text of an editor as UTF-8: at most twice the bytes it was loaded from (a Latin-1 byte past
// 0x7f takes two). A larger copy was put there by something else and is not read.
constexpr qint64 longestText = 2 * TextFileIO::editableLimit;

// A descriptor closed with its owner.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes it now, for the error a close may report (a write the file system had held back).
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd;
};

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isOwnWithMode(const struct stat& st, mode_t mode)
{
    return st.st_uid == ::geteuid() && (st.st_mode & 07777) == mode;
}

// A name of a file in the folder, never a way out of it.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QStringLiteral(".") &&
           name != QStringLiteral("..");
}

// The folder, when it is the user's own and private; its last step is never a link.
Descriptor openFolder(const QString& folder)
{
    Descriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir.isOpen() || ::fstat(dir.get(), &st) != 0 || !S_ISDIR(st.st_mode) || !isOwnWithMode(st, 0700))
        return Descriptor();
    return dir;
}

// Makes each missing folder of `path` private to the user, and opens `path` itself, made private
// whatever it was, when it is the user's own folder and no link. errno says why when it is not.
Descriptor makePrivateFolder(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& part : parts) {
        sofar += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(sofar).constData(), 0700) != 0 && errno != EEXIST)
            return Descriptor();
    }
    Descriptor dir(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir.isOpen() || ::fstat(dir.get(), &st) != 0)
        return Descriptor();
    if (st.st_uid != ::geteuid()) {
        errno = EPERM;
        return Descriptor();
    }
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0)
        return Descriptor();
    return dir;
}

// The copy `name` in the folder `dir`, open for reading, when it is a regular file of the user's own
// that only the user may read. Looked at before it is opened, so that nothing else (a pipe that
// would never answer, a device) is ever opened; and after, so that it is still the file looked at.
Descriptor openCopy(int dir, const QString& name, struct stat& st)
{
    const QByteArray native = QFile::encodeName(name);
    struct stat before;
    if (::fstatat(dir, native.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(before.st_mode) ||
        !isOwnWithMode(before, 0600))
        return Descriptor();
    Descriptor file(
        ::openat(dir, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || st.st_dev != before.st_dev ||
        st.st_ino != before.st_ino || !S_ISREG(st.st_mode) || !isOwnWithMode(st, 0600))
        return Descriptor();
    return file;
}

// Reads up to `length` bytes at `offset`; fewer only at the end of the file or on an error.
QByteArray readAt(int fd, qint64 offset, qint64 length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(length - got), off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

struct Described
{
    RecoveryCopyStore::Header header;
    qint64 textOffset = 0;
};

// The description at the start of the open copy `fd`, whose size is `size`, when the copy is whole.
std::optional<Described> describe(int fd, qint64 size, const QString& name)
{
    const QByteArray start = readAt(fd, 0, std::min(size, longestHeader));
    const qsizetype end = start.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(start.first(end)).object();
    if (o.value(QStringLiteral("kavriRecoveryCopy")).toInt() != formatVersion)
        return std::nullopt;
    Described d;
    d.textOffset = end + 1;
    RecoveryCopyStore::Header& h = d.header;
    h.name = name;
    h.path = o.value(QStringLiteral("path")).toString();
    h.savedAt = QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODateWithMs);
    const QJsonValue hash = o.value(QStringLiteral("loadedHash"));
    if (hash.isString())
        h.loadedHash = QByteArray::fromHex(hash.toString().toLatin1());
    const QJsonValue textHash = o.value(QStringLiteral("textHash"));
    if (textHash.isString())
        h.textHash = QByteArray::fromHex(textHash.toString().toLatin1());
    // Copies written before the length was noted are as long as the file.
    const QJsonValue textBytes = o.value(QStringLiteral("textBytes"));
    h.textBytes = textBytes.isDouble() ? textBytes.toInteger(-1) : size - d.textOffset;
    if (h.path.isEmpty() || !h.savedAt.isValid() || h.textBytes < 0 || h.textBytes > longestText)
        return std::nullopt;
    h.whole = d.textOffset + h.textBytes == size;
    return d;
}

std::optional<Described> describeCopy(int dir, const QString& name)
{
    struct stat st;
    const Descriptor file = openCopy(dir, name, st);
    if (!file.isOpen())
        return std::nullopt;
    return describe(file.get(), st.st_size, name);
}

// The names in the folder `dir`.
QStringList namesIn(int dir)
{
    QStringList names;
    const int listed = ::dup(dir);
    if (listed < 0)
        return names;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return names;
    }
    ::rewinddir(entries);
    while (const dirent* entry = ::readdir(entries)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            names << name;
    }
    ::closedir(entries);
    return names;
}

QByteArray digestOf(const QString& path)
{
    return QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
}

} // namespace

RecoveryCopyStore::RecoveryCopyStore(QString folder, QString instance, const DiskCalls& disk)
    : m_folder(std::move(folder)), m_instance(std::move(instance)), m_disk(&disk)
{}

QString RecoveryCopyStore::thisRun()
{
    static const QString run = QString::number(QRandomGenerator::system()->generate64(), 16);
    return run;
}

QString RecoveryCopyStore::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/kavri/recovery"));
}

QString RecoveryCopyStore::copyPathFor(const QString& path) const
{
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digestOf(path)) + QLatin1Char('-') + m_instance +
           copySuffix;
}

bool RecoveryCopyStore::write(const Copy& copy) const
{
    const QString name = QFileInfo(copy.path).fileName();
    const Descriptor dir = makePrivateFolder(m_folder);
    if (!dir.isOpen()) {
        kavriLog(QStringLiteral("[Recovery] cannot make the folder for unsaved edits of %1: %2")
                     .arg(loggableText(name), reasonOf(errno)));
        return false;
    }
    const QByteArray text = copy.text.toUtf8();
    QJsonObject header;
    header.insert(QStringLiteral("kavriRecoveryCopy"), formatVersion);
    header.insert(QStringLiteral("path"), copy.path);
    header.insert(QStringLiteral("loadedHash"),
                  copy.loadedHash ? QJsonValue(QString::fromLatin1(copy.loadedHash->toHex()))
                                  : QJsonValue(QJsonValue::Null));
    header.insert(QStringLiteral("savedAt"), copy.savedAt.toUTC().toString(Qt::ISODateWithMs));
    header.insert(QStringLiteral("textBytes"), qint64(text.size()));
    header.insert(QStringLiteral("textHash"),
                  QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    const QByteArray head = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    const qint64 whole = head.size() + text.size();

    const QByteArray copyName = QFile::encodeName(QFileInfo(copyPathFor(copy.path)).fileName());
    const QByteArray partial = copyName + partialSuffix;
    // One write at a time: a save keeps its copy on its worker while the view may keep the same edits on
    // another, and both write under the one partial name, so one would take the other's file away.
    static std::mutex writing;
    const std::lock_guard lock(writing);
    // Whatever stands at the partial name (left by a run that ended while writing, or put there) goes:
    // the partial file is always made afresh, so nothing it leads to is written.
    ::unlinkat(dir.get(), partial.constData(), 0);
    QString reason;
    Descriptor file(
        ::openat(dir.get(), partial.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    bool ok = file.isOpen() && ::fchmod(file.get(), 0600) == 0 && m_disk->writeAll(file.get(), head) &&
              m_disk->writeAll(file.get(), text) && m_disk->sync(file.get());
    if (!ok)
        reason = reasonOf(errno);
    struct stat st;
    if (ok && (::fstat(file.get(), &st) != 0 || st.st_size != whole)) {
        ok = false;
        reason = QStringLiteral("the copy on disk is shorter than its text");
    }
    if (ok && !file.close()) {
        ok = false;
        reason = reasonOf(errno);
    }
    // The rename replaces whatever stands at the copy's name, a link included, and follows nothing.
    if (ok && ::renameat(dir.get(), partial.constData(), dir.get(), copyName.constData()) != 0) {
        ok = false;
        reason = reasonOf(errno);
    }
    if (ok) {
        // The rename reaches the disk with the folder; then what stands at the copy's name is read back.
        m_disk->sync(dir.get());
        if (::fstatat(dir.get(), copyName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_size != whole) {
            ok = false;
            reason = QStringLiteral("the copy on disk is shorter than its text");
        }
    } else {
        ::unlinkat(dir.get(), partial.constData(), 0);
    }
    if (!ok)
        kavriLog(
            QStringLiteral("[Recovery] cannot keep unsaved edits of %1: %2").arg(loggableText(name), reason));
    return ok;
}

std::vector<RecoveryCopyStore::Header> RecoveryCopyStore::headersOf(const QString& path) const
{
    std::vector<Header> headers;
    const Descriptor dir = openFolder(m_folder);
    if (!dir.isOpen())
        return headers;
    const QString digest = QString::fromLatin1(digestOf(path));
    for (const QString& name : namesIn(dir.get())) {
        // "<digest>-<run>.copy", or "<digest>.copy" from before runs were told apart.
        if (!name.startsWith(digest) || !name.endsWith(copySuffix) ||
            (name.size() != digest.size() + copySuffix.size() && name.at(digest.size()) != QLatin1Char('-')))
            continue;
        std::optional<Described> d = describeCopy(dir.get(), name);
        if (d && d->header.path == path)
            headers.push_back(std::move(d->header));
    }
    return headers;
}

std::optional<RecoveryCopyStore::Header> RecoveryCopyStore::newest(const QString& path) const
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const std::vector<Header> headers = headersOf(path);
    const auto newest =
        std::max_element(headers.begin(), headers.end(),
                         [](const Header& a, const Header& b) { return a.savedAt < b.savedAt; });
    if (newest == headers.end())
        return std::nullopt;
    return *newest;
}

std::optional<RecoveryCopyStore::Header> RecoveryCopyStore::readHeader(const QString& name) const
{
    if (!isPlainName(name))
        return std::nullopt;
    const Descriptor dir = openFolder(m_folder);
    if (!dir.isOpen())
        return std::nullopt;
    std::optional<Described> d = describeCopy(dir.get(), name);
    if (!d)
        return std::nullopt;
    return std::move(d->header);
}

std::optional<QString> RecoveryCopyStore::readText(const Header& header) const
{
    if (!isPlainName(header.name))
        return std::nullopt;
    const Descriptor dir = openFolder(m_folder);
    if (!dir.isOpen())
        return std::nullopt;
    struct stat st;
    const Descriptor file = openCopy(dir.get(), header.name, st);
    if (!file.isOpen())
        return std::nullopt;
    // Still the copy that was offered, and whole.
    const std::optional<Described> d = describe(file.get(), st.st_size, header.name);
    if (!d || !d->header.whole || d->header.path != header.path || d->header.savedAt != header.savedAt ||
        d->header.textBytes != header.textBytes)
        return std::nullopt;
    const QByteArray bytes = readAt(file.get(), d->textOffset, d->header.textBytes);
    if (bytes.size() != d->header.textBytes)
        return std::nullopt;
    if (d->header.textHash &&
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != *d->header.textHash)
        return std::nullopt;
    // Stateless: a character cut at the end is an error, not a state kept for bytes that never come.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<RecoveryCopyStore::Copy> RecoveryCopyStore::read(const QString& path) const
{
    const std::optional<Header> header = newest(path);
    if (!header)
        return std::nullopt;
    std::optional<QString> text = readText(*header);
    if (!text)
        return std::nullopt;
    return Copy{header->path, header->loadedHash, header->savedAt, std::move(*text)};
}

void RecoveryCopyStore::remove(const Header& header) const
{
    if (!isPlainName(header.name))
        return;
    const Descriptor dir = openFolder(m_folder);
    if (!dir.isOpen())
        return;
    const QByteArray native = QFile::encodeName(header.name);
    struct stat st;
    if (::fstatat(dir.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == ::geteuid())
        ::unlinkat(dir.get(), native.constData(), 0);
}

void RecoveryCopyStore::removeExpired(const QDateTime& now) const
{
    const Descriptor dir = openFolder(m_folder);
    if (!dir.isOpen())
        return;
    const QDateTime limit = now.addDays(-daysKeptWithoutFile);
    for (const QString& name : namesIn(dir.get())) {
        if (!name.endsWith(copySuffix))
            continue;
        const QByteArray native = QFile::encodeName(name);
        struct stat st;
        // Only the user's own files: a link, a pipe or another's file is left as it is.
        if (::fstatat(dir.get(), native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const std::optional<Described> d = describeCopy(dir.get(), name);
        const bool fileGone = !d || !QFileInfo::exists(d->header.path);
        const QDateTime made =
            d ? d->header.savedAt : QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC);
        if (fileGone && made < limit)
            ::unlinkat(dir.get(), native.constData(), 0);
    }
}
