#include "files/FileKind.h"

#include <QFileInfo>
#include <QHash>

namespace FileKinds {

FileKind kindOfSuffix(const QString& suffix)
{
    static const QHash<QString, FileKind> table = [] {
        QHash<QString, FileKind> t;
        const auto add = [&t](FileKind kind, std::initializer_list<const char*> suffixes) {
            for (const char* s : suffixes)
                t.insert(QString::fromLatin1(s), kind);
        };
        add(FileKind::markdown, {"md", "markdown"});
        add(FileKind::image, {"png", "jpg", "jpeg", "webp", "heic", "gif", "tiff"});
        add(FileKind::pdf, {"pdf"});
        add(FileKind::video, {"mp4", "mov", "m4v", "webm"});
        add(FileKind::audio, {"mp3", "wav", "m4a", "aac", "flac"});
        add(FileKind::code,
            {"json", "jsonc", "yml", "yaml", "toml",  "env",  "ini", "conf", "plist", "xml", "ts",
             "tsx",  "js",    "jsx", "py",   "swift", "html", "css", "sh",   "zsh",   "rb",  "go"});
        add(FileKind::text, {"txt", "log", "csv"});
        return t;
    }();
    return table.value(suffix.toLower(), FileKind::other);
}

FileKind classify(const QUrl& url)
{
    const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : url.path());
    if (info.isDir())
        return FileKind::folder;
    return kindOfSuffix(info.suffix());
}

bool isEditable(FileKind kind)
{
    return kind == FileKind::markdown || kind == FileKind::code || kind == FileKind::text;
}

QString name(FileKind kind)
{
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
