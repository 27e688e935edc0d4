#pragma once

#include <QString>
#include <QUrl>

// What a selected node is, as far as the preview cares: it decides the view that shows it and whether
// it can be edited. Decided afresh each time; nothing is cached.
enum class FileKind
{
    folder,
    markdown,
    image,
    pdf,
    video,
    audio,
    code,
    text,
    other
};

namespace FileKinds {

// The one table of file extensions: the sidebar, the folder view and the preview all ask it, so a file
// shows the same kind and the same icon wherever it appears.

// A directory (following a final symbolic link) is a folder whatever its name; anything else, a missing
// file included, is classified by its lower-cased suffix (suffixOf).
FileKind classify(const QUrl& url);
// The text after the last dot of a file name, as QFileInfo::suffix() gives it: "archive.tar.gz" has
// "gz", and a dot-file such as ".env" has the suffix "env".
QString suffixOf(const QString& fileName);
// The kind that a suffix alone gives (already lower-cased or not).
FileKind kindOfSuffix(const QString& suffix);
// The icon-set symbol of a file (not a folder) with this suffix: its kind's, with a few extensions
// of their own; "doc" for every suffix the table does not hold.
QString symbolOfSuffix(const QString& suffix);
// Markdown, code and plain text can be edited; nothing else can.
bool isEditable(FileKind kind);
QString name(FileKind kind);

} // namespace FileKinds
