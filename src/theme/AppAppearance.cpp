/*
 * Maps each appearance case to and from the raw text kept in settings; storedPreference reads that
 * setting and falls back to system when it is absent or unrecognised, so any stored value yields a
 * case.
 */
#include "theme/AppAppearance.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"

namespace AppAppearances {

QList<AppAppearance> allCases()
{
    return {AppAppearance::system, AppAppearance::light, AppAppearance::dark};
}

QString rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("system");
    case AppAppearance::light:
        return QStringLiteral("light");
    case AppAppearance::dark:
        return QStringLiteral("dark");
    }
    // Reached only for a value outside the three enumerators, which then reads as system.
    return QStringLiteral("system");
}

std::optional<AppAppearance> fromRawValue(const QString& raw)
{
    // Matching is exact and case-sensitive: "Dark" gives nullopt.
    for (AppAppearance a : allCases()) {
        if (rawValue(a) == raw)
            return a;
    }
    return std::nullopt;
}

AppAppearance fromStoredPreference(const std::optional<QString>& stored)
{
    if (!stored)
        return AppAppearance::system;
    return fromRawValue(*stored).value_or(AppAppearance::system);
}

AppAppearance storedPreference(const AppSettings& settings)
{
    return fromStoredPreference(settings.value(StoredSettings::appearancePreference));
}

} // namespace AppAppearances
