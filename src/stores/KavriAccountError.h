#pragma once

#include <QString>

// A failure of the hosted account itself (as opposed to the auth service or the backend).
struct KavriAccountError
{
    enum class Case
    {
        notConfigured
    };
    Case kind = Case::notConfigured;

    // "Supabase is not configured for this build." for notConfigured.
    QString description() const;

    bool operator==(const KavriAccountError&) const = default;
};
