#pragma once

#include <QUrl>

// Addresses that the app hands secrets to or opens for the user from configuration: https anywhere,
// plain http only on this machine.
namespace WebAddress {

bool isLoopbackHost(const QString& host);
bool isSecure(const QUrl& url);

} // namespace WebAddress
