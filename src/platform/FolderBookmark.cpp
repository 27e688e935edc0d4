/*
 * Records a folder as compact JSON holding its absolute path with stat's device and inode, and
 * reads such bytes back. create stats the folder once and reports failures as the system's error
 * text. recordOf is the shared gate: it parses the bytes and demands an object whose path starts
 * with "/". recordedPath uses it alone, while resolve also stats the path again and flags the
 * result stale when device or inode differ.
 */
#include "platform/FolderBookmark.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace FolderBookmark {

namespace {

const QLatin1StringView kPath{"path"};
const QLatin1StringView kDevice{"device"};
const QLatin1StringView kInode{"inode"};

QString localPath(const QUrl& url)
{
    // A URL that is not a local file falls back to its path part; create goes on only when that
    // starts with "/".
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

// Device and inode go into JSON as decimal text: they may exceed what a JSON number holds exactly.
QString number(quint64 value)
{
    return QString::number(value);
}

} // namespace

Creation create(const QUrl& folderUrl)
{
    const QString path = localPath(folderUrl);
    if (!path.startsWith(QLatin1Char('/')))
        return Creation{{}, QString::fromLocal8Bit(std::strerror(ENOENT))};
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Creation{{}, QString::fromLocal8Bit(std::strerror(errno))};
    if (!S_ISDIR(st.st_mode))
        return Creation{{}, QString::fromLocal8Bit(std::strerror(ENOTDIR))};
    const QJsonObject record{
        {kPath, path},
        {kDevice, number(st.st_dev)},
        {kInode, number(st.st_ino)},
    };
    // Compact JSON is never empty, so the returned Creation tests true.
    return Creation{QJsonDocument(record).toJson(QJsonDocument::Compact), {}};
}

namespace {

std::optional<QJsonObject> recordOf(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject record = doc.object();
    // A missing or non-string path reads as empty and is refused here too.
    if (!record.value(kPath).toString().startsWith(QLatin1Char('/')))
        return std::nullopt;
    return record;
}

} // namespace

QString recordedPath(const QByteArray& data)
{
    const std::optional<QJsonObject> record = recordOf(data);
    return record ? record->value(kPath).toString() : QString();
}

std::optional<Resolution> resolve(const QByteArray& data)
{
    const std::optional<QJsonObject> found = recordOf(data);
    if (!found)
        return std::nullopt;
    const QJsonObject& record = *found;
    const QString path = record.value(kPath).toString();

    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;

    bool deviceOk = false, inodeOk = false;
    const quint64 device = record.value(kDevice).toString().toULongLong(&deviceOk);
    const quint64 inode = record.value(kInode).toString().toULongLong(&inodeOk);
    // A missing or non-numeric device or inode fails toULongLong, so the folder still resolves but
    // counts as stale.
    const bool same = deviceOk && inodeOk && device == quint64(st.st_dev) && inode == quint64(st.st_ino);
    return Resolution{QUrl::fromLocalFile(path), !same};
}

bool startAccessing(const QUrl&)
{
    return true;
}

void stopAccessing(const QUrl&) {}

} // namespace FolderBookmark
