/*
 * Maps the account error's only kind, notConfigured, to its message.
 */
#include "stores/KavriAccountError.h"

QString KavriAccountError::description() const
{
    switch (kind) {
    case Case::notConfigured:
        break;
    }
    return QStringLiteral("Supabase is not configured for this build.");
}
