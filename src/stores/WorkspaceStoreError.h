#pragma once

#include "stores/Workspace.h"

#include <QString>
#include <QUrl>

#include <optional>

// Why adding, creating or opening a workspace failed. Each case carries its context and gives one
// user-facing description; views show that text ("Could Not Open Workspace" alert, the new-workspace
// sheet's error line).
class WorkspaceStoreError
{
public:
    enum class Kind
    {
        notDirectory,
        workspaceAlreadyExists,
        createWorkspaceFailed,
        bookmarkCreateFailed,
        emptyWorkspaceName,
        invalidWorkspaceName,
    };

    static WorkspaceStoreError notDirectory(const QUrl& folder);
    static WorkspaceStoreError workspaceAlreadyExists(const QUrl& target);
    static WorkspaceStoreError createWorkspaceFailed(const QUrl& target, const QString& underlying);
    static WorkspaceStoreError bookmarkCreateFailed(const QString& underlying);
    static WorkspaceStoreError emptyWorkspaceName();
    static WorkspaceStoreError invalidWorkspaceName();

    Kind kind() const { return m_kind; }
    // The standardized folder URL the case is about (empty for the name and bookmark cases).
    const QUrl& url() const { return m_url; }
    // The system's description of the underlying failure (create and bookmark cases).
    const QString& underlyingDescription() const { return m_underlying; }

    QString localizedDescription() const;

private:
    WorkspaceStoreError(Kind kind, QUrl url, QString underlying);

    Kind m_kind;
    QUrl m_url;
    QString m_underlying;
};

// The outcome of an operation that yields a workspace or fails with a WorkspaceStoreError.
struct WorkspaceResult
{
    std::optional<Workspace> workspace;
    std::optional<WorkspaceStoreError> error;

    static WorkspaceResult success(const Workspace& w) { return {w, std::nullopt}; }
    static WorkspaceResult failure(const WorkspaceStoreError& e) { return {std::nullopt, e}; }
    explicit operator bool() const { return workspace.has_value(); }
};
