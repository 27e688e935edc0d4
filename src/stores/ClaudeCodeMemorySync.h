#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Shares a workspace's agent memory folder with Claude Code's memory folder of the same workspace by
// replacing the agent's folder with a symbolic link to Claude Code's, after moving the agent's notes
// over; and undoes that, leaving the agent a real folder with a copy of the shared notes.
//
// The file system is the only state. Operations are synchronous and run on the caller's thread. They
// must never lose a note: the agent's folder, once its notes are copied over, is kept in a backup folder
// beside the link rather than deleted; and two paths that name one folder are refused before anything
// is touched.
class ClaudeCodeMemorySync
{
public:
    ClaudeCodeMemorySync() = delete;

    class SyncError
    {
    public:
        enum class Kind
        {
            // Something that is neither a folder nor a link sits at the agent memory path.
            kavriPathBusy,
            // The two memory folders are one folder, or one lies inside the other.
            foldersOverlap,
            // Copying one entry between the two memory folders failed.
            copyFailed,
            // Any other file-system failure, passed on with the system's description.
            fileError,
        };

        static SyncError kavriPathBusy(const QString& agentMemoryPath);
        static SyncError foldersOverlap(const QString& agentMemoryPath, const QString& claudeCodeMemoryPath);
        static SyncError copyFailed(const QString& source, const QString& destination,
                                    const QString& underlying);
        static SyncError fileError(const QString& path, const QString& underlying);

        Kind kind() const { return m_kind; }
        // The agent memory path, the copy's source, or the path the file error is about.
        const QString& path() const { return m_path; }
        // The copy's destination (copyFailed), Claude Code's memory folder (foldersOverlap).
        const QString& destination() const { return m_destination; }
        const QString& underlyingDescription() const { return m_underlying; }

        QString localizedDescription() const;

    private:
        SyncError(Kind kind, QString path, QString destination, QString underlying);

        Kind m_kind;
        QString m_path;
        QString m_destination;
        QString m_underlying;
    };

    // The agent memory folder of a workspace: the folder "memory" of its engine data folder.
    static QString memoryDirectory(const QString& workspacePath);
    // Claude Code's memory folder of a workspace: ~/.claude/projects/<folder name>/memory.
    static QString claudeCodeMemoryDirectory(const QString& workspacePath);

    // ~/.claude/projects exists and is a folder (or a link to one).
    static bool isClaudeCodeAvailable();
    // The agent memory path is itself a symbolic link (wherever it points).
    static bool isSynced(const QString& workspacePath);

    // Links the agent memory folder to Claude Code's, migrating the agent's notes first. nullopt on
    // success.
    static std::optional<SyncError> enable(const QString& workspacePath);
    // Replaces the link with a real folder holding a copy of the linked folder's entries. Does nothing
    // and succeeds when the memory is not synced.
    static std::optional<SyncError> disable(const QString& workspacePath);

    // Appends to the target index the source index's line for each note the target does not mention
    // yet, in the given order. Writes nothing when there is nothing to add.
    static std::optional<SyncError> mergeMemoryIndex(const QString& sourceIndex, const QString& targetIndex,
                                                     const QStringList& noteNames);
};
