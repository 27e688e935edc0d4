#pragma once

#include "platform/FolderBookmark.h"
#include "stores/FileSystemNode.h"
#include "stores/Workspace.h"
#include "stores/WorkspaceStoreError.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class DelayedJob;
class ManualTimers;

// The workspace folders, one scanned file tree per workspace, and the saved folder bookmarks through
// which the workspaces come back at the next start ("workspaces.v1").
//
// Lives on the UI thread. Folder checks and creation for a folder the user just chose run there; the
// saved folders' bookmarks are resolved on workers, since a saved folder may sit on a mount that stopped
// answering: the start waits for them a short while (restoreWaitMs), and one that has not answered by
// then is listed as not answering (Workspace::answering) with an empty tree, and comes in or goes once
// it answers. Tree scans run on a worker (a workspace at "/" takes seconds): the worker gets plain values
// (the folder, the depth, the ignored names) and hands back a tree, which is stored on the UI thread only
// when no newer scan of that workspace was started in the meantime. It never shows anything: failures come
// back as WorkspaceStoreError values, and it asks the window for the open panel with a signal. It never drops
// a saved record it could not read: such records are written back exactly as they were, and a list that is
// not valid JSON as a whole is kept aside under "workspaces.v1.unreadable" before anything replaces it.
class WorkspaceStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceStore)
    Q_PROPERTY(QList<Workspace> workspaces READ workspaces NOTIFY workspacesChanged)
    Q_PROPERTY(TreesByWorkspace treesByWorkspace READ treesByWorkspace NOTIFY treesByWorkspaceChanged)
    Q_PROPERTY(qint64 refreshVersion READ refreshVersion NOTIFY refreshVersionChanged)

public:
    using TreesByWorkspace = QHash<QString, FileSystemNode>;

    static constexpr int treeDepth = 8;
    // Scans that may run at once; more wait their turn.
    static constexpr int scanThreads = 2;
    static constexpr int defaultRefreshDelayMs = 200;

    // What the open panel shows: its message and the label of its confirm button.
    struct FolderChoiceRequest
    {
        QString message;
        QString prompt;
    };

    // Lists one tree on a worker thread; must be safe to call from any thread, and should return soon
    // once `stop` is set (its result is then dropped).
    using TreeScan = std::function<FileSystemNode(const QUrl& root, int depth, const std::atomic_bool& stop)>;
    // Resolves a saved bookmark on a worker thread (FolderBookmark::resolve; tests stall it).
    using BookmarkResolve = std::function<std::optional<FolderBookmark::Resolution>(const QByteArray& data)>;

    // How long the start waits for the saved folders to answer.
    static constexpr int restoreWaitMs = 300;

    // Restores the saved workspaces and starts the scans of their trees.
    explicit WorkspaceStore(AppSettings& settings, QObject* parent = nullptr);
    WorkspaceStore(AppSettings& settings, BookmarkResolve resolve, QObject* parent = nullptr);
    ~WorkspaceStore() override;

    // In the order they were added (restored ones first, in saved order).
    const QList<Workspace>& workspaces() const { return m_workspaces; }
    // The root node of the last scan of each workspace, by workspace id. A workspace whose first scan
    // has not finished yet has no tree.
    const TreesByWorkspace& treesByWorkspace() const { return m_treesByWorkspace; }
    std::optional<FileSystemNode> tree(const QString& workspaceID) const;
    // Grows by one with every tree load of any workspace: views showing file contents watch it to
    // notice that something may have changed on disk.
    qint64 refreshVersion() const { return m_refreshVersion; }
    bool hasPendingRefresh(const QString& workspaceID) const;
    // Whether a scan of the workspace's tree was started and its tree not stored yet.
    bool isLoadingTree(const QString& workspaceID) const;
    // Waits until no scan of any store runs or waits to run, at most `msecs` (-1: no limit); false on
    // time-out. Their results still arrive through the event loop. Tests and benchmarks only: the window
    // never waits for a scan.
    static bool waitForScans(int msecs = -1);

    // The first workspace whose id is exactly `id`.
    std::optional<Workspace> workspaceWithID(const QString& id) const;
    // The first workspace whose folder is the URL's standardized path or holds it.
    std::optional<Workspace> workspaceContaining(const QUrl& url) const;
    // ~/Documents/Kavri (the documents folder as the system names it). Not created here.
    static QUrl defaultNewWorkspaceParent();

    // Adds an existing folder, or returns the workspace that already has its path.
    WorkspaceResult addWorkspace(const QUrl& folderUrl);
    // Creates an empty folder `name` under `parentUrl` (and any missing parents) and adds it.
    WorkspaceResult createWorkspace(const QString& name, const QUrl& parentUrl);
    // Lets the user pick a folder and adds it: asks for the folder (folderChoiceRequested) and, when
    // the answer names one, adds it and reports the result of addWorkspace (workspaceOpened). With
    // nobody to ask, nothing happens.
    void openWorkspace();
    // Forgets the workspace, its tree, its pending refresh and its saved record. The folder stays.
    void removeWorkspace(const Workspace& workspace);

    // Starts a scan of the workspace's tree and returns at once. When the scan ends, its tree is
    // stored and then treeChanged, treesByWorkspaceChanged and refreshVersionChanged are signalled
    // (in that order), unless a newer scan of the workspace was started or the workspace was removed
    // meanwhile: a superseded scan is stopped and its result dropped.
    void loadTree(const Workspace& workspace);
    // Rescans after a short quiet time; each further call for the workspace starts the wait again.
    void scheduleRefresh(const Workspace& workspace);

    // The quiet time of scheduleRefresh (tests shorten it).
    void setRefreshDelayMs(int delayMs) { m_refreshDelayMs = delayMs; }
    void setRefreshTimers(ManualTimers* timers) { m_refreshTimers = timers; } // later refreshes wait for them
    int refreshDelayMs() const { return m_refreshDelayMs; }
    // Tests replace the real scan to hold a scan on its worker or to see which thread runs it.
    void setTreeScan(TreeScan scan) { m_treeScan = std::move(scan); }

public Q_SLOTS:
    // The answer to folderChoiceRequested: the chosen folder, or nothing when the user cancelled. Each
    // request counts one answer; an answer nobody asked for is dropped.
    void takeChosenFolder(const std::optional<QUrl>& folder);

Q_SIGNALS:
    // openWorkspace wants the user to pick one existing folder without blocking (no nested event
    // loop); the answer goes to takeChosenFolder, later or at once.
    void folderChoiceRequested(const WorkspaceStore::FolderChoiceRequest& request);
    // A chosen folder was added, or failed to be: the result of addWorkspace.
    void workspaceOpened(const WorkspaceResult& result);
    // The list changed; workspaceAdded/workspaceRemoved say how.
    void workspacesChanged();
    void workspaceAdded(const Workspace& workspace);
    void workspaceRemoved(const Workspace& workspace);
    // The trees changed; treeChanged/treeRemoved say whose.
    void treesByWorkspaceChanged();
    // A tree was (re)loaded, even when its contents are the same. Always on the UI thread.
    void treeChanged(const QString& workspaceID);
    void treeRemoved(const QString& workspaceID);
    void refreshVersionChanged();

private:
    void restore();
    // A saved folder that had not answered at start answers now.
    void takeLateResolution(const QString& workspaceID,
                            const std::optional<FolderBookmark::Resolution>& resolved);
    void storeTree(const QString& workspaceID, const FileSystemNode& tree);

    AppSettings& m_settings;
    BookmarkResolve m_resolve;
    QList<Workspace> m_workspaces;
    TreesByWorkspace m_treesByWorkspace;
    qint64 m_refreshVersion = 0;
    QHash<QString, DelayedJob*> m_refreshTasksByWorkspace;
    // The stop flag of the newest scan of each workspace still running; a finished scan applies its
    // tree only while its own flag is the one listed here.
    QHash<QString, std::shared_ptr<std::atomic_bool>> m_scansByWorkspace;
    TreeScan m_treeScan;
    int m_refreshDelayMs = defaultRefreshDelayMs;
    ManualTimers* m_refreshTimers = nullptr;
    // Folder choices asked for and not answered yet.
    int m_pendingFolderChoices = 0;
};
