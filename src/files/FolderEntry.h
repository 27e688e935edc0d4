#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>

// One item of a folder listing, as the folder view shows it. A plain value: listings build these off
// the UI thread and hand them over whole. The `url` is the entry's identity in the table and grid.
struct FolderEntry
{
    QUrl url;
    QString name;
    bool isDirectory = false;
    std::optional<QDateTime> modified;
    // Always absent for directories.
    std::optional<qint64> size;
    QString kind;

    friend bool operator==(const FolderEntry& a, const FolderEntry& b)
    {
        return a.url == b.url && a.name == b.name && a.isDirectory == b.isDirectory &&
               a.modified == b.modified && a.size == b.size && a.kind == b.kind;
    }

    // "Folder", "<EXT> Document" for a file with an extension, else "Document".
    static QString kindText(const QUrl& url, bool isDirectory);
    // The icon-set symbol standing for an item when it has no thumbnail.
    static QString symbolName(const QUrl& url, bool isDirectory);

    // "--" when absent; otherwise the abbreviated month, day, year, hour and minute in `locale`.
    static QString modifiedText(const std::optional<QDateTime>& modified, const QLocale& locale = QLocale());
    // The same without the year: what a column too narrow for the whole date shows.
    static QString modifiedTextWithoutYear(const std::optional<QDateTime>& modified,
                                           const QLocale& locale = QLocale());
    // "--" when absent, "Zero bytes" for zero, otherwise decimal units ("1.5 kB") as Linux file managers
    // count them.
    static QString sizeText(const std::optional<qint64>& size, const QLocale& locale = QLocale());
};
