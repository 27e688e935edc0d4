/*
 * Tests WorkspaceStore, which lists workspace folders, saves them as bookmark records under one
 * settings key and scans their trees off the UI thread. Before each test, init makes a fresh
 * temporary root, points HOME and KAVRI_PROJECTS_DIR inside it and opens a settings file there;
 * cleanup drops the settings before the directory. Each test drives the store only through its
 * public calls, then checks the listed ids, the exact saved JSON text (built with storedRecord)
 * and the signals caught by QSignalSpy or connected lambdas. HeldScans holds scan timing in the
 * test's hands: each scan waits on a semaphore until released. ManualTimers, handed to the store,
 * holds refresh timing the same way.
 */
#include "EnforcedFilePermissions.h"
#include "files/TextFileIO.h"
#include "platform/AppSettings.h"
#include "platform/BackgroundTask.h"
#include "platform/FolderBookmark.h"
#include "platform/ManualTimers.h"
#include "platform/SettingsKeys.h"
#include "stores/ClaudeCodeMemorySync.h"
#include "stores/WorkspaceStore.h"
#include "support/TestSupport.h"
#include "support/WorkerGate.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Turns a path under the temporary root into a file URL, the form the store takes and returns.
QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

// Builds the exact JSON text expected for one saved workspace: the id as given, plus the Base64 of
// a bookmark made now for folder. Id and folder differ only when a test wants a record whose id
// names another place. Tests call it while the folder exists, and remove the folder afterwards
// when they want a record that no longer resolves.
QString storedRecord(const QString& id, const QString& folder)
{
    const QByteArray bookmark = FolderBookmark::create(url(folder)).data.toBase64();
    return QStringLiteral("{\"id\":\"%1\",\"bookmarkData\":\"%2\"}").arg(id, QString::fromLatin1(bookmark));
}

// Waits until every scan the store started has stored its tree (or was dropped).
bool scansSettled(const WorkspaceStore& store)
{
    // Returns false at the first workspace still loading, and true for an empty list. QTRY polls
    // it with events processed between tries, so finished scans can hand over their trees.
    for (const Workspace& w : store.workspaces()) {
        if (store.isLoadingTree(w.id))
            return false;
    }
    return true;
}
// Upper bound for every wait on a worker; a passing wait ends as soon as its condition holds.
constexpr int scanTimeoutMs = 30000;

// Keeps the order of the list, so QCOMPARE checks both which workspaces are listed and their
// order.
QStringList ids(const QList<Workspace>& workspaces)
{
    QStringList out;
    for (const Workspace& w : workspaces)
        out.append(w.id);
    return out;
}

// Scans that wait on the worker until the test lets them end. Scan n (from 0) returns a root with
// n + 1 children, so the stored tree tells which scan it came from.
class HeldScans
{
public:
    // Each gate starts with no permits, so every scan blocks until released. Each scan claims the
    // next index, so no more than count scans, and no more than the 8 slots of m_stopFlags, may
    // run against one HeldScans.
    explicit HeldScans(int count) : m_gates(count), m_stops(count)
    {
        for (auto& stop : m_stops)
            stop = false;
        for (auto& flag : m_stopFlags)
            flag = nullptr;
    }
    // A failed test must not leave scans waiting on the pool.
    ~HeldScans()
    {
        for (QSemaphore& gate : m_gates)
            gate.release();
        QThreadPool::globalInstance()->waitForDone();
        WorkspaceStore::waitForScans();
    }
    WorkspaceStore::TreeScan scan()
    {
        // The depth argument is ignored. The address of the stop flag is stored before m_started
        // grows, so once started() reaches n + 1 the test can ask stopSeen(n) while scan n is
        // still held.
        return [this](const QUrl& root, int, const std::atomic_bool& stop) {
            // fetchAndAdd returns the old value, so the first scan gets index 0 and concurrent
            // scans get distinct gates.
            const int n = m_claimed.fetchAndAddOrdered(1);
            if (QThread::currentThread() == qApp->thread())
                m_onUIThread = true;
            m_stopFlags[n] = &stop;
            m_started.fetchAndAddOrdered(1);
            m_gates[n].acquire();
            // Keeps the stop flag's value at the moment the scan is let go, so stopSeen still
            // answers after the scan has returned.
            m_stops[n] = stop.load();
            QList<FileSystemNode> children;
            // Scan n makes children f0 to fn. For example, the second scan (n = 1) yields f0 and
            // f1, a tree with 2 children.
            for (int i = 0; i <= n; ++i)
                children.append(FileSystemNode(
                    QUrl::fromLocalFile(root.toLocalFile() + QStringLiteral("/f%1").arg(i)), false));
            return FileSystemNode(root, true, children);
        };
    }
    // Counts scans that have stored their stop flag and reached their gate. The acquire load pairs
    // with the ordered add in the scan.
    int started() const { return m_started.loadAcquire(); }
    // Whether the scan's stop flag is set now (asked while the scan is held) or was set when it ended.
    bool stopSeen(int n) const
    {
        // The pointer stays null until scan n has started, so asking early reads only the
        // snapshot, which is false until the scan ends.
        const std::atomic_bool* flag = m_stopFlags[n].load();
        return m_stops[n] || (flag && flag->load());
    }
    // True unless any scan so far ran on the application's main thread.
    bool ranOffTheUIThread() const { return !m_onUIThread; }
    // Adds one permit. A release made before scan n starts lets it pass its gate without blocking.
    void release(int n) { m_gates[n].release(); }

private:
    // One semaphore per scan index, indexed by the claimed n.
    std::vector<QSemaphore> m_gates;
    std::vector<std::atomic_bool> m_stops;
    // Points at each running scan's stop flag, which belongs to the caller of the scan.
    std::array<std::atomic<const std::atomic_bool*>, 8> m_stopFlags;
    // m_claimed grows as a scan enters, m_started only after its stop flag is recorded; the two
    // let indexes be handed out before the scan is counted as started.
    QAtomicInt m_claimed = 0;
    QAtomicInt m_started = 0;
    std::atomic_bool m_onUIThread = false;
};

} // namespace

// QTest runs init before and cleanup after each test function, so every test begins with an empty
// settings file in a new temporary directory.
class TestWorkspaceStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    // Backed by settings.ini inside m_root, so it must be dropped before m_root is deleted.
    std::unique_ptr<AppSettings> m_settings;

    // Joins a path under the root without creating anything. Tests use it for paths that must not
    // exist.
    QString path(const QString& relative) const { return m_root->filePath(relative); }
    // Creates the folder and any missing parents; an existing folder is returned as it is.
    QString folder(const QString& relative) const
    {
        const QString p = path(relative);
        QDir().mkpath(p);
        return p;
    }
    // The raw saved text, or an empty string while the key is unset, so tests can compare the JSON
    // exactly.
    QString saved() const { return m_settings->string(SettingsKeys::workspaces).value_or(QString()); }

private slots:
    // With HOME inside the root, the default parent for new workspaces and the ~/.claude/projects
    // check both look at the temporary tree and not the real home.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("HOME", QFile::encodeName(folder(QStringLiteral("home"))));
        qputenv("KAVRI_PROJECTS_DIR", QFile::encodeName(path(QStringLiteral("projects"))));
        m_settings = std::make_unique<AppSettings>(path(QStringLiteral("settings.ini")));
    }
    // Settings go before the directory that holds their file. releaseLog ends any capture a test
    // began with captureLog.
    void cleanup()
    {
        m_settings.reset();
        m_root.reset();
        TestSupport::releaseLog();
    }

    // Adding ws/./ yields the cleaned path as id, its last component as name and a URL without the
    // dot. The list signals arrive at once, the tree signal only after the worker scan, and the
    // first stored tree sets refreshVersion to 1.
    void addWorkspace_scansSavesAndSignals()
    {
        const QString ws = folder(QStringLiteral("ws"));
        QFile file(ws + QStringLiteral("/a.txt"));
        // An empty file a.txt gives the scanned tree exactly one child.
        QVERIFY(file.open(QIODevice::WriteOnly));

        WorkspaceStore store(*m_settings);
        QSignalSpy added(&store, &WorkspaceStore::workspaceAdded);
        QSignalSpy listChanged(&store, &WorkspaceStore::workspacesChanged);
        QSignalSpy treeChanged(&store, &WorkspaceStore::treeChanged);

        const WorkspaceResult result = store.addWorkspace(url(ws + QStringLiteral("/./")));
        QVERIFY(result);
        QCOMPARE(result.workspace->id, ws);
        QCOMPARE(result.workspace->name, QStringLiteral("ws"));
        QCOMPARE(result.workspace->url, url(ws));
        QCOMPARE(ids(store.workspaces()), QStringList{ws});
        QCOMPARE(added.count(), 1);
        QCOMPARE(listChanged.count(), 1);
        QCOMPARE(treeChanged.count(), 0); // the scan runs on a worker
        QVERIFY(store.isLoadingTree(ws));
        // Waits on the spy, letting the worker's result reach this thread through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(treeChanged.count(), 1, scanTimeoutMs);
        QVERIFY(!store.isLoadingTree(ws));
        QCOMPARE(treeChanged.first().first().toString(), ws);
        QCOMPARE(store.refreshVersion(), 1);
        QCOMPARE(store.tree(ws)->children().size(), 1);
        // The saved list holds one record whose id and bookmark both name ws.
        QCOMPARE(saved(), QLatin1Char('[') + storedRecord(ws, ws) + QLatin1Char(']'));
    }

    // other/../ws/ names the listed folder. The listed workspace comes back without a signal, a
    // rescan, a version bump or a save.
    void addWorkspace_sameFolderThroughAnotherPath_returnsTheListedOne()
    {
        const QString ws = folder(QStringLiteral("ws"));
        folder(QStringLiteral("other"));
        WorkspaceStore store(*m_settings);
        QVERIFY(store.addWorkspace(url(ws)));
        // Lets the first scan finish, so the later isLoadingTree check shows that no second scan
        // started.
        QTRY_VERIFY_WITH_TIMEOUT(scansSettled(store), scanTimeoutMs);
        const QString savedBefore = saved();
        QSignalSpy listChanged(&store, &WorkspaceStore::workspacesChanged);

        const WorkspaceResult again = store.addWorkspace(url(path(QStringLiteral("other/../ws/"))));
        QVERIFY(again);
        QCOMPARE(again.workspace->id, ws);
        QCOMPARE(store.workspaces().size(), 1);
        QCOMPARE(listChanged.count(), 0);
        QVERIFY(!store.isLoadingTree(ws)); // not rescanned
        QCOMPARE(store.refreshVersion(), 1);
        QCOMPARE(saved(), savedBefore);
    }

    // The message names only the last path component: nothing/here reports as "here is not a
    // folder.".
    void addWorkspace_refusesWhatIsNotAFolder_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "nothing/here"
                                 << "here is not a folder.";
        QTest::newRow("plain file") << "notes.txt"
                                    << "notes.txt is not a folder.";
        QTest::newRow("listed but vanished") << "gone"
                                             << "gone is not a folder.";
    }
    void addWorkspace_refusesWhatIsNotAFolder()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFile file(path(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        WorkspaceStore store(*m_settings);
        // gone is listed while it exists, then removed. Adding it again must fail the folder check
        // rather than return the listed entry.
        QVERIFY(store.addWorkspace(url(folder(QStringLiteral("gone")))));
        QVERIFY(QDir().rmdir(path(QStringLiteral("gone"))));
        const QString savedBefore = saved();

        const WorkspaceResult result = store.addWorkspace(url(path(target)));
        QVERIFY(!result);
        QCOMPARE(result.error->kind(), WorkspaceStoreError::Kind::notDirectory);
        QCOMPARE(result.error->url(), url(path(target)));
        QCOMPARE(result.error->localizedDescription(), message);
        // The refusal leaves the vanished workspace listed and the saved text untouched.
        QCOMPARE(store.workspaces().size(), 1);
        QCOMPARE(saved(), savedBefore);
    }

    // Whitespace, newlines included, is trimmed first, so " .. " fails as ".." and "  My Project
    // \n" makes My Project. Three dots and a colon are accepted.
    void createWorkspace_validatesTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("created"); // the folder made, or empty
        QTest::addColumn<QString>("message"); // the error, or empty
        const QString empty = QStringLiteral("Enter a workspace name.");
        const QString invalid =
            QStringLiteral("Workspace names cannot contain slashes or be \".\" or \"..\".");
        QTest::newRow("trimmed") << "  My Project \n"
                                 << "My Project" << QString();
        QTest::newRow("empty") << "" << QString() << empty;
        QTest::newRow("blanks only") << " \t\n " << QString() << empty;
        QTest::newRow("dot") << "." << QString() << invalid;
        QTest::newRow("dot dot") << " .. " << QString() << invalid;
        QTest::newRow("slash") << "a/b" << QString() << invalid;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") << QString()
                             << invalid;
        QTest::newRow("three dots") << "..."
                                    << "..." << QString();
        QTest::newRow("colon") << "a:b"
                               << "a:b" << QString();
    }
    void createWorkspace_validatesTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, created);
        QFETCH(QString, message);
        const QString parent = folder(QStringLiteral("parent"));
        WorkspaceStore store(*m_settings);

        const WorkspaceResult result = store.createWorkspace(name, url(parent));
        // An empty created column means the row must fail, leaving the parent folder empty and the
        // list empty.
        if (created.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error->localizedDescription(), message);
            QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
            QVERIFY(store.workspaces().isEmpty());
        } else {
            QVERIFY(result);
            QCOMPARE(result.workspace->name, created);
            QVERIFY(QFileInfo(parent + QLatin1Char('/') + created).isDir());
            // A created workspace is listed at once, with id parent/name.
            QCOMPARE(ids(store.workspaces()), QStringList{parent + QLatin1Char('/') + created});
        }
    }

    void createWorkspace_refusesAnExistingItem_data()
    {
        QTest::addColumn<bool>("asFolder");
        QTest::newRow("folder") << true;
        QTest::newRow("file") << false;
    }
    // A folder and a plain file named Site are refused with the same kind and message, and nothing
    // is listed.
    void createWorkspace_refusesAnExistingItem()
    {
        QFETCH(bool, asFolder);
        const QString parent = folder(QStringLiteral("parent"));
        if (asFolder) {
            folder(QStringLiteral("parent/Site"));
        } else {
            QFile file(parent + QStringLiteral("/Site"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        WorkspaceStore store(*m_settings);
        const WorkspaceResult result = store.createWorkspace(QStringLiteral("Site"), url(parent));
        QVERIFY(!result);
        QCOMPARE(result.error->kind(), WorkspaceStoreError::Kind::workspaceAlreadyExists);
        QCOMPARE(
            result.error->localizedDescription(),
            QStringLiteral(
                "A folder named Site already exists. Open it as a workspace or choose a different name."));
        QVERIFY(store.workspaces().isEmpty());
    }

    // The parent a/b/c does not exist yet; creating the workspace makes every missing level.
    void createWorkspace_makesMissingParents()
    {
        WorkspaceStore store(*m_settings);
        const QString parent = path(QStringLiteral("a/b/c"));
        const WorkspaceResult result = store.createWorkspace(QStringLiteral("Site"), url(parent));
        QVERIFY(result);
        QVERIFY(QFileInfo(parent + QStringLiteral("/Site")).isDir());
    }

    // The message joins the workspace name with the system's error text. file/sub lies beneath a
    // plain file; locked lets its owner read and enter but not write.
    void createWorkspace_reportsWhyTheFolderCouldNotBeMade_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("message");
        QTest::newRow("parent is a file") << "file/sub"
                                          << "Could not create Site: Not a directory";
        QTest::newRow("parent not writable") << "locked"
                                             << "Could not create Site: Permission denied";
    }
    void createWorkspace_reportsWhyTheFolderCouldNotBeMade()
    {
        QFETCH(QString, parent);
        QFETCH(QString, message);
        QFile file(path(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QString locked = folder(QStringLiteral("locked"));
        // Removes write permission, so creating Site inside locked fails.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        WorkspaceStore store(*m_settings);
        WorkspaceResult result;
        {
            // Held only for the createWorkspace call, and released before the checks.
            EnforcedFilePermissions enforced;
            result = store.createWorkspace(QStringLiteral("Site"), url(path(parent)));
        }
        QVERIFY(!result);
        QCOMPARE(result.error->kind(), WorkspaceStoreError::Kind::createWorkspaceFailed);
        QCOMPARE(result.error->localizedDescription(), message);
        QVERIFY(store.workspaces().isEmpty());
        // A failed create saves nothing, so the key is still unset.
        QVERIFY(saved().isEmpty());
    }

    // Workspaces a, a/b and x/b are listed in that order. A file inside a/b matches a, the first
    // listed workspace that contains it. x/bc shares the text prefix x/b but not a path component,
    // so it matches nothing.
    void workspaceContaining_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected"); // relative id, or empty for none
        QTest::newRow("inner file, outer listed first") << "a/b/f.txt"
                                                        << "a";
        QTest::newRow("the workspace folder itself") << "a/b"
                                                     << "a";
        QTest::newRow("look-alike sibling") << "x/bc/file"
                                            << "";
        QTest::newRow("look-alike folder itself") << "x/bc"
                                                  << "";
        QTest::newRow("inside x/b") << "x/b/../b/./file"
                                    << "x/b";
        QTest::newRow("outside all") << "elsewhere/f"
                                     << "";
    }
    void workspaceContaining()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        // x/bc exists only as a look-alike and is never added.
        folder(QStringLiteral("x/bc"));
        WorkspaceStore store(*m_settings);
        QVERIFY(store.addWorkspace(url(folder(QStringLiteral("a")))));
        QVERIFY(store.addWorkspace(url(folder(QStringLiteral("a/b")))));
        QVERIFY(store.addWorkspace(url(folder(QStringLiteral("x/b")))));

        const std::optional<Workspace> found = store.workspaceContaining(url(path(file)));
        if (expected.isEmpty())
            QCOMPARE(found, std::nullopt);
        else
            QCOMPARE(found->id, path(expected));
    }

    // Ids are compared as exact strings; neither a trailing slash nor ".." is cleaned here.
    void workspaceWithID_isAnExactMatch()
    {
        WorkspaceStore store(*m_settings);
        const QString ws = folder(QStringLiteral("ws"));
        QVERIFY(store.addWorkspace(url(ws)));
        QCOMPARE(store.workspaceWithID(ws)->id, ws);
        QCOMPARE(store.workspaceWithID(ws + QLatin1Char('/')), std::nullopt);
        QCOMPARE(store.workspaceWithID(path(QStringLiteral("x/../ws"))), std::nullopt);
    }

    // Three schedules 199 ms apart each restart the 200 ms wait. Traced: schedules at 0, 199 and
    // 398, the job still pending at 597 and run at 598, so a burst gives one scan.
    void scheduleRefresh_loadsOnceAfterABurst()
    {
        const QString ws = folder(QStringLiteral("ws"));
        // Declared before the store, so the timers outlive it.
        ManualTimers timers;
        WorkspaceStore store(*m_settings);
        const Workspace workspace = *store.addWorkspace(url(ws)).workspace;
        QTRY_VERIFY_WITH_TIMEOUT(scansSettled(store), scanTimeoutMs);
        QCOMPARE(store.refreshDelayMs(), 200);
        const int delayMs = store.refreshDelayMs();
        store.setRefreshTimers(&timers);
        QSignalSpy loads(&store, &WorkspaceStore::treeChanged);
        QSignalSpy versions(&store, &WorkspaceStore::refreshVersionChanged);
        const qint64 before = store.refreshVersion();

        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                timers.advance(delayMs - 1);
            store.scheduleRefresh(workspace);
        }
        // Created before the timer fires, so the single scan sees new.txt: the tree reflects the
        // folder when the scan runs, not when it was scheduled.
        QFile file(ws + QStringLiteral("/new.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        timers.advance(delayMs - 1);
        QVERIFY(store.hasPendingRefresh(ws));
        timers.advance(1);
        QVERIFY(!store.hasPendingRefresh(ws));

        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 1, scanTimeoutMs);
        QCOMPARE(versions.count(), 1);
        QCOMPARE(store.refreshVersion(), before + 1);
        QCOMPARE(store.tree(ws)->children().size(), 1);
        // No second scan is waiting or running.
        QCOMPARE(timers.pendingCount(), 0);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(scanTimeoutMs));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(loads.count(), 1);
    }

    // Held by unique_ptr so the store can be destroyed while a refresh is pending and a scan runs.
    void scheduleRefresh_isDroppedWithTheWorkspaceOrTheStore()
    {
        const QString ws = folder(QStringLiteral("ws"));
        ManualTimers timers;
        auto store = std::make_unique<WorkspaceStore>(*m_settings);
        store->setRefreshTimers(&timers);
        const Workspace workspace = *store->addWorkspace(url(ws)).workspace;
        QTRY_VERIFY_WITH_TIMEOUT(scansSettled(*store), scanTimeoutMs);
        QSignalSpy loads(store.get(), &WorkspaceStore::treeChanged);

        store->scheduleRefresh(workspace);
        // Removing the workspace cancels its pending refresh, so advancing past the delay starts
        // nothing.
        store->removeWorkspace(workspace);
        QVERIFY(!store->hasPendingRefresh(ws));
        QCOMPARE(timers.pendingCount(), 0);
        timers.advance(store->refreshDelayMs());
        QVERIFY(QThreadPool::globalInstance()->waitForDone(scanTimeoutMs));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(loads.count(), 0);
        QVERIFY(store->treesByWorkspace().isEmpty());

        QVERIFY(store->addWorkspace(url(ws)));
        // The old Workspace value still names the re-added folder by the same id.
        store->scheduleRefresh(workspace);
        QCOMPARE(timers.pendingCount(), 1);
        store.reset(); // the pending job and the running scan end with their store
        QCOMPARE(timers.pendingCount(), 0);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(scanTimeoutMs));
        QCoreApplication::sendPostedEvents();
    }

    // The signal fires on every load, even when the tree is unchanged. The version counts loads: 1
    // from the add plus 2 here makes 3.
    void loadTree_alwaysSignalsAndCounts()
    {
        const QString ws = folder(QStringLiteral("ws"));
        WorkspaceStore store(*m_settings);
        const Workspace workspace = *store.addWorkspace(url(ws)).workspace;
        QTRY_VERIFY_WITH_TIMEOUT(scansSettled(store), scanTimeoutMs);
        QSignalSpy trees(&store, &WorkspaceStore::treesByWorkspaceChanged);
        store.loadTree(workspace);
        QTRY_COMPARE_WITH_TIMEOUT(trees.count(), 1, scanTimeoutMs);
        store.loadTree(workspace); // the same tree again
        QTRY_COMPARE_WITH_TIMEOUT(trees.count(), 2, scanTimeoutMs);
        QCOMPARE(store.refreshVersion(), 3);
    }

    // Scans run on a worker and hand their tree to the UI thread; of several scans of one workspace
    // only the newest stores its tree (an older one is stopped and dropped, whichever ends first),
    // and the tree is stored before the version grows.
    void loadTree_onlyTheNewestScanStoresItsTree_data()
    {
        QTest::addColumn<bool>("newerEndsFirst");
        QTest::newRow("newer scan ends first") << true;
        QTest::newRow("older scan ends first") << false;
    }
    // The events list records the signal order; the version handler also records the child count
    // of the stored tree at that moment, proving the tree is stored before the version grows.
    void loadTree_onlyTheNewestScanStoresItsTree()
    {
        QFETCH(bool, newerEndsFirst);
        const QString ws = folder(QStringLiteral("ws"));
        WorkspaceStore store(*m_settings);
        // Declared after the store, so it is destroyed first and frees any held scan while the
        // store still exists.
        HeldScans held(2);
        // Set before the add, so even the add's own scan is held.
        store.setTreeScan(held.scan());
        QStringList events;
        connect(&store, &WorkspaceStore::treeChanged, this, [&](const QString& id) {
            events << QStringLiteral("tree ") + id;
            QCOMPARE(QThread::currentThread(), qApp->thread());
        });
        connect(&store, &WorkspaceStore::treesByWorkspaceChanged, this,
                [&] { events << QStringLiteral("trees"); });
        connect(&store, &WorkspaceStore::refreshVersionChanged, this, [&] {
            events << QStringLiteral("version %1, tree of scan %2")
                          .arg(store.refreshVersion())
                          .arg(store.tree(ws) ? store.tree(ws)->children().size() : -1);
        });

        const Workspace workspace = *store.addWorkspace(url(ws)).workspace; // scan 1
        QTRY_COMPARE_WITH_TIMEOUT(held.started(), 1, scanTimeoutMs);
        store.loadTree(workspace); // scan 2
        QTRY_COMPARE_WITH_TIMEOUT(held.started(), 2, scanTimeoutMs);
        // With two scans started, the stop flag of the first is already recorded, and the newer
        // load has set it.
        QVERIFY(held.stopSeen(0)); // the older scan was told to stop
        QVERIFY(!held.stopSeen(1));
        QVERIFY(held.ranOffTheUIThread());

        // Each row releases the scans in its own order; either way only scan 2's tree, with 2
        // children, is stored, and the version is 1.
        held.release(newerEndsFirst ? 1 : 0);
        held.release(newerEndsFirst ? 0 : 1);
        // Waits for both worker scans to end; the posted events then deliver their results here.
        QVERIFY(store.waitForScans(scanTimeoutMs));
        QTRY_VERIFY_WITH_TIMEOUT(!store.isLoadingTree(ws), scanTimeoutMs);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(events, (QStringList{QStringLiteral("tree ") + ws, QStringLiteral("trees"),
                                      QStringLiteral("version 1, tree of scan 2")}));
        QCOMPARE(store.tree(ws)->children().size(), 2);
    }

    // Folders that are slow to list (a network mount) keep every scan thread busy; a file opened for
    // preview meanwhile must still load. The shared pool is made small so that scans on it would take
    // all of it.
    void slowScans_doNotDelayAFileLoad()
    {
        // The shared pool shrinks to scanThreads threads; the guard restores the old count even
        // when a check returns early.
        QThreadPool* shared = QThreadPool::globalInstance();
        const int sharedThreads = shared->maxThreadCount();
        shared->setMaxThreadCount(WorkspaceStore::scanThreads);
        const auto restore = qScopeGuard([&] { shared->setMaxThreadCount(sharedThreads); });

        // One more scan than there are threads, so at least one must queue.
        const int slow = WorkspaceStore::scanThreads + 1;
        WorkspaceStore store(*m_settings);
        HeldScans held(slow);
        store.setTreeScan(held.scan());
        for (int i = 0; i < slow; ++i)
            QVERIFY(store.addWorkspace(url(folder(QStringLiteral("slow%1").arg(i)))));
        QTRY_COMPARE_WITH_TIMEOUT(held.started(), WorkspaceStore::scanThreads, scanTimeoutMs);

        const QString file = path(QStringLiteral("notes.txt"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("hello\n");
        out.close();
        // A preview's read goes through the same pool and is not held behind the scans.
        QObject receiver;
        // The read runs on a worker and its result comes back to receiver's thread. It must arrive
        // while every scan is still held; if the scans filled the shared pool, the read would
        // never start.
        std::optional<QString> read;
        BackgroundTask::run(
            &receiver, [file] { return TextFileIO::readEditable(file).text; },
            [&read](const QString& text) { read = text; });
        QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), scanTimeoutMs);
        QCOMPARE(*read, QStringLiteral("hello\n"));

        // Every gate gets a permit, including the queued scan's, which then passes straight
        // through.
        for (int i = 0; i < slow; ++i)
            held.release(i);
        QVERIFY(store.waitForScans(scanTimeoutMs));
    }

    // A scan stuck in a folder that stopped answering never reaches its stop flag: the store (and the
    // window, and the end of the process) goes without waiting for it, and its late tree is dropped. A
    // backstop lets the scan go after a while, so a store that waits still lets the test end, and fail.
    void destroyingTheStore_leavesAStuckScanBehind()
    {
        // Declared before the store, so it outlives the store and its destructor can still free
        // the scan.
        HeldScans held(1);
        auto store = std::make_unique<WorkspaceStore>(*m_settings);
        store->setTreeScan(held.scan());
        QVERIFY(store->addWorkspace(url(folder(QStringLiteral("stalled")))));
        QTRY_COMPARE_WITH_TIMEOUT(held.started(), 1, scanTimeoutMs);
        std::atomic_bool destroyed = false;
        std::atomic_bool backstopped = false;
        // Polls every 100 ms for up to 200 tries, about 20 s. If the store's destruction is still
        // blocking by then, it frees the scan so the test can end and fail.
        std::thread backstop([&] {
            for (int i = 0; i < 200 && !destroyed; ++i)
                QThread::msleep(100);
            if (!destroyed) {
                backstopped = true;
                held.release(0);
            }
        });
        store.reset();
        destroyed = true;
        backstop.join();
        QVERIFY2(!backstopped, "the store waited for a scan stuck in a read");
        // Frees the abandoned scan; waitForScans waits for it, and sending the posted events
        // delivers its late tree, which is dropped.
        held.release(0);
        QVERIFY(WorkspaceStore::waitForScans(scanTimeoutMs));
        QCoreApplication::sendPostedEvents();
    }

    // Removing the workspace during its scan ends the loading state at once and sets the stop
    // flag. The late tree is neither stored nor signalled, and the version stays 0.
    void removeWorkspace_whileItsTreeIsScanned_storesNoTree()
    {
        const QString ws = folder(QStringLiteral("ws"));
        WorkspaceStore store(*m_settings);
        HeldScans held(1);
        store.setTreeScan(held.scan());
        QSignalSpy trees(&store, &WorkspaceStore::treesByWorkspaceChanged);
        const Workspace workspace = *store.addWorkspace(url(ws)).workspace;
        QTRY_COMPARE_WITH_TIMEOUT(held.started(), 1, scanTimeoutMs);
        store.removeWorkspace(workspace);
        QVERIFY(!store.isLoadingTree(ws));
        QVERIFY(held.stopSeen(0));
        held.release(0);
        QVERIFY(store.waitForScans(scanTimeoutMs));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(trees.count(), 0);
        QVERIFY(store.treesByWorkspace().isEmpty());
        QCOMPARE(store.refreshVersion(), 0);
    }

    // Removal forgets the workspace from the list, the trees and the saved text, signals once for
    // each, and leaves the folder on disk.
    void removeWorkspace_forgetsListTreeAndRecord()
    {
        const QString a = folder(QStringLiteral("a"));
        const QString b = folder(QStringLiteral("b"));
        WorkspaceStore store(*m_settings);
        const Workspace wa = *store.addWorkspace(url(a)).workspace;
        QVERIFY(store.addWorkspace(url(b)));
        QTRY_VERIFY_WITH_TIMEOUT(scansSettled(store), scanTimeoutMs);
        QSignalSpy removed(&store, &WorkspaceStore::workspaceRemoved);
        QSignalSpy treeRemoved(&store, &WorkspaceStore::treeRemoved);

        store.removeWorkspace(wa);
        QCOMPARE(ids(store.workspaces()), QStringList{b});
        QCOMPARE(store.tree(a), std::nullopt);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(treeRemoved.count(), 1);
        QCOMPARE(saved(), QLatin1Char('[') + storedRecord(b, b) + QLatin1Char(']'));
        QVERIFY(QFileInfo(a).isDir());
    }

    // Of seven records, three load: a, the moved folder and b. corrupt1 has a numeric id, corrupt2
    // no id, corrupt3 bad Base64. Only the unresolvable record is logged.
    void restore_keepsUnreadableRecords()
    {
        const QString a = folder(QStringLiteral("a"));
        const QString b = folder(QStringLiteral("b"));
        const QString gone = folder(QStringLiteral("gone"));
        const QString moved = folder(QStringLiteral("moved"));
        const QString corrupt1 = QStringLiteral("{\"id\":42,\"bookmarkData\":\"AAAA\"}");
        const QString corrupt2 = QStringLiteral("{\"bookmarkData\":\"AAAA\",\"note\":[1,2]}");
        const QString corrupt3 = QStringLiteral("{\"id\":\"/x\",\"bookmarkData\":\"not base64!\"}");
        const QString unresolvable = storedRecord(gone, gone);
        // The id is kept from the record even when the folder now lies elsewhere.
        const QString keptId = storedRecord(QStringLiteral("/old/place/moved"), moved);
        QVERIFY(QDir().rmdir(gone));
        m_settings->setValue(SettingsKeys::workspaces,
                             QStringLiteral("[%1,%2,%3,%4,%5,%6,%7]")
                                 .arg(storedRecord(a, a), corrupt1, unresolvable, corrupt2, keptId, corrupt3,
                                      storedRecord(b, b)));

        TestSupport::captureLog();
        {
            WorkspaceStore first(*m_settings);
            QCOMPARE(ids(first.workspaces()), (QStringList{a, QStringLiteral("/old/place/moved"), b}));
            QCOMPARE(first.workspaces().at(1).name, QStringLiteral("moved"));
            QCOMPARE(first.workspaces().at(1).url, url(moved));
            // One tree per listed workspace, each raising the version by one, makes 3.
            QTRY_COMPARE_WITH_TIMEOUT(first.treesByWorkspace().size(), 3, scanTimeoutMs);
            QCOMPARE(first.refreshVersion(), 3);
            QCOMPARE(TestSupport::capturedLog(),
                     QStringList{QStringLiteral("[WorkspaceStore] bookmark resolve failed for id=") + gone});
        }

        // A second instance over the same settings file, read afresh as at the next start, adds and
        // removes; nothing it could not read is lost.
        m_settings.reset();
        // A new AppSettings reads the file afresh, as the next start would.
        m_settings = std::make_unique<AppSettings>(path(QStringLiteral("settings.ini")));
        const QString c = folder(QStringLiteral("c"));
        WorkspaceStore second(*m_settings);
        QCOMPARE(second.workspaces().size(), 3);
        QVERIFY(second.addWorkspace(url(c)));
        second.removeWorkspace(*second.workspaceWithID(a));
        // Every unread record keeps its place, a is dropped, and the new c goes at the end.
        const QStringList expected{corrupt1, unresolvable,       corrupt2,          keptId,
                                   corrupt3, storedRecord(b, b), storedRecord(c, c)};
        QCOMPARE(saved(), QLatin1Char('[') + expected.join(QLatin1Char(',')) + QLatin1Char(']'));
    }

    void restore_aFolderThatDoesNotAnswer_isListedAsNotAnswering_data()
    {
        // In the second row the folder is removed before the start, so its late stat finds
        // nothing.
        QTest::addColumn<bool>("answersLater");
        QTest::newRow("it answers later: its tree loads") << true;
        QTest::newRow("it is gone when it answers: it is taken out") << false;
    }

    // A saved folder on a mount that stopped answering: the start does not wait for it, it is listed as
    // not answering with an empty tree, and the folder beside it loads as usual. When its bookmark's
    // stat returns at last, it comes in, or goes as a folder that was gone at start would.
    void restore_aFolderThatDoesNotAnswer_isListedAsNotAnswering()
    {
        QFETCH(bool, answersLater);
        const QString stalled = folder(QStringLiteral("stalled"));
        const QString local = folder(QStringLiteral("local"));
        m_settings->setValue(
            SettingsKeys::workspaces,
            QStringLiteral("[%1,%2]").arg(storedRecord(stalled, stalled), storedRecord(local, local)));
        if (!answersLater)
            QVERIFY(QDir().rmdir(stalled));

        // The resolve function reaches the gate through this pointer. It is set before the store
        // is built, and stat is declared before the store, so it outlives it.
        static WorkerGate* gate = nullptr;
        WorkerGate stat;
        gate = &stat;
        // The gate opens by itself after 5000 ms, so a store that waited for the stat still
        // returns and the check below can report it.
        stat.openOnItsOwnAfter(5000);
        // Only the stalled folder's record waits at the gate; every other record resolves at once.
        const WorkspaceStore::BookmarkResolve resolve = [stalled](const QByteArray& data) {
            if (FolderBookmark::recordedPath(data) == stalled)
                gate->wait();
            return FolderBookmark::resolve(data);
        };
        TestSupport::captureLog();
        WorkspaceStore store(*m_settings, resolve);
        // The store must be built while the gate is still shut, so the start did not wait.
        QVERIFY2(!stat.isOpen(), "the start waited for the stat of the folder that does not answer");
        QCOMPARE(ids(store.workspaces()), (QStringList{stalled, local}));
        // The stalled folder keeps its place and the name from its record, but is marked not
        // answering and given an empty tree.
        QVERIFY(!store.workspaces().at(0).answering);
        QVERIFY(store.workspaces().at(1).answering);
        QCOMPARE(store.workspaces().at(0).name, QStringLiteral("stalled"));
        QTRY_VERIFY_WITH_TIMEOUT(store.tree(local).has_value(), scanTimeoutMs);
        QVERIFY(store.tree(stalled).has_value());
        QVERIFY(store.tree(stalled)->children().isEmpty());
        // A refresh asks nothing of a folder that does not answer.
        store.loadTree(store.workspaces().at(0));
        QVERIFY(!store.isLoadingTree(stalled));
        QVERIFY(!stat.isOpen());

        QSignalSpy removed(&store, &WorkspaceStore::workspaceRemoved);
        // Lets the held stat go. The folder then either turns answering and gets its tree, or is
        // removed, logged and left saved.
        stat.open();
        if (answersLater) {
            QTRY_VERIFY(store.workspaces().at(0).answering);
            QTRY_VERIFY_WITH_TIMEOUT(!store.isLoadingTree(stalled), scanTimeoutMs);
            QVERIFY(store.tree(stalled).has_value());
            QCOMPARE(removed.count(), 0);
        } else {
            QTRY_COMPARE(removed.count(), 1);
            QCOMPARE(ids(store.workspaces()), QStringList{local});
            QVERIFY(!store.tree(stalled).has_value());
            QVERIFY(TestSupport::capturedLog().contains(
                QStringLiteral("[WorkspaceStore] bookmark resolve failed for id=") + stalled));
            // Its record stays saved, as a folder gone at start leaves it.
            QVERIFY(saved().contains(QStringLiteral("{\"id\":\"%1\",").arg(stalled)));
        }
    }

    // A folder that was missing at start-up and is added again once it is back must not be saved twice,
    // or the next start would list it twice.
    void addWorkspace_folderThatCameBack_replacesItsUnresolvedRecord()
    {
        // The record for back is saved and the folder removed, so the start lists only a.
        // Re-adding the folder once it returns must replace that record, not add another.
        const QString a = folder(QStringLiteral("a"));
        const QString back = folder(QStringLiteral("back"));
        const QString unresolvable = storedRecord(back, back);
        QVERIFY(QDir().rmdir(back));
        m_settings->setValue(SettingsKeys::workspaces,
                             QStringLiteral("[%1,%2]").arg(unresolvable, storedRecord(a, a)));
        {
            WorkspaceStore store(*m_settings);
            QCOMPARE(ids(store.workspaces()), QStringList{a});
            folder(QStringLiteral("back"));
            QVERIFY(store.addWorkspace(url(back)));
            // The replaced record moves to the end, after a, and the next start lists a then back
            // once each.
            QCOMPARE(saved(), QStringLiteral("[%1,%2]").arg(storedRecord(a, a), storedRecord(back, back)));
        }
        WorkspaceStore next(*m_settings);
        QCOMPARE(ids(next.workspaces()), (QStringList{a, back}));
    }

    // A list that is not valid JSON as a whole is never lost: its text is kept aside once, the records
    // that can still be read load, and the next save writes those records plus the change.
    void restore_listThatIsNotValidJSON_isKeptAsideAndItsReadableRecordsLoad_data()
    {
        // @a and @b stand for valid records. The first two rows yield nothing; in the others both
        // valid records are still found.
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("readable");
        QTest::newRow("not JSON") << "not json at all" << QStringList{};
        QTest::newRow("an object") << "{\"id\":\"/a\"}" << QStringList{};
        QTest::newRow("trailing comma") << "[@a,@b,]" << QStringList{"a", "b"};
        QTest::newRow("cut off") << "[@a,@b,{\"id\":\"/x\",\"bookm" << QStringList{"a", "b"};
        QTest::newRow("comma missing") << "[@a @b]" << QStringList{"a", "b"};
        QTest::newRow("stray text between") << "[@a,oops,@b]" << QStringList{"a", "b"};
    }
    void restore_listThatIsNotValidJSON_isKeptAsideAndItsReadableRecordsLoad()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, readable);
        const QString a = folder(QStringLiteral("a"));
        const QString b = folder(QStringLiteral("b"));
        // Placeholders, as a bookmark's Base64 text could hold any letter.
        data.replace(QStringLiteral("@a"), storedRecord(a, a))
            .replace(QStringLiteral("@b"), storedRecord(b, b));
        m_settings->setValue(SettingsKeys::workspaces, data);
        // The raw text is kept under this key, and a later, different text under the same key with
        // ".2" appended.
        const QString backupKey = QStringLiteral("workspaces.v1.unreadable");

        TestSupport::captureLog();
        QStringList expectedIds;
        QStringList expectedRecords;
        for (const QString& name : readable) {
            expectedIds << path(name);
            expectedRecords << storedRecord(path(name), path(name));
        }
        {
            // A first store reads and keeps the text aside, and saves nothing.
            WorkspaceStore first(*m_settings);
            QCOMPARE(ids(first.workspaces()), expectedIds);
        }
        // Read again before anything was saved: the text is kept once, not twice.
        WorkspaceStore store(*m_settings);
        QCOMPARE(ids(store.workspaces()), expectedIds);
        // The second read finds the text already kept and adds no copy; only one log line, naming
        // the key, is written.
        QCOMPARE(m_settings->string(backupKey), std::optional<QString>(data));
        QCOMPARE(m_settings->string(backupKey + QStringLiteral(".2")), std::nullopt);
        QCOMPARE(TestSupport::capturedLog().size(), 1);
        QVERIFY(TestSupport::capturedLog().first().contains(backupKey));
        QCOMPARE(saved(), data); // reading alone writes nothing over it

        const QString ws = folder(QStringLiteral("ws"));
        // The first save writes the readable records plus the new one, while the kept text stays
        // as it was.
        QVERIFY(store.addWorkspace(url(ws)));
        expectedRecords << storedRecord(ws, ws);
        QCOMPARE(saved(), QLatin1Char('[') + expectedRecords.join(QLatin1Char(',')) + QLatin1Char(']'));
        QCOMPARE(m_settings->string(backupKey), std::optional<QString>(data));

        // A later, different unreadable list is kept beside the first, which stays as it was.
        m_settings->setValue(SettingsKeys::workspaces, QStringLiteral("[,]"));
        // A different unreadable list goes under ".2", and the first kept text is unchanged.
        WorkspaceStore later(*m_settings);
        QCOMPARE(m_settings->string(backupKey), std::optional<QString>(data));
        QCOMPARE(m_settings->string(backupKey + QStringLiteral(".2")),
                 std::optional<QString>(QStringLiteral("[,]")));
    }

    // openWorkspace only signals a request. The answer arrives through takeChosenFolder and is
    // reported by workspaceOpened, with a workspace or an error; a cancel, given as nullopt,
    // reports nothing.
    void openWorkspace_asksForAFolderAndAddsTheAnswer()
    {
        const QString ws = folder(QStringLiteral("ws"));
        WorkspaceStore store(*m_settings);
        QList<WorkspaceStore::FolderChoiceRequest> asked;
        connect(&store, &WorkspaceStore::folderChoiceRequested, this,
                [&](const WorkspaceStore::FolderChoiceRequest& request) { asked << request; });
        QList<WorkspaceResult> opened;
        connect(&store, &WorkspaceStore::workspaceOpened, this,
                [&](const WorkspaceResult& result) { opened << result; });

        store.openWorkspace();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].message, QStringLiteral("Choose an existing workspace folder"));
        QCOMPARE(asked[0].prompt, QStringLiteral("Open"));
        QVERIFY(opened.isEmpty()); // the answer comes later, as from a dialog that does not block
        store.takeChosenFolder(url(ws));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].workspace->id, ws);
        QCOMPARE(ids(store.workspaces()), QStringList{ws});

        store.openWorkspace();
        store.takeChosenFolder(std::nullopt); // cancelled: nothing added, nothing reported
        QCOMPARE(opened.size(), 1);

        store.openWorkspace();
        store.takeChosenFolder(url(path(QStringLiteral("missing")))); // the add fails: its error comes back
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[1].error->localizedDescription(), QStringLiteral("missing is not a folder."));
    }

    // An answer with no pending request is ignored. A request takes one answer, so the second
    // answer is dropped.
    void openWorkspace_answerNobodyAskedForIsDropped()
    {
        WorkspaceStore store(*m_settings);
        int opened = 0;
        connect(&store, &WorkspaceStore::workspaceOpened, this, [&] { ++opened; });
        store.takeChosenFolder(url(folder(QStringLiteral("ws"))));
        QCOMPARE(opened, 0);
        QVERIFY(store.workspaces().isEmpty());

        // One question, one answer: a dialog that answers twice adds once.
        store.openWorkspace();
        store.takeChosenFolder(url(folder(QStringLiteral("a"))));
        store.takeChosenFolder(url(folder(QStringLiteral("b"))));
        QCOMPARE(opened, 1);
        QCOMPARE(ids(store.workspaces()), QStringList{folder(QStringLiteral("a"))});
    }

    void addWorkspace_syncsMemoryWhenAskedAndAvailable_data()
    {
        // An empty setting leaves the key unset, which counts as off.
        QTest::addColumn<QString>("setting"); // empty: not set
        QTest::addColumn<bool>("claudeCodeInstalled");
        QTest::addColumn<bool>("synced");
        QTest::newRow("on, available") << "true" << true << true;
        QTest::newRow("on, no Claude Code") << "true" << false << false;
        QTest::newRow("off") << "false" << true << false;
        QTest::newRow("not set") << "" << true << false;
    }
    void addWorkspace_syncsMemoryWhenAskedAndAvailable()
    {
        QFETCH(QString, setting);
        QFETCH(bool, claudeCodeInstalled);
        QFETCH(bool, synced);
        // Stored as a boolean only when the row gives a value.
        if (!setting.isEmpty())
            m_settings->setValue(SettingsKeys::memorySyncAutoNewWorkspaces, setting == QLatin1String("true"));
        // The home/.claude/projects folder under HOME is what these rows treat as installed. A
        // sync is expected only when the setting is on and that folder exists.
        if (claudeCodeInstalled)
            folder(QStringLiteral("home/.claude/projects"));
        const QString ws = folder(QStringLiteral("ws"));

        WorkspaceStore store(*m_settings);
        QVERIFY(store.addWorkspace(url(ws)));
        QCOMPARE(ClaudeCodeMemorySync::isSynced(ws), synced);
    }

    // The default parent is Documents/Kavri under HOME, and computing it creates nothing.
    void defaultNewWorkspaceParent_isKavriInDocuments()
    {
        QCOMPARE(WorkspaceStore::defaultNewWorkspaceParent(),
                 url(path(QStringLiteral("home/Documents/Kavri"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("home/Documents/Kavri"))));
    }
};

// Runs with a QCoreApplication, so qApp->thread() is the test's main thread, where the store's
// signals are expected.
QTEST_GUILESS_MAIN(TestWorkspaceStore)
#include "tst_workspacestore.moc"
