#pragma once

#include <QString>

class AppSettings;

// How the folder view lays out a folder. Stored under "folderViewMode" as its raw value; anything
// else stored there reads as a grid.
enum class FolderViewMode
{
    grid,
    list
};

namespace FolderViewModes {

QString rawValue(FolderViewMode mode);
FolderViewMode fromRawValue(const QString& raw);
FolderViewMode stored(const AppSettings& settings);
void store(AppSettings& settings, FolderViewMode mode);

} // namespace FolderViewModes
