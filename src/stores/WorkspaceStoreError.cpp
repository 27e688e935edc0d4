/*
 * Builds WorkspaceStoreError values through one named factory per kind and turns each into a
 * user-facing sentence. Each factory fills only the fields its message uses: a folder URL, an
 * underlying message, or neither. localizedDescription picks the text by kind and names the folder
 * by the last component of its standardized path.
 */
#include "stores/WorkspaceStoreError.h"

#include "platform/StandardPath.h"

namespace {

// Takes the text after the last slash of the standardized path, so "/Users/a/Notes" gives "Notes";
// the root "/" is returned whole, since the text after its only slash would be empty.
QString lastPathComponent(const QUrl& url)
{
    const QString path = StandardPath::ofUrl(url);
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

WorkspaceStoreError::WorkspaceStoreError(Kind kind, QUrl url, QString underlying)
    : m_kind(kind), m_url(std::move(url)), m_underlying(std::move(underlying))
{}

WorkspaceStoreError WorkspaceStoreError::notDirectory(const QUrl& folder)
{
    return {Kind::notDirectory, folder, {}};
}

WorkspaceStoreError WorkspaceStoreError::workspaceAlreadyExists(const QUrl& target)
{
    return {Kind::workspaceAlreadyExists, target, {}};
}

WorkspaceStoreError WorkspaceStoreError::createWorkspaceFailed(const QUrl& target, const QString& underlying)
{
    return {Kind::createWorkspaceFailed, target, underlying};
}

WorkspaceStoreError WorkspaceStoreError::bookmarkCreateFailed(const QString& underlying)
{
    return {Kind::bookmarkCreateFailed, {}, underlying};
}

WorkspaceStoreError WorkspaceStoreError::emptyWorkspaceName()
{
    return {Kind::emptyWorkspaceName, {}, {}};
}

WorkspaceStoreError WorkspaceStoreError::invalidWorkspaceName()
{
    return {Kind::invalidWorkspaceName, {}, {}};
}

QString WorkspaceStoreError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::notDirectory:
        return lastPathComponent(m_url) + QStringLiteral(" is not a folder.");
    case Kind::workspaceAlreadyExists:
        return QStringLiteral("A folder named ") + lastPathComponent(m_url) +
               QStringLiteral(" already exists. Open it as a workspace or choose a different name.");
    case Kind::createWorkspaceFailed:
        return QStringLiteral("Could not create ") + lastPathComponent(m_url) + QStringLiteral(": ") +
               m_underlying;
    case Kind::bookmarkCreateFailed:
        return QStringLiteral("Could not save access to the workspace: ") + m_underlying;
    case Kind::emptyWorkspaceName:
        return QStringLiteral("Enter a workspace name.");
    case Kind::invalidWorkspaceName:
        return QStringLiteral("Workspace names cannot contain slashes or be \".\" or \"..\".");
    }
    // Reached only when m_kind holds a value none of the cases lists, and then the description is
    // empty.
    return {};
}
