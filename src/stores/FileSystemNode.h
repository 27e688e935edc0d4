#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUrl>

// One node of a scanned workspace tree. A tree is a plain value: one scan builds it whole and the
// next scan replaces it whole; nodes are never edited in place.
//
// Identity, equality and hashing use the standardized path alone, so two scans of one folder compare
// equal whatever they hold. Whoever needs to notice a rescan must not compare trees (the workspace
// store counts its loads for that).
class FileSystemNode
{
public:
    FileSystemNode() = default;
    FileSystemNode(const QUrl& url, bool isDirectory, QList<FileSystemNode> children = {});

    // The file or folder as the listing of its parent returned it (for the root: the URL the scan was
    // given).
    QUrl url() const { return QUrl::fromLocalFile(m_path); }
    // The local path behind url(), as listed.
    const QString& path() const { return m_path; }
    // The standardized path: the node's identity.
    const QString& id() const { return m_id; }
    // The last path component.
    QString name() const;
    // False for files and for items whose kind could not be read.
    bool isDirectory() const { return m_isDirectory; }
    // The scanned entries in display order; empty for files, for folders below the depth limit and
    // for folders whose listing failed.
    const QList<FileSystemNode>& children() const { return m_children; }

    // Entry names that never enter a tree (matched exactly, on files as well as folders).
    static const QSet<QString>& ignoredNames();

    // Scans the tree rooted at `rootUrl` down to `depth` levels (a folder reached with depth 0 gets
    // no children). Never fails: an item whose kind cannot be read becomes a file node, a folder that
    // cannot be listed an empty folder node. Hidden entries and `ignored` names are left out. Links
    // to folders are followed, but a folder that is already being scanned further up (a link cycle)
    // is listed without descending. Runs synchronously on the caller's thread.
    static FileSystemNode scan(const QUrl& rootUrl, int depth, const QSet<QString>& ignored = ignoredNames());

    // Orders one folder's children: folders first, then by name in natural, case-insensitive order
    // ("file9" before "file10"). Stable.
    static void sortChildren(QList<FileSystemNode>& children);

    friend bool operator==(const FileSystemNode& a, const FileSystemNode& b) { return a.m_id == b.m_id; }
    friend bool operator!=(const FileSystemNode& a, const FileSystemNode& b) { return !(a == b); }

private:
    friend class FileTreeScanner;
    FileSystemNode(QString path, QString id, bool isDirectory, QList<FileSystemNode> children);

    QString m_path;
    QString m_id;
    bool m_isDirectory = false;
    QList<FileSystemNode> m_children;
};

inline size_t qHash(const FileSystemNode& node, size_t seed = 0)
{
    return qHash(node.id(), seed);
}

Q_DECLARE_METATYPE(FileSystemNode)
