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

// A directory (following a final symbolic link) is a folder whatever its name; anything else, a missing
// file included, is classified by its lower-cased suffix as QFileInfo::suffix() gives it, so
// "archive.tar.gz" is "gz" and a dot-file such as ".env" has the suffix "env".
FileKind classify(const QUrl& url);
// The kind that a suffix alone gives (already lower-cased or not).
FileKind kindOfSuffix(const QString& suffix);
// Markdown, code and plain text can be edited; nothing else can.
bool isEditable(FileKind kind);
QString name(FileKind kind);

} // namespace FileKinds
