/*
 * Normalizes paths purely as text and answers containment questions on the results. standardized
 * splits on "/", drops empty and "." parts and lets ".." cancel the part before it; the URL
 * helpers feed a file URL's path through it, and displayPath further shortens the home folder to
 * "~".
 */
#include "platform/StandardPath.h"

#include <QDir>
#include <QStringList>

namespace StandardPath {

QString standardized(const QString& path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList out;
    out.reserve(parts.size());
    // "/a/./b//../c/" gives parts a . b .. c; "." is skipped, ".." removes b, leaving "/a/c".
    for (const QString& part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                out.removeLast();
                continue;
            }
            // A leading ".." in a relative path is kept: "../x/.." gives "..".
            if (absolute)
                continue; // "/.." is "/"
        }
        out.append(part);
    }
    QString joined = out.join(QLatin1Char('/'));
    if (absolute)
        return QLatin1Char('/') + joined;
    // A relative path that cancels out, such as "a/..", gives ".".
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString ofUrl(const QUrl& fileUrl)
{
    return standardized(fileUrl.isLocalFile() ? fileUrl.toLocalFile() : fileUrl.path());
}

QUrl standardizedUrl(const QUrl& fileUrl)
{
    return QUrl::fromLocalFile(ofUrl(fileUrl));
}

QString displayPath(const QUrl& fileUrl)
{
    const QString p = ofUrl(fileUrl);
    const QString h = standardized(QDir::homePath());
    if (p == h)
        return QStringLiteral("~");
    if (p.startsWith(h + QLatin1Char('/')))
        return QStringLiteral("~/") + p.mid(h.size() + 1);
    return p;
}

bool isSameOrInside(const QString& path, const QString& root)
{
    return path == root || isStrictlyInside(path, root);
}

bool isStrictlyInside(const QString& path, const QString& root)
{
    // The path must be longer than the root; an empty root contains nothing.
    if (root.isEmpty() || path.size() <= root.size())
        return false;
    if (root.endsWith(QLatin1Char('/')))
        return path.startsWith(root);
    // The character after the prefix must be a separator, so "/a/bc" is not inside "/a/b".
    return path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

} // namespace StandardPath
