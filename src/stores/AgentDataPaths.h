#pragma once

#include <QString>

// Where the engine keeps its per-workspace data. Every per-workspace engine path is built from these
// two functions.
namespace AgentDataPaths {

// The projects folder: $KAVRI_PROJECTS_DIR when set and not empty (taken unchanged), else
// ~/.kavri/projects. Looked up afresh at each call.
QString kavriProjectsDirectory();

// The folder name of a workspace path: its standardized path with every "/" replaced by "-"
// ("/Users/me/site" -> "-Users-me-site").
QString projectFolderName(const QString& workspacePath);

// kavriProjectsDirectory()/projectFolderName(workspacePath).
QString dataDirectory(const QString& workspacePath);

} // namespace AgentDataPaths
