/*
 * Keeps, for each workspace id, the ordered list of open chat tabs, the id of the current tab, the
 * history entries, and whether that history is loading or loaded. Every change of tabs, current
 * tab or history goes through writeSessions, writeCurrent or storeHistory, which store the value
 * and then emit the matching signal. Sessions are created with the manager as parent and are found
 * by id with CanonicalText::equal. Listing history and reading a transcript run as BackgroundTask
 * jobs, and their results are applied back on the manager.
 */
#include "engine/SessionManager.h"

#include "engine/CanonicalText.h"
#include "engine/ChatModel.h"
#include "engine/ChatSession.h"
#include "engine/TranscriptReader.h"
#include "platform/BackgroundTask.h"
#include "platform/HeapPolicy.h"
#include "platform/Identifiers.h"

#include <QFile>

#include <algorithm>
#include <memory>

SessionManager::SessionManager(const AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{}

SessionManager::~SessionManager() = default;

QList<ChatSession*> SessionManager::sessions(const QString& workspaceID) const
{
    return m_sessionsByWorkspace.value(workspaceID);
}

// Stores the id as given, even one that no tab has, and emits only when the stored text changes.
// Readers such as currentSessionID fall back to the first tab when the id names none.
void SessionManager::setCurrentSessionID(const QString& workspaceID, const QString& sessionID)
{
    const auto found = m_currentByWorkspace.constFind(workspaceID);
    const bool changed = found == m_currentByWorkspace.cend() || *found != sessionID;
    m_currentByWorkspace.insert(workspaceID, sessionID);
    if (changed)
        Q_EMIT currentSessionChanged(workspaceID);
}

void SessionManager::setHistory(const QString& workspaceID, const QList<ChatHistoryEntry>& entries)
{
    storeHistory(workspaceID, entries);
}

void SessionManager::setLoadedHistoryWorkspaces(const QSet<QString>& workspaceIDs)
{
    const bool changed = m_loadedHistoryWorkspaces != workspaceIDs;
    m_loadedHistoryWorkspaces = workspaceIDs;
    if (changed)
        Q_EMIT loadedHistoryWorkspacesChanged();
}

// The id comes from this same tab list, so the lookup finds it.
ChatSession* SessionManager::currentSession(const Workspace& workspace) const
{
    const std::optional<QString> id = currentSessionID(workspace);
    if (!id)
        return nullptr;
    const QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    return tabs.at(indexOfSession(tabs, *id));
}

// A stored current id that names no tab is passed over: the first tab is made current, and a
// workspace without tabs gets a new one.
ChatSession* SessionManager::ensureCurrentSession(const Workspace& workspace)
{
    const QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    const auto current = m_currentByWorkspace.constFind(workspace.id);
    if (current != m_currentByWorkspace.cend()) {
        const int index = indexOfSession(tabs, *current);
        if (index >= 0)
            return tabs.at(index);
    }
    if (!tabs.isEmpty()) {
        writeCurrent(workspace.id, tabs.first()->sessionID());
        return tabs.first();
    }
    return newSession(workspace);
}

// The new tab goes last and becomes current, emitting sessionsChanged and then
// currentSessionChanged.
ChatSession* SessionManager::newSession(const Workspace& workspace)
{
    ChatSession* session = createSession(workspace, Identifiers::newUuidText());
    QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    tabs.append(session);
    writeSessions(workspace.id, tabs);
    writeCurrent(workspace.id, session->sessionID());
    return session;
}

// Stores the tab's own id text rather than the argument, so the current id matches the session
// exactly even when the two are only canonically equal. An unknown id changes nothing.
void SessionManager::selectSession(const QString& sessionID, const Workspace& workspace)
{
    const QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    const int index = indexOfSession(tabs, sessionID);
    if (index >= 0)
        writeCurrent(workspace.id, tabs.at(index)->sessionID());
}

void SessionManager::closeSession(const QString& sessionID, const Workspace& workspace)
{
    const auto found = m_sessionsByWorkspace.constFind(workspace.id);
    if (found == m_sessionsByWorkspace.cend())
        return;
    QList<ChatSession*> tabs = *found;
    const int index = indexOfSession(tabs, sessionID);
    if (index < 0)
        return;
    const auto current = m_currentByWorkspace.constFind(workspace.id);
    const bool wasCurrent =
        current != m_currentByWorkspace.cend() && CanonicalText::equal(*current, tabs.at(index)->sessionID());
    ChatSession* closed = tabs.takeAt(index);
    // When the closed tab was current, the tab that moved into its place becomes current, or the
    // new last one: closing C of [A, B, C] selects B, and closing B selects C. Closing a tab that
    // was not current leaves the current id alone.
    if (!tabs.isEmpty()) {
        writeSessions(workspace.id, tabs);
        if (wasCurrent)
            writeCurrent(workspace.id, tabs.at(std::min<int>(index, tabs.size() - 1))->sessionID());
    } else {
        // The empty tab that replaces the last one goes in with the same write: a workspace without
        // tabs is never shown to anyone, since whoever looked then would make a tab of its own.
        ChatSession* replacement = createSession(workspace, Identifiers::newUuidText());
        writeSessions(workspace.id, {replacement});
        writeCurrent(workspace.id, replacement->sessionID());
    }
    // Whoever still holds the session (a view, a pending cancel fallback) sees it vanish after this
    // turn of the event loop, never in the middle of its own work.
    // A long chat let go leaves its messages' memory resident unless the heap is told, and the
    // messages go with the session, not before: a trim asked now could run before a late deletion
    // (the loop busy, or closing from a nested one) and leave the whole chat resident.
    connect(closed, &QObject::destroyed, this, [] { HeapPolicy::returnFreedMemorySoon(); });
    closed->deleteLater();
}

ChatSession* SessionManager::openSession(const QString& sessionID, const Workspace& workspace,
                                         const QList<ChatMessage>& messages)
{
    QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    const int index = indexOfSession(tabs, sessionID);
    // An open session is only selected, and `messages` are then ignored.
    if (index >= 0) {
        writeCurrent(workspace.id, tabs.at(index)->sessionID());
        return tabs.at(index);
    }
    // Messages are set before the tab list is written, so sessionsChanged already announces a
    // filled session.
    ChatSession* session = createSession(workspace, sessionID);
    session->setMessages(messages);
    tabs.append(session);
    writeSessions(workspace.id, tabs);
    writeCurrent(workspace.id, sessionID);
    return session;
}

// Reads without writing: the stored id when it names a tab, otherwise the first tab, and nothing
// only when the workspace has no tabs.
std::optional<QString> SessionManager::currentSessionID(const Workspace& workspace) const
{
    const QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    const auto current = m_currentByWorkspace.constFind(workspace.id);
    if (current != m_currentByWorkspace.cend()) {
        const int index = indexOfSession(tabs, *current);
        if (index >= 0)
            return tabs.at(index)->sessionID();
    }
    if (!tabs.isEmpty())
        return tabs.first()->sessionID();
    return std::nullopt;
}

void SessionManager::selectAdjacentSession(const Workspace& workspace, int offset)
{
    const QList<ChatSession*> tabs = m_sessionsByWorkspace.value(workspace.id);
    const int count = static_cast<int>(tabs.size());
    if (count < 2)
        return;
    const std::optional<QString> current = currentSessionID(workspace);
    if (!current)
        return;
    const int index = indexOfSession(tabs, *current);
    if (index < 0)
        return;
    // The offset is ±1 in practice; reduce it first so any offset stays in range.
    const int next = ((index + offset % count) + count) % count;
    // C++ % keeps the sign of the dividend, hence adding count: with 3 tabs at index 0, offset -1
    // gives (0 - 1 + 3) % 3 = 2. Offset -7 gives the same, since -7 % 3 is -1.
    writeCurrent(workspace.id, tabs.at(next)->sessionID());
}

// Searches every workspace and returns the first match, in the hash's iteration order.
ChatSession* SessionManager::sessionWithID(const QString& sessionID) const
{
    for (const QList<ChatSession*>& tabs : m_sessionsByWorkspace) {
        const int index = indexOfSession(tabs, sessionID);
        if (index >= 0)
            return tabs.at(index);
    }
    return nullptr;
}

void SessionManager::loadHistory(const Workspace& workspace)
{
    const QString workspaceID = workspace.id;
    // A workspace that is already being listed is not listed twice; its flag clears only when the
    // job's result arrives.
    if (m_loadingHistoryWorkspaces.contains(workspaceID))
        return;
    m_loadingHistoryWorkspaces.insert(workspaceID);
    Q_EMIT loadingHistoryWorkspacesChanged();

    // The job gets a copy of the workspace and touches nothing of the manager.
    BackgroundTask::run(
        this, [workspace] { return TranscriptReader::listChatHistory(workspace); },
        [this, workspaceID](const QList<ChatHistoryEntry>& entries) {
            // History is stored before the workspace is marked loaded, so whoever reacts to
            // loadedHistoryWorkspacesChanged or historyLoaded finds the entries already there.
            storeHistory(workspaceID, entries);
            m_loadedHistoryWorkspaces.insert(workspaceID);
            Q_EMIT loadedHistoryWorkspacesChanged();
            m_loadingHistoryWorkspaces.remove(workspaceID);
            Q_EMIT loadingHistoryWorkspacesChanged();
            Q_EMIT historyLoaded(workspaceID);
        });
}

void SessionManager::openFromHistory(const ChatHistoryEntry& entry, const Workspace& workspace)
{
    const QString workspaceID = workspace.id;
    const QString sessionID = entry.sessionID;
    const ChatSession* open = sessionWithID(sessionID);
    // A tab already open in this workspace is just selected; an entry without a transcript url
    // opens as an empty tab with its id.
    if ((open && open->workspace().id == workspaceID) || entry.url.isEmpty()) {
        openSession(sessionID, workspace, {});
        Q_EMIT historyEntryOpened(workspaceID, sessionID);
        return;
    }
    // A second request for the same chat is dropped while its read is pending.
    const bool reading =
        std::any_of(m_historyOpens.cbegin(), m_historyOpens.cend(), [&](const HistoryOpen& o) {
            return o.workspaceID == workspaceID && o.sessionID == sessionID;
        });
    if (reading)
        return;
    // The flag tells this request apart: the result callback removes its entry by that pointer,
    // and cancelHistoryOpens sets it.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_historyOpens.append({workspaceID, sessionID, stop});
    // A long transcript takes a while to read: the window keeps running meanwhile.
    BackgroundTask::run(
        this,
        [url = entry.url](const BackgroundTask::StopFlag& stopped) {
            return TranscriptReader::readTranscriptMessages(url, stopped);
        },
        [this, workspace, sessionID, stop](const QList<ChatMessage>& messages) {
            m_historyOpens.removeIf([&](const HistoryOpen& o) { return o.stop == stop; });
            openSession(sessionID, workspace, messages);
            Q_EMIT historyEntryOpened(workspace.id, sessionID);
        },
        {nullptr, stop});
}

// Sets the stop flag of each pending read for the workspace and removes its entry, so
// isOpeningFromHistory turns false at once.
void SessionManager::cancelHistoryOpens(const QString& workspaceID)
{
    m_historyOpens.removeIf([&](const HistoryOpen& o) {
        if (o.workspaceID != workspaceID)
            return false;
        o.stop->store(true);
        return true;
    });
}

bool SessionManager::isOpeningFromHistory(const QString& workspaceID) const
{
    return std::any_of(m_historyOpens.cbegin(), m_historyOpens.cend(),
                       [&](const HistoryOpen& o) { return o.workspaceID == workspaceID; });
}

void SessionManager::deleteHistoryEntry(const QString& sessionID, const Workspace& workspace)
{
    const std::optional<QString> path = TranscriptReader::transcriptPath(workspace, sessionID);
    // Without a transcript path nothing happens, and the open tab stays as well.
    if (!path)
        return;
    // The tab is closed first, which may put an empty replacement tab in its place.
    closeSession(sessionID, workspace);
    QFile::remove(*path);
    const auto found = m_historyByWorkspace.constFind(workspace.id);
    // With no history stored for the workspace there is no list to update.
    if (found == m_historyByWorkspace.cend())
        return;
    QList<ChatHistoryEntry> entries = *found;
    entries.removeIf(
        [&](const ChatHistoryEntry& entry) { return CanonicalText::equal(entry.sessionID, sessionID); });
    storeHistory(workspace.id, entries);
}

// The session is owned by the manager as its QObject parent, but it is in no tab list until the
// caller writes one.
ChatSession* SessionManager::createSession(const Workspace& workspace, const QString& sessionID)
{
    return new ChatSession(workspace, sessionID, ChatModel::storedDefault(m_settings), this);
}

// Unlike setCurrentSessionID, this and writeCurrent emit on every call, whether or not anything
// changed.
void SessionManager::writeSessions(const QString& workspaceID, const QList<ChatSession*>& sessions)
{
    m_sessionsByWorkspace.insert(workspaceID, sessions);
    Q_EMIT sessionsChanged(workspaceID);
}

void SessionManager::writeCurrent(const QString& workspaceID, const QString& sessionID)
{
    m_currentByWorkspace.insert(workspaceID, sessionID);
    Q_EMIT currentSessionChanged(workspaceID);
}

// Linear scan with CanonicalText::equal; the first match wins, and -1 means none.
int SessionManager::indexOfSession(const QList<ChatSession*>& sessions, const QString& sessionID) const
{
    for (int i = 0; i < sessions.size(); ++i) {
        if (CanonicalText::equal(sessions.at(i)->sessionID(), sessionID))
            return i;
    }
    return -1;
}

void SessionManager::storeHistory(const QString& workspaceID, const QList<ChatHistoryEntry>& entries)
{
    m_historyByWorkspace.insert(workspaceID, entries);
    Q_EMIT historyChanged(workspaceID);
}
