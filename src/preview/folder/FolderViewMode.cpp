/*
 * Maps a folder view mode to its stored string and back, and reads or writes the stored mode
 * through AppSettings.
 */
#include "preview/folder/FolderViewMode.h"

#include "platform/AppSettings.h"
#include "platform/StoredSettings.h"

namespace FolderViewModes {

QString rawValue(FolderViewMode mode)
{
    return mode == FolderViewMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

FolderViewMode fromRawValue(const QString& raw)
{
    // Anything but exactly "list", case included, reads as grid, so an unset or stray stored value
    // gives a grid.
    return raw == QLatin1String("list") ? FolderViewMode::list : FolderViewMode::grid;
}

FolderViewMode stored(const AppSettings& settings)
{
    return fromRawValue(settings.value(StoredSettings::folderViewMode));
}

void store(AppSettings& settings, FolderViewMode mode)
{
    settings.setValue(StoredSettings::folderViewMode, rawValue(mode));
}

} // namespace FolderViewModes
