#pragma once

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

// One node of a scanned workspace tree. A tree is a plain value: one scan builds it whole and the
// next scan replaces it whole; nodes are never edited in place.
//
// Identity, equality and hashing use the standardized path alone, so two scans of one folder compare
// equal whatever they hold. Whoever needs to notice a rescan must not compare trees (the workspace
// store counts its loads for that).
//
// A scanned node keeps only its own name; the folder's path is held once and shared by all of its
// entries, so a tree of many files costs little more than their names.
class FileSystemNode
{
public:
    FileSystemNode() = default;
    FileSystemNode(const QUrl& url, bool isDirectory, QList<FileSystemNode> children = {});

    // The file or folder as the listing of its parent returned it (for the root: the URL the scan was
    // given).
    QUrl url() const { return QUrl::fromLocalFile(path()); }
    // The local path behind url(), as listed.
    QString path() const;
    // The standardized path: the node's identity.
    QString id() const;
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

    friend bool operator==(const FileSystemNode& a, const FileSystemNode& b) { return a.id() == b.id(); }
    friend bool operator!=(const FileSystemNode& a, const FileSystemNode& b) { return !(a == b); }

    // A folder's path as listed and its standardized path, shared by the folder's entries.
    struct Location
    {
        QString path;
        QString id;
    };

private:
    friend class FileTreeScanner;
    // A node standing for `location` itself.
    FileSystemNode(std::shared_ptr<const Location> location, bool isDirectory,
                   QList<FileSystemNode> children);
    // The entry `name` of the folder at `folder`.
    FileSystemNode(std::shared_ptr<const Location> folder, QString name, bool isDirectory,
                   QList<FileSystemNode> children);

    // The folder holding this node when it has a name of its own, else the node's own location.
    std::shared_ptr<const Location> m_location;
    QString m_name;
    bool m_isDirectory = false;
    QList<FileSystemNode> m_children;
};

inline size_t qHash(const FileSystemNode& node, size_t seed = 0)
{
    return qHash(node.id(), seed);
}

Q_DECLARE_METATYPE(FileSystemNode)
