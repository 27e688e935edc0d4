#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The two tabs of the settings screen, in sidebar order, with what each shows.
enum class SettingsTab
{
    settings,
    advanced
};

namespace SettingsTabs {

QList<SettingsTab> allCases();
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(const QString& raw);
QString title(SettingsTab tab);
QString symbol(SettingsTab tab);
QString headerDescription(SettingsTab tab);
// Section names, in order.
QStringList sections(SettingsTab tab);

} // namespace SettingsTabs
