#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

// A selected file or folder. Identity, equality and hashing use the standardized path of `url`
// alone: two nodes naming one location are equal even when their `workspaceID`s differ.
struct WorkspaceNode
{
    QString workspaceID;
    QUrl url;

    // The standardized path of `url`.
    QString id() const;

    friend bool operator==(const WorkspaceNode& a, const WorkspaceNode& b) { return a.id() == b.id(); }
    friend bool operator!=(const WorkspaceNode& a, const WorkspaceNode& b) { return !(a == b); }
};

inline size_t qHash(const WorkspaceNode& n, size_t seed = 0)
{
    return qHash(n.id(), seed);
}

using OptionalWorkspaceNode = std::optional<WorkspaceNode>;

Q_DECLARE_METATYPE(WorkspaceNode)
