/*
 * Maps each settings tab to its stored key, sidebar title, icon symbol, header text and section
 * list. Apart from allCases and fromRawValue, each function tests only for settings, so any other
 * value takes the advanced branch.
 */
#include "settings/SettingsTab.h"

namespace SettingsTabs {

QList<SettingsTab> allCases()
{
    // Sidebar order; fromRawValue searches this list.
    return {SettingsTab::settings, SettingsTab::advanced};
}

QString rawValue(SettingsTab tab)
{
    return tab == SettingsTab::settings ? QStringLiteral("settings") : QStringLiteral("advanced");
}

std::optional<SettingsTab> fromRawValue(const QString& raw)
{
    for (SettingsTab tab : allCases()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    // An unknown or differently cased string gives no tab rather than a default.
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    return tab == SettingsTab::settings ? QStringLiteral("Settings") : QStringLiteral("Advanced");
}

QString symbol(SettingsTab tab)
{
    return tab == SettingsTab::settings ? QStringLiteral("slider.horizontal.3")
                                        : QStringLiteral("externaldrive");
}

QString headerDescription(SettingsTab tab)
{
    return tab == SettingsTab::settings
               ? QStringLiteral("Manage account, models, local keys, and appearance.")
               : QStringLiteral("Manage engine behavior and memory sync.");
}

QStringList sections(SettingsTab tab)
{
    // SettingsView::buildBody matches these exact names to decide each section's content, so
    // renaming one here changes what gets built.
    if (tab == SettingsTab::settings)
        return {QStringLiteral("Account"), QStringLiteral("Models"), QStringLiteral("General")};
    return {QStringLiteral("Engine"), QStringLiteral("Memory")};
}

} // namespace SettingsTabs
