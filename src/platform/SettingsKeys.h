#pragma once

#include <QLatin1StringView>

// The exact names under which Kavri keeps its user settings.
namespace SettingsKeys {

inline constexpr QLatin1StringView workspaces{"workspaces.v1"};
// The text of a "workspaces.v1" list that could not be read as a whole, kept before anything replaces it
// (further different texts get ".2", ".3", ...).
inline constexpr QLatin1StringView workspacesUnreadable{"workspaces.v1.unreadable"};
inline constexpr QLatin1StringView apiAnthropic{"api.anthropic"};
inline constexpr QLatin1StringView apiOpenAI{"api.openai"};
inline constexpr QLatin1StringView modelAccessMode{"model.accessMode"};
inline constexpr QLatin1StringView chatDefaultModel{"chat.defaultModel"};
inline constexpr QLatin1StringView memorySyncAutoNewWorkspaces{"memory.sync.autoNewWorkspaces"};
inline constexpr QLatin1StringView appearancePreference{"appearance.preference"};
inline constexpr QLatin1StringView layoutSidebarWidth{"layout.sidebarWidth"};
inline constexpr QLatin1StringView layoutPreviewWidth{"layout.previewWidth"};
inline constexpr QLatin1StringView layoutPreviewWidthFraction{"layout.previewWidthFraction"};
inline constexpr QLatin1StringView layoutPreviewWidthUserSet{"layout.previewWidthUserSet"};
inline constexpr QLatin1StringView layoutPreviewWidthRatioMigrated{"layout.previewWidthRatioMigrated"};
inline constexpr QLatin1StringView layoutPreviewWidthSemanticMigrated{"layout.previewWidthSemanticMigrated"};
inline constexpr QLatin1StringView layoutSidebarCollapsed{"layout.sidebarCollapsed"};
inline constexpr QLatin1StringView workspaceNewParentPath{"workspace.newParentPath"};
inline constexpr QLatin1StringView folderViewMode{"folderViewMode"};

} // namespace SettingsKeys
