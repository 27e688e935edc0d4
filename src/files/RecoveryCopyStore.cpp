#include "files/RecoveryCopyStore.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A copy is one line of JSON (its description) and then the text as UTF-8, so that the description can
// be read without the text.
const QString copySuffix = QStringLiteral(".copy");
constexpr int formatVersion = 1;
constexpr qint64 longestHeader = 64 * 1024;

struct Header
{
    QString path;
    std::optional<QByteArray> loadedHash;
    QDateTime savedAt;
};

std::optional<Header> parseHeader(const QByteArray& line)
{
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.value(QStringLiteral("kavriRecoveryCopy")).toInt() != formatVersion)
        return std::nullopt;
    Header h;
    h.path = o.value(QStringLiteral("path")).toString();
    h.savedAt = QDateTime::fromString(o.value(QStringLiteral("savedAt")).toString(), Qt::ISODateWithMs);
    const QJsonValue hash = o.value(QStringLiteral("loadedHash"));
    if (hash.isString())
        h.loadedHash = QByteArray::fromHex(hash.toString().toLatin1());
    if (h.path.isEmpty() || !h.savedAt.isValid())
        return std::nullopt;
    return h;
}

std::optional<Header> readHeader(QFile& file)
{
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readLine(longestHeader);
    if (!line.endsWith('\n'))
        return std::nullopt;
    return parseHeader(line.chopped(1));
}

// Makes each missing folder of `path` private to the user, and `path` itself private whatever it was.
bool makePrivateFolder(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& part : parts) {
        sofar += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(sofar);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    return (st.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace

RecoveryCopyStore::RecoveryCopyStore(QString folder) : m_folder(std::move(folder)) {}

QString RecoveryCopyStore::defaultFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/kavri/recovery"));
}

QString RecoveryCopyStore::copyPathFor(const QString& path) const
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(digest) + copySuffix;
}

bool RecoveryCopyStore::write(const Copy& copy) const
{
    const QString name = QFileInfo(copy.path).fileName();
    if (!makePrivateFolder(m_folder)) {
        kavriLog(QStringLiteral("[Recovery] cannot make the folder for unsaved edits of %1: %2")
                     .arg(loggableText(name), QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    QJsonObject header;
    header.insert(QStringLiteral("kavriRecoveryCopy"), formatVersion);
    header.insert(QStringLiteral("path"), copy.path);
    header.insert(QStringLiteral("loadedHash"),
                  copy.loadedHash ? QJsonValue(QString::fromLatin1(copy.loadedHash->toHex()))
                                  : QJsonValue(QJsonValue::Null));
    header.insert(QStringLiteral("savedAt"), copy.savedAt.toUTC().toString(Qt::ISODateWithMs));

    QSaveFile file(copyPathFor(copy.path));
    bool ok = file.open(QIODevice::WriteOnly) &&
              file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && file.write(QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n') >= 0;
    ok = ok && file.write(copy.text.toUtf8()) >= 0;
    ok = ok && file.commit();
    if (!ok)
        kavriLog(QStringLiteral("[Recovery] cannot keep unsaved edits of %1: %2")
                     .arg(loggableText(name), loggableText(file.errorString())));
    return ok;
}

std::optional<RecoveryCopyStore::Copy> RecoveryCopyStore::read(const QString& path) const
{
    QFile file(copyPathFor(path));
    const std::optional<Header> header = readHeader(file);
    if (!header || header->path != path || !QFileInfo::exists(path))
        return std::nullopt;
    Copy copy{header->path, header->loadedHash, header->savedAt, QString::fromUtf8(file.readAll())};
    return copy;
}

void RecoveryCopyStore::remove(const QString& path) const
{
    QFile::remove(copyPathFor(path));
}

void RecoveryCopyStore::removeExpired(const QDateTime& now) const
{
    const QDateTime limit = now.addDays(-daysKeptWithoutFile);
    const QFileInfoList entries =
        QDir(m_folder).entryInfoList({QStringLiteral("*") + copySuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        QFile file(entry.filePath());
        const std::optional<Header> header = readHeader(file);
        file.close();
        const bool fileGone = !header || !QFileInfo::exists(header->path);
        const QDateTime made = header ? header->savedAt : entry.lastModified();
        if (fileGone && made < limit)
            QFile::remove(entry.filePath());
    }
}
