/*
 * Accepts a URL for carrying credentials only when it is valid, has a host, and is https, or http
 * to "localhost" or a loopback IP address.
 */
#include "platform/SecureAddress.h"

#include <QHostAddress>
#include <QUrl>

namespace SecureAddress {

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    // A host name other than "localhost" gives a null address and is refused.
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace SecureAddress
