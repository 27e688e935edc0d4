/*
 * Tests the identity rules of WorkspaceNode and Workspace, the change notifications of
 * AppNavigationStore, and the folder naming of AgentDataPaths. Nodes compare and hash by their
 * standardized local path alone, and workspaces by id alone. The store's setters emit their signal
 * only when the new value compares unequal, so a replacement that compares equal is kept without
 * being announced. The last case changes the process environment through KAVRI_PROJECTS_DIR and
 * unsets it again at the end.
 */
#include "stores/AgentDataPaths.h"
#include "stores/AppNavigationStore.h"
#include "stores/Workspace.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Builds a node from a workspace id and a local file path; the path is passed through unchanged,
// so tests can feed in dotted spellings of the same file.
WorkspaceNode node(const QString& ws, const QString& path)
{
    return WorkspaceNode{ws, QUrl::fromLocalFile(path)};
}
} // namespace

class TestAppNavigationStore : public QObject
{
    Q_OBJECT

private slots:
    // The ".." in a's path collapses to "/Users/a/proj/README.md", which is b's path; the
    // differing workspace ids do not affect ==, and equal hashes make the two nodes collide as one
    // key in QHash or QSet.
    void nodeIdentity_ignoresWorkspaceAndSpelling()
    {
        const auto a =
            node(QStringLiteral("/Users/a/proj"), QStringLiteral("/Users/a/proj/src/../README.md"));
        const auto b = node(QStringLiteral("/other"), QStringLiteral("/Users/a/proj/README.md"));
        QCOMPARE(a.id(), QStringLiteral("/Users/a/proj/README.md"));
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
    }

    // forFolder drops the "." segment and the trailing slash to give the id "/a/proj", and takes
    // the last component as the name; b shares only that id, yet it still compares and hashes
    // equal.
    void workspaceIdentity_isIdAlone()
    {
        Workspace a = Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/a/./proj/")));
        QCOMPARE(a.id, QStringLiteral("/a/proj"));
        QCOMPARE(a.name, QStringLiteral("proj"));
        Workspace b{a.id, QStringLiteral("moved"), QUrl::fromLocalFile(QStringLiteral("/b/moved"))};
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
    }

    // Clearing an already empty selection emits nothing and a first node emits once. A node equal
    // by path but with another workspace id replaces the stored value without a signal
    // (workspaceID reads "/w2"), and clearing again emits a second time.
    void selection_storesAlwaysNotifiesOnChange()
    {
        AppNavigationStore store;
        QSignalSpy spy(&store, &AppNavigationStore::selectionChanged);

        store.setSelection(std::nullopt); // empty -> empty
        QCOMPARE(spy.count(), 0);

        store.setSelection(node(QStringLiteral("/w1"), QStringLiteral("/w/f")));
        QCOMPARE(spy.count(), 1);

        // Same location, other workspace id: stored silently.
        store.setSelection(node(QStringLiteral("/w2"), QStringLiteral("/w/./f")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.selection()->workspaceID, QStringLiteral("/w2"));

        store.setSelection(std::nullopt);
        QCOMPARE(spy.count(), 2);
    }

    // The dotted URL names the already selected file, so selectionChanged stays silent while the
    // pane switch to preview emits once; the repeated call changes neither value and emits
    // nothing.
    void showInPreview_notifiesOnlyWhatChanged()
    {
        AppNavigationStore store;
        store.setSelection(node(QStringLiteral("/w"), QStringLiteral("/w/a.txt")));
        QSignalSpy sel(&store, &AppNavigationStore::selectionChanged);
        QSignalSpy pane(&store, &AppNavigationStore::activePaneChanged);

        store.showInPreview(QStringLiteral("/w"), QUrl::fromLocalFile(QStringLiteral("/w/x/../a.txt")));
        QCOMPARE(sel.count(), 0);
        QCOMPARE(pane.count(), 1);
        QCOMPARE(store.activePane(), ActivePane::preview);
        // The URL reads back in its clean form, so the dotted spelling passed to showInPreview did
        // not end up in the selection.
        QCOMPARE(store.selection()->url, QUrl::fromLocalFile(QStringLiteral("/w/a.txt")));

        store.showInPreview(QStringLiteral("/w"), QUrl::fromLocalFile(QStringLiteral("/w/a.txt")));
        QCOMPARE(sel.count(), 0);
        QCOMPARE(pane.count(), 1);
    }

    // Setting chat and 0 emits nothing, which shows these equal the store's starting values; each
    // real change afterwards emits exactly once.
    void counterAndPane_notifyOnlyOnChange()
    {
        AppNavigationStore store;
        QSignalSpy pane(&store, &AppNavigationStore::activePaneChanged);
        QSignalSpy focus(&store, &AppNavigationStore::chatFocusRequestChanged);
        store.setActivePane(ActivePane::chat);
        store.setChatFocusRequest(0);
        // The sum checks with a single comparison that neither spy fired.
        QCOMPARE(pane.count() + focus.count(), 0);
        store.setChatFocusRequest(store.chatFocusRequest() + 1);
        store.setActivePane(ActivePane::sidebar);
        QCOMPARE(focus.count(), 1);
        QCOMPARE(pane.count(), 1);
    }

    // The path is standardized first (".", ".." and a trailing slash removed), then each '/'
    // becomes '-', so "/" yields "-".
    void projectFolderName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/Users/me/site"
                               << "-Users-me-site";
        QTest::newRow("standardized") << "/Users/me/./x/../site/"
                                      << "-Users-me-site";
        QTest::newRow("root") << "/"
                              << "-";
    }
    void projectFolderName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(AgentDataPaths::projectFolderName(path), name);
    }

    // The variable overrides the default ~/.kavri/projects only when non-empty; an empty value
    // falls back to the default. A set value is used verbatim, with no tilde expansion or
    // trimming, as "~/p " shows.
    void projectsDirectory_followsEnvironment()
    {
        qunsetenv("KAVRI_PROJECTS_DIR");
        QCOMPARE(AgentDataPaths::kavriProjectsDirectory(),
                 QDir::homePath() + QStringLiteral("/.kavri/projects"));
        qputenv("KAVRI_PROJECTS_DIR", "");
        QCOMPARE(AgentDataPaths::kavriProjectsDirectory(),
                 QDir::homePath() + QStringLiteral("/.kavri/projects"));
        qputenv("KAVRI_PROJECTS_DIR", "~/p ");
        QCOMPARE(AgentDataPaths::kavriProjectsDirectory(), QStringLiteral("~/p "));
        // dataDirectory appends '/' and projectFolderName of the path, so "/a/b" gives "-a-b"
        // under the override.
        QCOMPARE(AgentDataPaths::dataDirectory(QStringLiteral("/a/b")), QStringLiteral("~/p /-a-b"));
        // Unset again so that later code in this process sees the default.
        qunsetenv("KAVRI_PROJECTS_DIR");
    }
};

// Runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAppNavigationStore)
#include "tst_appnavigationstore.moc"
