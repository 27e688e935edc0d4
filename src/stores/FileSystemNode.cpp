/*
 * Derives a node's path, identity and name by joining a shared folder Location with the node's own
 * entry name, so only folder Locations hold full path strings. Scanning is handed to
 * FileTreeScanner. sortChildren supplies the display order that the scanner applies to each
 * folder's listing.
 */
#include "stores/FileSystemNode.h"

#include "platform/StandardPath.h"
#include "platform/TextUtils.h"
#include "stores/FileTreeScanner.h"

#include <QStringBuilder>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// The entry `name` under a folder path; "/" is its own separator.
QString entryPath(const QString& folder, const QString& name)
{
    // Example: folder "/" and name "a" give "/a" rather than "//a"; folder "/w" and name "a" give
    // "/w/a".
    if (folder.endsWith(QLatin1Char('/')))
        return folder % name;
    return folder % QLatin1Char('/') % name;
}

} // namespace

// A URL that is not a local file keeps only its path component as the listed path, while the id
// comes from StandardPath::ofUrl applied to the whole URL.
FileSystemNode::FileSystemNode(const QUrl& url, bool isDirectory, QList<FileSystemNode> children)
    : FileSystemNode(std::make_shared<const Location>(Location{
                         url.isLocalFile() ? url.toLocalFile() : url.path(), StandardPath::ofUrl(url)}),
                     isDirectory, std::move(children))
{}

FileSystemNode::FileSystemNode(std::shared_ptr<const Location> location, bool isDirectory,
                               QList<FileSystemNode> children)
    : m_location(std::move(location)), m_isDirectory(isDirectory), m_children(std::move(children))
{}

FileSystemNode::FileSystemNode(std::shared_ptr<const Location> folder, QString name, bool isDirectory,
                               QList<FileSystemNode> children)
    : m_location(std::move(folder)), m_name(std::move(name)), m_isDirectory(isDirectory),
      m_children(std::move(children))
{}

QString FileSystemNode::path() const
{
    // A default-constructed node has no location, so its path and id are both empty and any two
    // such nodes compare equal.
    if (!m_location)
        return {};
    // Example: a location path "/w/src" with the name "main.cpp" gives "/w/src/main.cpp"; an
    // unnamed node returns the location path unchanged.
    return m_name.isEmpty() ? m_location->path : entryPath(m_location->path, m_name);
}

QString FileSystemNode::id() const
{
    if (!m_location)
        return {};
    // This is the same join as path() but starts from the folder's standardized id, so path and id
    // differ only where the folder's listed path differs from its standardized form.
    return m_name.isEmpty() ? m_location->id : entryPath(m_location->id, m_name);
}

QString FileSystemNode::name() const
{
    if (!m_name.isEmpty())
        return m_name;
    // An unnamed node takes its last component from the id, not from the listed path; for "/w/src"
    // that is "src".
    const QString id = this->id();
    // The root "/" has nothing after its only slash, so it keeps "/" as its name instead of an
    // empty one.
    if (id == QLatin1String("/"))
        return id;
    return id.mid(id.lastIndexOf(QLatin1Char('/')) + 1);
}

const QSet<QString>& FileSystemNode::ignoredNames()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral(".venv"),  QStringLiteral("venv"),
        QStringLiteral("__pycache__"),  QStringLiteral(".build"), QStringLiteral("DerivedData"),
        QStringLiteral("Generated"),    QStringLiteral(".next"),  QStringLiteral("dist"),
        QStringLiteral(".git"),
    };
    return names;
}

FileSystemNode FileSystemNode::scan(const QUrl& rootUrl, int depth, const QSet<QString>& ignored)
{
    // Each call builds a fresh scanner with no stop flag, so a scan started here always runs to
    // completion.
    return FileTreeScanner(ignored).scan(rootUrl, depth);
}

void FileSystemNode::sortChildren(QList<FileSystemNode>& children)
{
    // Zero or one child is already in order, so the buffers are not built.
    if (children.size() < 2)
        return;
    // Names are cut out and case-folded once per child rather than on every comparison; comparing
    // folded names gives the natural order, and names that fold alike fall back to exact order.
    std::vector<QString> names, folded;
    names.reserve(children.size());
    folded.reserve(children.size());
    for (const FileSystemNode& child : children) {
        names.push_back(child.name());
        folded.push_back(names.back().toCaseFolded());
    }

    std::vector<qsizetype> order(children.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort runs over indices rather than nodes, so the comparator can read the precomputed
    // names by index and each node is moved only once, at the end.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool dirA = children.at(a).m_isDirectory;
        const bool dirB = children.at(b).m_isDirectory;
        // When exactly one of the two is a folder, a comes first just when a is that folder.
        if (dirA != dirB)
            return dirA;
        int order = TextUtils::naturalCompare(folded[a], folded[b]);
        // Example: "Readme" and "README" fold alike, so the exact compare decides, and "README"
        // comes first because 'E' sorts before 'e' in UTF-16.
        if (order == 0)
            order = names[a].compare(names[b]);
        return order < 0;
    });

    QList<FileSystemNode> sorted;
    sorted.reserve(children.size());
    for (qsizetype index : order)
        sorted.append(std::move(children[index]));
    children = std::move(sorted);
}
