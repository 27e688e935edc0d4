/*
 * Lets a URL through only for http or https with a host, or mailto with a non-empty path, and
 * hands those on to the desktop.
 */
#include "markdown/MarkdownLinks.h"

#include <QDesktopServices>

namespace MarkdownLinks {

bool isOpenable(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    // Compared in lower case, so a scheme written in any case matches.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

bool open(const QUrl& url)
{
    if (!isOpenable(url))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace MarkdownLinks
