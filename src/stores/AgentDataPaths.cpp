/*
 * Builds the paths where the engine keeps per-workspace data: a projects folder, taken from the
 * environment or the home folder, joined with the workspace path flattened into a single folder
 * name.
 */
#include "stores/AgentDataPaths.h"

#include "platform/StandardPath.h"

#include <QDir>

namespace AgentDataPaths {

QString kavriProjectsDirectory()
{
    const QString fromEnv = qEnvironmentVariable("KAVRI_PROJECTS_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::homePath() + QStringLiteral("/.kavri/projects");
}

QString projectFolderName(const QString& workspacePath)
{
    QString name = StandardPath::standardized(workspacePath);
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

QString dataDirectory(const QString& workspacePath)
{
    QString base = kavriProjectsDirectory();
    // A set path that ends in "/" gets no second slash, so "/data/" gives "/data/-Users-me-site".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + projectFolderName(workspacePath);
}

} // namespace AgentDataPaths
