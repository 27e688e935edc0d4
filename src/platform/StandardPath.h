#pragma once

#include <QString>
#include <QUrl>

// Lexical path standardization: "." and ".." components and duplicate separators are resolved
// without touching the file system (links are never resolved). Identity of workspaces, nodes and
// engine data folders all rests on these strings.
namespace StandardPath {

// The standardized form of an absolute path ("/a/./b//../c/" -> "/a/c"). "/" stays "/".
QString standardized(const QString& path);

// The standardized path of a file URL (the URL's local path, standardized).
QString ofUrl(const QUrl& fileUrl);

// A file URL whose path is the standardized path.
QUrl standardizedUrl(const QUrl& fileUrl);

// The standardized path of a file URL for showing to the user, with the home folder as "~".
QString displayPath(const QUrl& fileUrl);

// True when `path` is `root` itself or lies below it. Both are compared as given (standardize first).
// A root that already ends in "/" (the file-system root) is its own prefix, so every absolute path
// lies inside "/"; "/a/bc" does not lie inside "/a/b".
bool isSameOrInside(const QString& path, const QString& root);

// True when `path` lies strictly below `root`.
bool isStrictlyInside(const QString& path, const QString& root);

} // namespace StandardPath
