#include "stores/FileSystemNode.h"

#include "platform/StandardPath.h"
#include "platform/TextUtils.h"
#include "stores/FileTreeScanner.h"

#include <algorithm>
#include <numeric>
#include <vector>

FileSystemNode::FileSystemNode(const QUrl& url, bool isDirectory, QList<FileSystemNode> children)
    : m_path(url.isLocalFile() ? url.toLocalFile() : url.path()), m_id(StandardPath::ofUrl(url)),
      m_isDirectory(isDirectory), m_children(std::move(children))
{}

FileSystemNode::FileSystemNode(QString path, QString id, bool isDirectory, QList<FileSystemNode> children)
    : m_path(std::move(path)), m_id(std::move(id)), m_isDirectory(isDirectory),
      m_children(std::move(children))
{}

QString FileSystemNode::name() const
{
    if (m_id == QLatin1String("/"))
        return m_id;
    return m_id.mid(m_id.lastIndexOf(QLatin1Char('/')) + 1);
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
    return FileTreeScanner(ignored).scan(rootUrl, depth);
}

void FileSystemNode::sortChildren(QList<FileSystemNode>& children)
{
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
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const bool dirA = children.at(a).m_isDirectory;
        const bool dirB = children.at(b).m_isDirectory;
        if (dirA != dirB)
            return dirA;
        int order = TextUtils::naturalCompare(folded[a], folded[b]);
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
