#pragma once

#include "engine/ChatHistoryEntry.h"
#include "engine/ChatMessage.h"
#include "stores/Workspace.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class AppSettings;
class ChatSession;

// The chat tabs of every workspace: the open sessions in tab order, the current tab, and the saved
// chats as last listed. Collections are keyed by the workspace id. Sessions live only in memory; the
// manager owns them (they are deleted when their tab closes, so holders keep QPointers).
//
// Every write that an operation makes notifies, also when the value stays the same; signals carry the
// workspace id they concern. The only slow work, listing a workspace's transcripts, runs off the UI
// thread on plain values and is stored back on the UI thread.
class SessionManager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionManager)

public:
    // `settings` gives each new session its starting model ("chat.defaultModel").
    explicit SessionManager(const AppSettings& settings, QObject* parent = nullptr);
    ~SessionManager() override;

    // Observed collections.
    QList<ChatSession*> sessions(const QString& workspaceID) const;
    const QHash<QString, QList<ChatSession*>>& sessionsByWorkspace() const { return m_sessionsByWorkspace; }
    const QHash<QString, QString>& currentByWorkspace() const { return m_currentByWorkspace; }
    const QHash<QString, QList<ChatHistoryEntry>>& historyByWorkspace() const { return m_historyByWorkspace; }
    QList<ChatHistoryEntry> history(const QString& workspaceID) const
    {
        return m_historyByWorkspace.value(workspaceID);
    }
    const QSet<QString>& loadedHistoryWorkspaces() const { return m_loadedHistoryWorkspaces; }
    const QSet<QString>& loadingHistoryWorkspaces() const { return m_loadingHistoryWorkspaces; }

    // Assignments from outside: the current tab, loaded and loading sets notify only on a real change;
    // the session and history lists always notify.
    void setCurrentSessionID(const QString& workspaceID, const QString& sessionID);
    void setHistory(const QString& workspaceID, const QList<ChatHistoryEntry>& entries);
    void setLoadedHistoryWorkspaces(const QSet<QString>& workspaceIDs);

    // The current session of a workspace; makes the first tab current, or creates the first session,
    // when needed. Not for paint or layout code: it may change state.
    ChatSession* ensureCurrentSession(const Workspace& workspace);
    // The session of the tab that counts as current (the first tab when none is marked), or null when
    // the workspace has no tab yet. Changes nothing.
    ChatSession* currentSession(const Workspace& workspace) const;
    // A new empty session with a new id, appended as the last tab and made current.
    ChatSession* newSession(const Workspace& workspace);
    // Makes an open session of the workspace current; nothing when it is not open there.
    void selectSession(const QString& sessionID, const Workspace& workspace);
    // Closes a tab and picks the next current one; closing the last tab opens a new empty session.
    // The session is dropped as it is: a running turn is neither cancelled nor told to the engine.
    void closeSession(const QString& sessionID, const Workspace& workspace);
    // Makes an open session with that id current (ignoring `messages`), or opens a saved chat in a new
    // tab holding exactly `messages`.
    ChatSession* openSession(const QString& sessionID, const Workspace& workspace,
                             const QList<ChatMessage>& messages);
    // The id of the tab that counts as current, without changing anything.
    std::optional<QString> currentSessionID(const Workspace& workspace) const;
    // Moves to the next (+1) or previous (-1) tab, wrapping around.
    void selectAdjacentSession(const Workspace& workspace, int offset);
    // The open session with that id in any workspace.
    ChatSession* sessionWithID(const QString& sessionID) const;

    // Opens a saved chat of the workspace: makes its tab current when it is open there (or when the entry
    // names no file), else reads its transcript in the background and then opens it in a new tab holding
    // exactly what was read. historyEntryOpened tells when the chat is open, at once or after the read.
    // A second call for a chat still being read does nothing.
    void openFromHistory(const ChatHistoryEntry& entry, const Workspace& workspace);
    // Stops the reads of the workspace's saved chats that are not open yet (whoever asked has gone or
    // moved on): those chats are not opened.
    void cancelHistoryOpens(const QString& workspaceID);
    // Whether a saved chat of the workspace is being read to be opened.
    bool isOpeningFromHistory(const QString& workspaceID) const;

    // Lists the workspace's saved chats in the background and stores the list; a call while a listing
    // of that workspace runs returns at once. historyLoaded(workspaceID) tells when a listing is stored.
    void loadHistory(const Workspace& workspace);
    // Closes the chat's tab, deletes its transcript file (ignoring failure) and drops its history entry.
    // An id that cannot name a transcript file safely deletes nothing.
    void deleteHistoryEntry(const QString& sessionID, const Workspace& workspace);

Q_SIGNALS:
    void sessionsChanged(const QString& workspaceID);
    void currentSessionChanged(const QString& workspaceID);
    void historyChanged(const QString& workspaceID);
    void loadedHistoryWorkspacesChanged();
    void loadingHistoryWorkspacesChanged();
    // A listing was stored (after historyChanged and the loaded/loading updates).
    void historyLoaded(const QString& workspaceID);
    // A saved chat asked for with openFromHistory is open in its tab, which is current.
    void historyEntryOpened(const QString& workspaceID, const QString& sessionID);

private:
    ChatSession* createSession(const Workspace& workspace, const QString& sessionID);
    void writeSessions(const QString& workspaceID, const QList<ChatSession*>& sessions);
    void writeCurrent(const QString& workspaceID, const QString& sessionID);
    int indexOfSession(const QList<ChatSession*>& sessions, const QString& sessionID) const;
    void storeHistory(const QString& workspaceID, const QList<ChatHistoryEntry>& entries);

    const AppSettings& m_settings;
    QHash<QString, QList<ChatSession*>> m_sessionsByWorkspace;
    QHash<QString, QString> m_currentByWorkspace;
    QHash<QString, QList<ChatHistoryEntry>> m_historyByWorkspace;
    QSet<QString> m_loadedHistoryWorkspaces;
    QSet<QString> m_loadingHistoryWorkspaces;
    // The transcript reads of openFromHistory still running, each with its stop flag.
    struct HistoryOpen
    {
        QString workspaceID;
        QString sessionID;
        std::shared_ptr<std::atomic_bool> stop;
    };
    QList<HistoryOpen> m_historyOpens;
};
