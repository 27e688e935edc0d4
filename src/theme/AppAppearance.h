#pragma once

#include <QList>
#include <QString>

#include <optional>

class AppSettings;

// The user's appearance choice: follow the desktop, always light, always dark. Stored as its raw text
// under "appearance.preference"; a stored text that is none of the raw values reads as `system`.
enum class AppAppearance
{
    system,
    light,
    dark
};

namespace AppAppearances {

// Every case, in the order the settings screen offers them.
QList<AppAppearance> allCases();
QString rawValue(AppAppearance appearance);
std::optional<AppAppearance> fromRawValue(const QString& raw);
// The stored text mapped to a case: exact raw values only; anything else, or nothing, is `system`.
AppAppearance fromStoredPreference(const std::optional<QString>& stored);
AppAppearance storedPreference(const AppSettings& settings);

} // namespace AppAppearances
