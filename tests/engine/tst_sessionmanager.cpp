/*
 * Drives SessionManager through Qt Test slots that cover per-workspace tabs, the stored
 * current-session id, background transcript reads and history listings, and deletion of history
 * entries. Before each test, init points the projects directory at a temporary folder, wipes that
 * folder, and builds a fresh AppSettings and SessionManager, so every test starts with no tabs, no
 * history and no stored default model. Tests open tabs through openSession and watch signals with
 * QSignalSpy. Where work runs on the global thread pool, they wait for the pool and flush posted
 * events before checking results. Data-driven tests take their rows from the matching _data slot.
 */
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "engine/TranscriptReader.h"
#include "platform/AppSettings.h"
#include "platform/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// Turns a local path into a file URL so Workspace::forFolder can build the workspace that the
// tests use as a key for tabs, the current id and history.
Workspace workspaceAt(const QString& path)
{
    return Workspace::forFolder(QUrl::fromLocalFile(path));
}

// Keeps the tab order, so a whole tab list can be compared to a QStringList in one QCOMPARE.
QStringList ids(const QList<ChatSession*>& sessions)
{
    QStringList result;
    for (const ChatSession* s : sessions)
        result << s->sessionID();
    return result;
}

// Creates any missing parent folders first. WriteOnly truncates an existing file, so each call
// replaces the content, and the file is closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestSessionManager : public QObject
{
    Q_OBJECT

private:
    // Created once for the whole run and reused by every init, which clears only its projects
    // folder. settings.ini stays, so init removes the default-model key instead.
    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    // Declared after m_settings, so it is destroyed first when the test object goes away; cleanup
    // also resets it after each test.
    std::unique_ptr<SessionManager> m_manager;
    const Workspace m_w = workspaceAt(QStringLiteral("/home/me/site"));
    // A second workspace, used to show that tabs, the current id and pending history opens stay
    // separate for each workspace.
    const Workspace m_other = workspaceAt(QStringLiteral("/home/me/other"));

    // Opens tabs with the given ids in order; the last one ends up current.
    void openTabs(const QStringList& sessionIDs, const Workspace& w)
    {
        // Empty messages give each tab a fresh chat. An id that is already open is reused rather
        // than duplicated, as openSession_reusesOpenTabOrAppendsSavedChat checks.
        for (const QString& id : sessionIDs)
            m_manager->openSession(id, w, {});
    }

private slots:
    void init()
    {
        // The temporary folder is made with the test object; every path below depends on it.
        QVERIFY(m_dir.isValid());
        // Set before any chats folder is asked for, so transcripts written by the tests land under
        // the temporary folder that the next line wipes between tests.
        qputenv("KAVRI_PROJECTS_DIR", m_dir.filePath(QStringLiteral("projects")).toUtf8());
        QDir(m_dir.filePath(QStringLiteral("projects"))).removeRecursively();
        m_settings = std::make_unique<AppSettings>(m_dir.filePath(QStringLiteral("settings.ini")));
        // The settings file outlives each test, so a default model stored by an earlier test is
        // removed here.
        m_settings->remove(SettingsKeys::chatDefaultModel);
        m_manager = std::make_unique<SessionManager>(*m_settings);
    }
    // Runs after each test; m_settings is replaced by the next init.
    void cleanup() { m_manager.reset(); }

    void ensureCurrentSession_createsFirstSessionOnce()
    {
        QSignalSpy sessions(m_manager.get(), &SessionManager::sessionsChanged);
        ChatSession* first = m_manager->ensureCurrentSession(m_w);
        QVERIFY(first);
        // The new id must be an uppercase UUID in 8-4-4-4-12 hex groups.
        QVERIFY(QRegularExpression(
                    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(first->sessionID())
                    .hasMatch());
        // A second call returns the same session instead of creating another.
        QCOMPARE(m_manager->ensureCurrentSession(m_w), first);
        QCOMPARE(m_manager->sessions(m_w.id).size(), 1);
        QCOMPARE(m_manager->currentByWorkspace().value(m_w.id), first->sessionID());
        // Only the first call creates a tab, so sessionsChanged fires once.
        QCOMPARE(sessions.count(), 1);
        QCOMPARE(first->workspace(), m_w);
        QVERIFY(first->messages().isEmpty());
    }

    void currentSession_readsWithoutChangingAnything_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("marked");   // the current id on record; empty: none
        QTest::addColumn<QString>("expected"); // empty: no session
        // Rows: no tabs gives no session. With no mark, or with a mark naming an id that has no
        // tab (C), the first tab stands in. A valid mark (B) wins.
        QTest::newRow("no tab") << QStringList() << QString() << QString();
        QTest::newRow("none marked: the first tab") << QStringList{"A", "B"} << QString() << "A";
        QTest::newRow("marked") << QStringList{"A", "B"} << "B"
                                << "B";
        QTest::newRow("marked tab gone: the first tab") << QStringList{"A", "B"} << "C"
                                                        << "A";
    }

    // Read from views and paint code: it must neither create a session nor mark one current.
    void currentSession_readsWithoutChangingAnything()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QString, marked);
        QFETCH(QString, expected);
        openTabs(tabs, m_w);
        // The setter stores any id, including empty or unknown ones, which is how the rows set up
        // the missing and stale cases.
        m_manager->setCurrentSessionID(m_w.id, marked);
        // Snapshot taken before the read, so the comparison below proves the stored map is
        // unchanged, not only that no signal fired.
        const auto currentBefore = m_manager->currentByWorkspace();
        QSignalSpy sessions(m_manager.get(), &SessionManager::sessionsChanged);
        QSignalSpy current(m_manager.get(), &SessionManager::currentSessionChanged);

        // Called through a const reference, so only the read-only lookup can run.
        const ChatSession* session = std::as_const(*m_manager).currentSession(m_w);
        QCOMPARE(session ? session->sessionID() : QString(), expected);
        QCOMPARE(sessions.count(), 0);
        QCOMPARE(current.count(), 0);
        QCOMPARE(m_manager->currentByWorkspace(), currentBefore);
        QCOMPARE(m_manager->sessions(m_w.id).size(), tabs.size());
    }

    void openFromHistory_readsThenOpens_orNotWhenCancelled_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("read to the end") << false;
        QTest::newRow("cancelled while read") << true;
    }

    // The transcript is read off the UI thread; whoever asked may go meanwhile, and then the chat
    // does not open.
    void openFromHistory_readsThenOpens_orNotWhenCancelled()
    {
        QFETCH(bool, cancel);
        // Two user lines, so a complete read yields two messages.
        const QString path = TranscriptReader::chatsDirectory(m_w) + QStringLiteral("/S9.jsonl");
        writeFile(path, "{\"type\":\"user\",\"message\":{\"content\":\"hello\"}}\n"
                        "{\"type\":\"user\",\"message\":{\"content\":\"again\"}}\n");
        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("S9");
        entry.url = QUrl::fromLocalFile(path);
        QSignalSpy opened(m_manager.get(), &SessionManager::historyEntryOpened);

        m_manager->openFromHistory(entry, m_w);
        // A repeat request while the first read is pending must not start another read; at most
        // one historyEntryOpened follows.
        m_manager->openFromHistory(entry, m_w); // one read for both
        QVERIFY(m_manager->isOpeningFromHistory(m_w.id));
        QVERIFY(!m_manager->isOpeningFromHistory(m_other.id));
        if (cancel)
            m_manager->cancelHistoryOpens(m_w.id);
        // Waits for the worker to finish, then delivers the result it posted to this thread.
        // Without sendPostedEvents, the checks below would run before the manager handled that
        // result.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::sendPostedEvents();

        QVERIFY(!m_manager->isOpeningFromHistory(m_w.id));
        if (cancel) {
            // A cancelled read emits nothing and leaves no session behind.
            QCOMPARE(opened.count(), 0);
            QVERIFY(!m_manager->sessionWithID(QStringLiteral("S9")));
            return;
        }
        QCOMPARE(opened.count(), 1);
        // The signal arguments are the workspace id, then the session id.
        QCOMPARE(opened.first(), (QVariantList{m_w.id, QStringLiteral("S9")}));
        QCOMPARE(m_manager->currentSessionID(m_w), QStringLiteral("S9"));
        QCOMPARE(m_manager->sessionWithID(QStringLiteral("S9"))->messages().size(), 2);

        // Open already: made current at once, nothing read.
        m_manager->newSession(m_w);
        m_manager->openFromHistory(entry, m_w);
        // Nothing is pending because S9 is already open, yet the signal still fires a second time.
        QVERIFY(!m_manager->isOpeningFromHistory(m_w.id));
        QCOMPARE(opened.count(), 2);
        QCOMPARE(m_manager->currentSessionID(m_w), QStringLiteral("S9"));
    }

    void newSession_startsWithStoredDefaultModel()
    {
        m_settings->setValue(SettingsKeys::chatDefaultModel, QStringLiteral("claude-opus-4.7"));
        // A stored model id that the manager recognises is used for the new session.
        QCOMPARE(m_manager->newSession(m_w)->selectedModel().id, QStringLiteral("claude-opus-4.7"));
        m_settings->setValue(SettingsKeys::chatDefaultModel, QStringLiteral("nonsense"));
        // An unrecognised stored id falls back to a built-in default model.
        QCOMPARE(m_manager->newSession(m_w)->selectedModel().id, QStringLiteral("claude-sonnet-4.6"));
        QCOMPARE(m_manager->sessions(m_w.id).size(), 2);
        // Each newSession becomes current, so after two calls the last tab is current.
        QCOMPARE(m_manager->currentSessionID(m_w), m_manager->sessions(m_w.id).last()->sessionID());
    }

    void closeSession_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("closed");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("expectedCurrent");
        // Tabs A to D. When the current tab closes, the one after it becomes current, or the one
        // before it if it was last (closing D gives C). Closing a different tab keeps the current
        // one, and an unknown id changes nothing.
        QTest::newRow("current in the middle") << "B"
                                               << "B" << QStringList{"A", "C", "D"} << "C";
        QTest::newRow("current last") << "D"
                                      << "D" << QStringList{"A", "B", "C"} << "C";
        QTest::newRow("other than current") << "B"
                                            << "A" << QStringList{"B", "C", "D"} << "B";
        QTest::newRow("current first") << "A"
                                       << "A" << QStringList{"B", "C", "D"} << "B";
        QTest::newRow("unknown id") << "C"
                                    << "Z" << QStringList{"A", "B", "C", "D"} << "C";
    }
    void closeSession()
    {
        QFETCH(QString, current);
        QFETCH(QString, closed);
        QFETCH(QStringList, remaining);
        QFETCH(QString, expectedCurrent);
        openTabs({"A", "B", "C", "D"}, m_w);
        m_manager->selectSession(current, m_w);
        // QPointer becomes null once the session object is deleted, which lets the test see the
        // close free it.
        QPointer<ChatSession> session = m_manager->sessionWithID(closed);
        m_manager->closeSession(closed, m_w);
        QCOMPARE(ids(m_manager->sessions(m_w.id)), remaining);
        QCOMPARE(m_manager->currentSessionID(m_w), std::optional<QString>(expectedCurrent));
        // In every row the closed id is absent from remaining, so sessionWithID must return null
        // for it.
        QCOMPARE(m_manager->sessionWithID(closed) != nullptr, remaining.contains(closed));
        // Delivers pending deleteLater deletions, so a session freed that way is gone before the
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(session.isNull(), !remaining.contains(closed)); // a closed session goes away
    }

    void closeSession_lastTabOpensNewOne()
    {
        m_manager->openSession(QStringLiteral("only"), m_w, {});
        // A chat view follows every change of the tabs by asking for the current session, which makes
        // one when there is none: the close must never show it an empty list.
        QList<int> tabCountsSeen;
        QObject view;
        // Acts like a view: it records the tab count on each change, then asks for a current
        // session, which would create one if the list were empty.
        connect(m_manager.get(), &SessionManager::sessionsChanged, &view, [&](const QString& workspaceID) {
            tabCountsSeen.append(int(m_manager->sessions(workspaceID).size()));
            m_manager->ensureCurrentSession(m_w);
        });
        m_manager->closeSession(QStringLiteral("only"), m_w);
        // A single emission that sees one tab: the replacement tab is already in place, so the
        // slot's ensureCurrentSession finds it instead of making another.
        QCOMPARE(tabCountsSeen, QList<int>{1});
        const QList<ChatSession*> tabs = m_manager->sessions(m_w.id);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(tabs.first()->sessionID() != u"only");
        QVERIFY(tabs.first()->messages().isEmpty());
        QCOMPARE(m_manager->currentSessionID(m_w), tabs.first()->sessionID());
    }

    void closeSession_inWorkspaceWithoutTabsDoesNothing()
    {
        QSignalSpy sessions(m_manager.get(), &SessionManager::sessionsChanged);
        // Closing in a workspace with no tabs must not create the empty replacement tab that
        // closing the last tab does.
        m_manager->closeSession(QStringLiteral("A"), m_w);
        QCOMPARE(sessions.count(), 0);
        QVERIFY(m_manager->sessionsByWorkspace().isEmpty());
    }

    void staleCurrent_readWithoutWriteThenRepaired()
    {
        openTabs({"A", "B"}, m_w);
        // Marks an id that has no open tab.
        m_manager->setCurrentSessionID(m_w.id, QStringLiteral("gone"));
        QSignalSpy current(m_manager.get(), &SessionManager::currentSessionChanged);
        // The lookup falls back to the first tab without rewriting the mark or emitting.
        QCOMPARE(m_manager->currentSessionID(m_w), std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(m_manager->currentByWorkspace().value(m_w.id), QStringLiteral("gone"));
        QCOMPARE(current.count(), 0);
        // ensureCurrentSession repairs the stored mark to the fallback tab and emits once.
        QCOMPARE(m_manager->ensureCurrentSession(m_w)->sessionID(), QStringLiteral("A"));
        QCOMPARE(m_manager->currentByWorkspace().value(m_w.id), QStringLiteral("A"));
        QCOMPARE(current.count(), 1);
        // A workspace with no tabs and no mark gives nullopt.
        QCOMPARE(m_manager->currentSessionID(m_other), std::nullopt);
    }

    void openSession_reusesOpenTabOrAppendsSavedChat()
    {
        const QList<ChatMessage> saved{ChatMessage::make(ChatMessage::Role::user, QStringLiteral("saved"))};
        ChatSession* a = m_manager->openSession(QStringLiteral("A"), m_w, saved);
        QCOMPARE(a->messages(), saved);
        m_manager->newSession(m_w);
        const QList<ChatMessage> other{ChatMessage::make(ChatMessage::Role::user, QStringLiteral("other"))};
        // Reopening an open id returns the existing tab, ignores the new messages, and makes that
        // tab current again.
        QCOMPARE(m_manager->openSession(QStringLiteral("A"), m_w, other), a);
        QCOMPARE(a->messages(), saved);
        QCOMPARE(m_manager->currentSessionID(m_w), std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(m_manager->sessions(m_w.id).size(), 2);
    }

    void selectAdjacentSession_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        // Offsets move through the tab order and wrap around: from C, +1 gives A; from A, -1 gives
        // C; a single tab stays where it is.
        QTest::newRow("next") << QStringList{"A", "B", "C"} << "A" << 1 << "B";
        QTest::newRow("next wraps") << QStringList{"A", "B", "C"} << "C" << 1 << "A";
        QTest::newRow("previous") << QStringList{"A", "B", "C"} << "B" << -1 << "A";
        QTest::newRow("previous wraps") << QStringList{"A", "B", "C"} << "A" << -1 << "C";
        QTest::newRow("single tab") << QStringList{"A"} << "A" << 1 << "A";
    }
    void selectAdjacentSession()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QString, current);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        openTabs(tabs, m_w);
        m_manager->selectSession(current, m_w);
        QSignalSpy spy(m_manager.get(), &SessionManager::currentSessionChanged);
        m_manager->selectAdjacentSession(m_w, offset);
        QCOMPARE(m_manager->currentSessionID(m_w), std::optional<QString>(expected));
        // A single tab cannot move and emits nothing; otherwise exactly one currentSessionChanged.
        QCOMPARE(spy.count(), tabs.size() < 2 ? 0 : 1);
    }

    void selectSession_onlyWithinItsWorkspace()
    {
        openTabs({"A", "B"}, m_w);
        openTabs({"X"}, m_other);
        QSignalSpy spy(m_manager.get(), &SessionManager::currentSessionChanged);
        // X is open only in m_other, so selecting it in m_w is ignored.
        m_manager->selectSession(QStringLiteral("X"), m_w);
        QCOMPARE(spy.count(), 0);
        // B is still current because openTabs leaves the last tab it opened current.
        QCOMPARE(m_manager->currentSessionID(m_w), std::optional<QString>(QStringLiteral("B")));
        m_manager->selectSession(QStringLiteral("B"), m_w); // a write of the same value still notifies
        QCOMPARE(spy.count(), 1);
        QCOMPARE(m_manager->sessionWithID(QStringLiteral("X"))->workspace(), m_other);
        QCOMPARE(m_manager->sessionWithID(QStringLiteral("nope")), nullptr);
    }

    void setters_notifyOnlyOnRealChange()
    {
        QSignalSpy current(m_manager.get(), &SessionManager::currentSessionChanged);
        QSignalSpy loaded(m_manager.get(), &SessionManager::loadedHistoryWorkspacesChanged);
        QSignalSpy history(m_manager.get(), &SessionManager::historyChanged);
        m_manager->setCurrentSessionID(m_w.id, QStringLiteral("A"));
        m_manager->setCurrentSessionID(m_w.id, QStringLiteral("A"));
        m_manager->setLoadedHistoryWorkspaces({m_w.id});
        m_manager->setLoadedHistoryWorkspaces({m_w.id});
        m_manager->setHistory(m_w.id, {});
        m_manager->setHistory(m_w.id, {});
        // The current-id and loaded-workspace setters emit only on a real change, while setHistory
        // emits on every call, even with the same empty list.
        QCOMPARE(current.count(), 1);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(history.count(), 2);
    }

    void loadHistory_runsOneListingAtATime()
    {
        const QString chats = TranscriptReader::chatsDirectory(m_w);
        writeFile(chats + QStringLiteral("/S1.jsonl"),
                  "{\"type\":\"user\",\"message\":{\"content\":\"first chat\"}}");
        QSignalSpy loading(m_manager.get(), &SessionManager::loadingHistoryWorkspacesChanged);
        QSignalSpy loaded(m_manager.get(), &SessionManager::historyLoaded);

        // Starts a background listing and adds the workspace to the loading set.
        m_manager->loadHistory(m_w);
        QVERIFY(m_manager->loadingHistoryWorkspaces().contains(m_w.id));
        m_manager->loadHistory(m_w); // turned away: returns before anything is stored
        // One change so far: the workspace joined the loading set.
        QCOMPARE(loading.count(), 1);
        QVERIFY(m_manager->historyByWorkspace().isEmpty());
        QVERIFY(!m_manager->loadedHistoryWorkspaces().contains(m_w.id));

        // The wait ends when the one listing posts its result.
        QVERIFY(loaded.wait(5000));
        // A second read would have posted its result once the pool is idle.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(loaded.count(), 1);
        // The second change is the workspace leaving the loading set.
        QCOMPARE(loading.count(), 2);
        QVERIFY(!m_manager->loadingHistoryWorkspaces().contains(m_w.id));
        QVERIFY(m_manager->loadedHistoryWorkspaces().contains(m_w.id));
        const QList<ChatHistoryEntry> entries = m_manager->history(m_w.id);
        QCOMPARE(entries.size(), 1);
        // The entry title is taken from the content of the transcript's user message.
        QCOMPARE(entries.first().title, QStringLiteral("first chat"));

        // Every later call lists again.
        writeFile(chats + QStringLiteral("/S2.jsonl"), QByteArray());
        m_manager->loadHistory(m_w);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(m_manager->history(m_w.id).size(), 2);
    }

    void loadHistory_managerGoneBeforeListingEnds()
    {
        int delivered = 0;
        QObject listener;
        connect(m_manager.get(), &SessionManager::historyLoaded, &listener, [&delivered] { ++delivered; });
        m_manager->loadHistory(m_w);
        // The manager is destroyed while the listing may still be running on the pool.
        m_manager.reset();
        // The listing ends on its worker; its result then finds nobody to deliver to.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
        QCoreApplication::sendPostedEvents();
        // Flushing and processing events gives any late delivery its chance to reach the listener.
        QCoreApplication::processEvents();
        QCOMPARE(delivered, 0);
    }

    void deleteHistoryEntry_ofOnlyOpenTab()
    {
        const QString path = TranscriptReader::chatsDirectory(m_w) + QStringLiteral("/S1.jsonl");
        writeFile(path, "{\"type\":\"user\",\"message\":{\"content\":\"hello\"}}");
        // Fills the history synchronously from disk, so the entry exists before it is deleted.
        m_manager->setHistory(m_w.id, TranscriptReader::listChatHistory(m_w));
        m_manager->openSession(QStringLiteral("S1"), m_w,
                               TranscriptReader::readTranscriptMessages(QUrl::fromLocalFile(path)));

        // Deleting removes the file, drops the entry and closes the open tab. Because it was the
        // only tab, a fresh empty one takes its place.
        m_manager->deleteHistoryEntry(QStringLiteral("S1"), m_w);
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_manager->history(m_w.id).isEmpty());
        const QList<ChatSession*> tabs = m_manager->sessions(m_w.id);
        QCOMPARE(tabs.size(), 1);
        QVERIFY(tabs.first()->sessionID() != u"S1");
        QVERIFY(tabs.first()->messages().isEmpty());
    }

    void deleteHistoryEntry_missingFileStillDropsEntry()
    {
        // The entry has no url, and no file exists for it on disk.
        ChatHistoryEntry entry;
        entry.sessionID = QStringLiteral("gone");
        m_manager->setHistory(m_w.id, {entry});
        // The entry is still dropped even though there is no file to remove.
        m_manager->deleteHistoryEntry(QStringLiteral("gone"), m_w);
        QVERIFY(m_manager->history(m_w.id).isEmpty());
        QVERIFY(m_manager->sessionsByWorkspace().isEmpty()); // no tab was open, none is made
    }

    void deleteHistoryEntry_refusedIdTouchesNothing_data()
    {
        QTest::addColumn<QString>("sessionID");
        // Ids that could point outside the chats folder, plus the empty id.
        QTest::newRow("parent path") << "../victim";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("absolute") << "/tmp/victim";
        QTest::newRow("backslash") << "..\\victim";
        QTest::newRow("empty") << "";
    }
    void deleteHistoryEntry_refusedIdTouchesNothing()
    {
        QFETCH(QString, sessionID);
        const QString chats = TranscriptReader::chatsDirectory(m_w);
        // Sits in the chats folder's parent, where the file for ../victim would resolve.
        const QString victim = QFileInfo(chats).path() + QStringLiteral("/victim.jsonl");
        // The file name that the id .. would produce inside the chats folder.
        const QString dots = chats + QStringLiteral("/...jsonl");
        writeFile(victim, "keep");
        writeFile(dots, "keep");
        ChatHistoryEntry entry;
        entry.sessionID = sessionID;
        m_manager->setHistory(m_w.id, {entry});
        // A tab with the refused id is open, so the test also checks that the tab survives.
        m_manager->openSession(sessionID, m_w, {});
        QSignalSpy sessions(m_manager.get(), &SessionManager::sessionsChanged);
        QSignalSpy history(m_manager.get(), &SessionManager::historyChanged);

        m_manager->deleteHistoryEntry(sessionID, m_w);
        // A refused id leaves both files, the history entry and the tab in place, and emits
        // neither signal.
        QVERIFY(QFile::exists(victim));
        QVERIFY(QFile::exists(dots));
        QCOMPARE(m_manager->history(m_w.id).size(), 1);
        QCOMPARE(ids(m_manager->sessions(m_w.id)), QStringList{sessionID});
        QCOMPARE(sessions.count(), 0);
        QCOMPARE(history.count(), 0);
    }
};

// Runs the tests under a QCoreApplication, since no widgets are needed; the moc include supplies
// the Q_OBJECT code for the class defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSessionManager)
#include "tst_sessionmanager.moc"
