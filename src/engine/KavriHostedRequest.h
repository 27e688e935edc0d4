#pragma once

#include <QString>

// Routing of a user message through hosted credits: sent inside "user_message" only in that mode.
// The access token is a secret: it goes to the engine and nowhere else (never into a log line).
struct KavriHostedRequest
{
    QString baseURL;     // absolute address of the vendor's API base
    QString accessToken; // the account's current access token

    friend bool operator==(const KavriHostedRequest&, const KavriHostedRequest&) = default;
};
