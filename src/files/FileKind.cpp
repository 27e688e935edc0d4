/*
 * Maps file names and URLs to a FileKind and an icon symbol through one extension table built on
 * first use. classify looks at the file system only to spot directories; everything else goes
 * through suffixOf and then the table, which kindOfSuffix and symbolOfSuffix both read after
 * lower-casing. isEditable and name work on the kind alone.
 */
#include "files/FileKind.h"

#include <QFileInfo>
#include <QHash>

namespace FileKinds {

namespace {

struct Row
{
    FileKind kind;
    const char* symbol;
};

// Extension → kind and symbol. No extension stands in two rows.
const QHash<QString, Row>& table()
{
    // A function-local static, so the table is built once, on the first call, with thread-safe
    // initialization; the assert stops an extension from being added to two rows in debug builds.
    static const QHash<QString, Row> t = [] {
        QHash<QString, Row> rows;
        const auto add = [&rows](FileKind kind, const char* symbol,
                                 std::initializer_list<const char*> suffixes) {
            for (const char* s : suffixes) {
                Q_ASSERT(!rows.contains(QString::fromLatin1(s)));
                rows.insert(QString::fromLatin1(s), Row{kind, symbol});
            }
        };
        add(FileKind::markdown, "doc.text", {"md", "markdown"});
        add(FileKind::image, "photo", {"png", "jpg", "jpeg", "webp", "heic", "gif", "tiff", "svg"});
        add(FileKind::pdf, "doc.richtext", {"pdf"});
        add(FileKind::video, "film", {"mp4", "mov", "m4v", "webm"});
        add(FileKind::audio, "waveform", {"mp3", "wav", "m4a", "aac", "flac", "ogg"});
        add(FileKind::code, "curlybraces",
            {"json", "jsonc", "yml", "yaml", "toml",  "env",  "ini", "conf", "plist", "xml", "ts",
             "tsx",  "js",    "jsx", "py",   "swift", "html", "css", "sh",   "zsh",   "rb",  "go"});
        add(FileKind::text, "doc.text", {"txt", "log", "csv"});
        return rows;
    }();
    return t;
}

} // namespace

QString suffixOf(const QString& fileName)
{
    // Asked for every sidebar row it paints: no QFileInfo, no allocation but the result's.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    // A dot before the last slash belongs to a folder name, so "a.b/c" has no suffix. With no dot
    // at all, -1 is not greater than the slash index, so there is no suffix either. A trailing dot
    // ("file.") gives an empty suffix.
    return dot > slash ? fileName.mid(dot + 1) : QString();
}

FileKind kindOfSuffix(const QString& suffix)
{
    const auto it = table().constFind(suffix.toLower());
    return it == table().constEnd() ? FileKind::other : it->kind;
}

QString symbolOfSuffix(const QString& suffix)
{
    const auto it = table().constFind(suffix.toLower());
    return QString::fromLatin1(it == table().constEnd() ? "doc" : it->symbol);
}

FileKind classify(const QUrl& url)
{
    // Local URLs use their file path and others their path component. QFileInfo::isDir follows a
    // final symbolic link.
    const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : url.path());
    if (info.isDir())
        return FileKind::folder;
    return kindOfSuffix(suffixOf(info.fileName()));
}

bool isEditable(FileKind kind)
{
    return kind == FileKind::markdown || kind == FileKind::code || kind == FileKind::text;
}

QString name(FileKind kind)
{
    // Every kind is listed; other, and any value outside the enum, reach the final return.
    switch (kind) {
    case FileKind::folder:
        return QStringLiteral("folder");
    case FileKind::markdown:
        return QStringLiteral("markdown");
    case FileKind::image:
        return QStringLiteral("image");
    case FileKind::pdf:
        return QStringLiteral("pdf");
    case FileKind::video:
        return QStringLiteral("video");
    case FileKind::audio:
        return QStringLiteral("audio");
    case FileKind::code:
        return QStringLiteral("code");
    case FileKind::text:
        return QStringLiteral("text");
    case FileKind::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace FileKinds
