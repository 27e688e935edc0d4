#pragma once

#include "platform/Setting.h"
#include "platform/SettingsKeys.h"

#include <QString>

// The settings read with a default in more than one place, typed. Their keys stay those of
// SettingsKeys, and values are written in the forms they always had, so existing files keep reading.
namespace StoredSettings {

inline constexpr Setting<bool> sidebarCollapsed{SettingsKeys::layoutSidebarCollapsed, false};
inline constexpr Setting<double> sidebarWidth{SettingsKeys::layoutSidebarWidth, 280};
inline constexpr Setting<double> previewWidth{SettingsKeys::layoutPreviewWidth, 760};
inline constexpr Setting<double> previewWidthFraction{SettingsKeys::layoutPreviewWidthFraction, 0.35};
inline constexpr Setting<bool> previewWidthUserSet{SettingsKeys::layoutPreviewWidthUserSet, false};
inline constexpr Setting<bool> previewWidthRatioMigrated{SettingsKeys::layoutPreviewWidthRatioMigrated,
                                                         false};
inline constexpr Setting<bool> previewWidthSemanticMigrated{SettingsKeys::layoutPreviewWidthSemanticMigrated,
                                                            false};
inline constexpr Setting<bool> memorySyncAutoNewWorkspaces{SettingsKeys::memorySyncAutoNewWorkspaces, false};
inline const Setting<QString> workspaceNewParentPath{SettingsKeys::workspaceNewParentPath, QString()};
inline const Setting<QString> folderViewMode{SettingsKeys::folderViewMode, QString()};
// Raw values; what an absent or unknown one means is decided where they are read.
inline const Setting<QString> appearancePreference{SettingsKeys::appearancePreference, QString()};
inline const Setting<QString> modelAccessMode{SettingsKeys::modelAccessMode, QString()};
inline const Setting<QString> chatDefaultModel{SettingsKeys::chatDefaultModel, QString()};

} // namespace StoredSettings
