#include "files/FolderEntry.h"

#include "files/FileKind.h"

#include <QFileInfo>

namespace {

QString extensionOf(const QUrl& url)
{
    // The last dot of the last path component only: "archive.tar.gz" is a GZ document, ".bashrc" has
    // no extension.
    const QString name = QFileInfo(url.path()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

} // namespace

QString FolderEntry::kindText(const QUrl& url, bool isDirectory)
{
    if (isDirectory)
        return QStringLiteral("Folder");
    const QString extension = extensionOf(url);
    if (extension.isEmpty())
        return QStringLiteral("Document");
    return extension.toUpper() + QStringLiteral(" Document");
}

QString FolderEntry::symbolName(const QUrl& url, bool isDirectory)
{
    return isDirectory ? QStringLiteral("folder")
                       : FileKinds::symbolOfSuffix(FileKinds::suffixOf(url.path()));
}

namespace {

QString modifiedTextAs(const std::optional<QDateTime>& modified, const QLocale& locale, QStringView date)
{
    if (!modified || !modified->isValid())
        return QStringLiteral("--");
    // The locale's own short time (12- or 24-hour as the user has it) after an abbreviated-month date.
    // Hour and minute only: some locales' short time carries seconds.
    QString time = locale.timeFormat(QLocale::ShortFormat);
    time.remove(QStringLiteral(":ss"));
    return locale.toString(modified->toLocalTime(), date.toString() + time);
}

} // namespace

QString FolderEntry::modifiedText(const std::optional<QDateTime>& modified, const QLocale& locale)
{
    return modifiedTextAs(modified, locale, u"MMM d, yyyy ");
}

QString FolderEntry::modifiedTextWithoutYear(const std::optional<QDateTime>& modified, const QLocale& locale)
{
    return modifiedTextAs(modified, locale, u"MMM d ");
}

QString FolderEntry::sizeText(const std::optional<qint64>& size, const QLocale& locale)
{
    if (!size)
        return QStringLiteral("--");
    if (*size == 0)
        return QStringLiteral("Zero bytes");
    return locale.formattedDataSize(*size, 1, QLocale::DataSizeSIFormat);
}
