#include "files/FolderListing.h"

#include "platform/FileName.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QTimeZone>
#include <QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The desktop's description of a file's type, judged by its name alone: sniffing the content would
// open every listed file, a pipe among them. Empty for folders and for names the database does not
// know, which take our own kind text.
QString kindOf(const QString& name, bool isDirectory)
{
    if (isDirectory)
        return {};
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    QString comment = type.comment();
    // The database writes most descriptions in lower case ("plain text document"); a column of kinds
    // starts each with a capital, as "Folder" does.
    if (!comment.isEmpty())
        comment[0] = comment.at(0).toUpper();
    return comment;
}

// What a name's kind depends on, with the digits before its first dot left out: "IMG_0412.jpg" and
// "IMG_0413.jpg" ask the database once. Its patterns name suffixes, whole names and name starts, none of
// which tells one number from another, and a folder of a hundred thousand files holds a handful of such
// shapes: asking the database for each file (tens of microseconds each) was most of a large listing.
QString kindShape(const QString& name)
{
    QString shape;
    shape.reserve(name.size());
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const qsizetype stemEnd = dot < 0 ? name.size() : dot;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (i < stemEnd && c.isDigit()) {
            if (shape.isEmpty() || shape.back() != QLatin1Char('#'))
                shape += QLatin1Char('#');
            continue;
        }
        shape += c;
    }
    return shape;
}

} // namespace

namespace FolderListing {

FolderEntry makeEntry(const QString& folderPath, const QString& name, const struct stat* status,
                      QHash<QString, QString>* kinds)
{
    FolderEntry entry;
    entry.url = QUrl::fromLocalFile(folderPath + QLatin1Char('/') + name);
    entry.name = name;
    entry.isDirectory = status && S_ISDIR(status->st_mode);
    if (status) {
        // Kept in UTC: turning every listed time into local time asks the time-zone database once per
        // item; the table does that only for the rows it paints.
        const qint64 ms = qint64(status->st_mtim.tv_sec) * 1000 + status->st_mtim.tv_nsec / 1'000'000;
        entry.modified = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
        if (!entry.isDirectory)
            entry.size = qint64(status->st_size);
    }
    if (entry.isDirectory) {
        entry.kind = FolderEntry::kindText(entry.url, true);
        return entry;
    }
    const QString shape = kinds ? kindShape(name) : QString();
    if (const auto known = kinds ? kinds->constFind(shape) : QHash<QString, QString>::const_iterator();
        kinds && known != kinds->constEnd()) {
        entry.kind = *known;
        return entry;
    }
    entry.kind = kindOf(name, false);
    if (entry.kind.isEmpty())
        entry.kind = FolderEntry::kindText(entry.url, false);
    if (kinds)
        kinds->insert(shape, entry.kind);
    return entry;
}

QList<FolderEntry> list(const QString& folderPath)
{
    QList<FolderEntry> entries;
    // A folder whose name did not decode cannot be spelled back; its spelling names another folder.
    if (FileName::didNotDecode(folderPath))
        return entries;
    const QByteArray encoded = QFile::encodeName(folderPath);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir);
    QString base = folderPath;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base == QLatin1String("/"))
        base.clear();
    QHash<QString, QString> kinds;
    // One status per item, read relative to the open folder (following links, so a link to a folder
    // lists as a folder).
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_name[0] == '.')
            continue; // ".", ".." and hidden items
        struct stat status;
        const bool readable = ::fstatat(dirFd, item->d_name, &status, 0) == 0;
        entries.append(makeEntry(base, FileName::decode(item->d_name), readable ? &status : nullptr, &kinds));
    }
    ::closedir(dir);
    return entries;
}

} // namespace FolderListing
