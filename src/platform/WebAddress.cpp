/*
 * Accepts a URL that has a host when its scheme is https, or when it is plain http and the host is
 * "localhost" (in any case) or a loopback IP literal.
 */
#include "platform/WebAddress.h"

#include <QHostAddress>

namespace WebAddress {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecure(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace WebAddress
