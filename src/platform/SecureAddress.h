#pragma once

class QUrl;

// Which addresses may carry tokens, keys or a user's session.
namespace SecureAddress {

// An https address with a host; or an http address whose host is this machine ("localhost" or a
// loopback address), where nothing crosses a network.
bool isSecureOrLoopback(const QUrl& url);

} // namespace SecureAddress
