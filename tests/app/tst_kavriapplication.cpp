#include "app/ContentView.h"
#include "app/KavriApplication.h"
#include "app/MainWindow.h"
#include "chat/ChatView.h"
#include "engine/SessionManager.h"
#include "engine/SidecarController.h"
#include "files/RecoveryCopyStore.h"
#include "files/TextFileWriter.h"
#include "platform/AppSettings.h"
#include "platform/StandardPath.h"
#include "preview/FilePreview.h"
#include "preview/Preview.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/EditableTextFilePreview.h"
#include "preview/editor/RecoveryNotice.h"
#include "sidebar/SidebarView.h"
#include "stores/APIKeyStore.h"
#include "stores/AppNavigationStore.h"
#include "stores/KavriAccountStore.h"
#include "stores/ModelAccessStore.h"
#include "stores/WorkspaceStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <csignal>

// The whole application object, as main() makes it, over the test's own home folder.
class TestKavriApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storesAreCreatedInOrder();
    void engineStaysStoppedUntilTheWindowIsShown();
    void firstFrameIsTheBackground_panesFollowAPanePerTurn();
    void providerKeyChange_restartsTheEngine();
    void terminationSignal_keepsUnsavedEditsToOfferThemAgain_data();
    void terminationSignal_keepsUnsavedEditsToOfferThemAgain();
    void secondSignal_whileAsking_neverEndsWithEditsLost_data();
    void secondSignal_whileAsking_neverEndsWithEditsLost();
    // Last: it stores a hosted sign-in, which gates the panes of every later application.
    void openedURL_goesToTheAccount();
};

void TestKavriApplication::storesAreCreatedInOrder()
{
    KavriApplication app;
    // Each store is a child of the application object, so its child list records the creation order.
    QStringList order;
    for (QObject* child : app.children()) {
        const QString name = QString::fromLatin1(child->metaObject()->className());
        if (QStringList{"WorkspaceStore", "SessionManager", "APIKeyStore", "KavriAccountStore",
                        "ModelAccessStore", "AppNavigationStore", "SidecarController"}
                .contains(name))
            order << name;
    }
    QCOMPARE(order, (QStringList{"WorkspaceStore", "SessionManager", "APIKeyStore", "KavriAccountStore",
                                 "ModelAccessStore", "AppNavigationStore", "SidecarController"}));
    const AppStores& s = app.stores();
    QCOMPARE(s.navigation->activePane(), ActivePane::chat);
    QCOMPARE(s.navigation->selection(), std::nullopt);
    QCOMPARE(s.navigation->chatFocusRequest(), 0);
    QVERIFY(s.apiKeys->onKeysChanged());
    // Hosted credits are the default only where a hosted deployment can serve them.
    QCOMPARE(s.modelAccess->mode(),
             s.account->hasAuthClient() ? ModelAccessMode::kavri : ModelAccessMode::bringYourOwnKey);
    QCOMPARE(s.modelAccess->isHostedAvailable(), s.account->hasAuthClient());
}

void TestKavriApplication::engineStaysStoppedUntilTheWindowIsShown()
{
    KavriApplication app;
    QCoreApplication::processEvents(); // whatever the start-up queued has run
    QVERIFY(app.stores().sidecar->state().isStopped());
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.mainWindow()));
    QTRY_VERIFY(!app.stores().sidecar->state().isStopped());
}

namespace {

// How many of each pane exist, shown or still being made.
QList<int> paneCounts()
{
    QList<int> counts{0, 0, 0};
    for (QWidget* w : QApplication::allWidgets()) {
        counts[0] += qobject_cast<SidebarView*>(w) != nullptr;
        counts[1] += qobject_cast<ChatView*>(w) != nullptr;
        counts[2] += qobject_cast<FilePreview*>(w) != nullptr;
    }
    return counts;
}

// Notes what the window's content showed when it was first painted.
class FirstPaintWatch final : public QObject
{
public:
    explicit FirstPaintWatch(ContentView* content) : m_content(content) { content->installEventFilter(this); }
    std::optional<ContentView::Mode> modeAtFirstPaint;
    QList<int> panesAtFirstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_content && event->type() == QEvent::Paint && !modeAtFirstPaint) {
            modeAtFirstPaint = m_content->mode();
            panesAtFirstPaint = paneCounts();
        }
        return false;
    }

private:
    ContentView* m_content;
};

} // namespace

// The window's first frame is its background alone, painted before any pane is made (nothing is
// stored here, so the account settles at once); the panes follow, and a timer that falls due
// meanwhile runs between them, as input would be answered, instead of after all three.
// Notes in which turn of the event loop each pane was first painted.
class PanePaintTurns final : public QObject
{
public:
    int turn = 0;
    QMap<QString, int> firstPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QString pane = qobject_cast<SidebarView*>(watched)   ? QStringLiteral("sidebar")
                             : qobject_cast<ChatView*>(watched)    ? QStringLiteral("chat")
                             : qobject_cast<FilePreview*>(watched) ? QStringLiteral("preview")
                                                                   : QString();
        if (!pane.isEmpty() && !firstPaint.contains(pane))
            firstPaint.insert(pane, turn);
        return false;
    }
};

void TestKavriApplication::firstFrameIsTheBackground_panesFollowAPanePerTurn()
{
    KavriApplication app;
    ContentView* content = app.mainWindow().contentView();
    FirstPaintWatch watch(content);
    QCOMPARE(paneCounts(), (QList<int>{0, 0, 0}));
    app.show();
    QTRY_VERIFY(watch.modeAtFirstPaint.has_value());
    QCOMPARE(*watch.modeAtFirstPaint, ContentView::Mode::loading);
    QCOMPARE(watch.panesAtFirstPaint, (QList<int>{0, 0, 0}));

    QList<QList<int>> seen;
    PanePaintTurns paints;
    qApp->installEventFilter(&paints);
    QTimer ticks;
    ticks.setInterval(0);
    connect(&ticks, &QTimer::timeout, this, [&] {
        ++paints.turn;
        if (seen.isEmpty() || seen.last() != paneCounts())
            seen << paneCounts();
    });
    ticks.start();
    QTRY_COMPARE(content->mode(), ContentView::Mode::panes);
    // Once placed, the panes are first painted one per turn: the sidebar, the chat, the preview.
    QTRY_COMPARE(paints.firstPaint.size(), 3);
    ticks.stop();
    qApp->removeEventFilter(&paints);
    QVERIFY2(paints.firstPaint.value(QStringLiteral("sidebar")) <
                     paints.firstPaint.value(QStringLiteral("chat")) &&
                 paints.firstPaint.value(QStringLiteral("chat")) <
                     paints.firstPaint.value(QStringLiteral("preview")),
             qPrintable(QStringLiteral("first painted in turns %1, %2, %3")
                            .arg(paints.firstPaint.value(QStringLiteral("sidebar")))
                            .arg(paints.firstPaint.value(QStringLiteral("chat")))
                            .arg(paints.firstPaint.value(QStringLiteral("preview")))));
    for (QWidget* pane :
         std::initializer_list<QWidget*>{content->sidebarPane(), content->chatPane(), content->previewPane()})
        QVERIFY(pane->updatesEnabled());
    QVERIFY2(seen.contains(QList<int>{1, 0, 0}) && seen.contains(QList<int>{1, 1, 0}),
             qPrintable(QStringLiteral("%1 states seen").arg(seen.size())));
    QCOMPARE(paneCounts(), (QList<int>{1, 1, 1}));
    QVERIFY(content->sidebarPane() && content->chatPane() && content->previewPane());
    QVERIFY(content->sidebarPane()->isVisible() && content->previewPane()->isVisible());
    // The window's icon follows.
    QTRY_VERIFY(!app.mainWindow().windowIcon().isNull());
}

void TestKavriApplication::providerKeyChange_restartsTheEngine()
{
    QList<SidecarState> states; // outlives the application, whose engine link reports its last stop
    KavriApplication app;
    SidecarController* sidecar = app.stores().sidecar;
    // `sidecar` by value: the last stop is reported while the application ends, after this local.
    connect(sidecar, &SidecarController::stateChanged, this,
            [&states, sidecar] { states << sidecar->state(); });
    app.stores().apiKeys->setKeysChangedDelayMs(10);
    app.stores().apiKeys->setAnthropicAPIKey(QStringLiteral("sk-test"));
    app.stores().apiKeys->scheduleKeysChanged();
    QTRY_VERIFY(!states.isEmpty());
    // Stop (already stopped: no change), then a start of its own.
    QVERIFY(states.first().isStarting());
}

namespace {

// Shows `file` of the workspace `folder` in the application's preview, once the panes are there.
FilePreview* showFile(KavriApplication& app, const QString& folder, const QString& file)
{
    app.show();
    if (!QTest::qWaitFor([&] { return app.mainWindow().contentView()->previewPane() != nullptr; }, 20000))
        return nullptr;
    WorkspaceStore* workspaces = app.stores().workspaces;
    const Workspace w = *workspaces->addWorkspace(QUrl::fromLocalFile(folder)).workspace;
    if (!QTest::qWaitFor([&] { return !workspaces->isLoadingTree(w.id); }, 20000))
        return nullptr;
    app.stores().navigation->setSelection(WorkspaceNode{w.id, QUrl::fromLocalFile(file)});
    FilePreview* preview = app.mainWindow().contentView()->previewPane();
    auto* editable = qobject_cast<EditableTextFilePreview*>(preview->preview()->content());
    if (!editable || !QTest::qWaitFor([&] { return editable->isLoaded(); }, 20000))
        return nullptr;
    return preview;
}

} // namespace

void TestKavriApplication::terminationSignal_keepsUnsavedEditsToOfferThemAgain_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("edited");
    QTest::newRow("SIGTERM") << int(SIGTERM) << true;
    QTest::newRow("SIGHUP") << int(SIGHUP) << true;
    // Ctrl+C in the terminal that started the application.
    QTest::newRow("SIGINT") << int(SIGINT) << true;
    QTest::newRow("SIGTERM, nothing unsaved") << int(SIGTERM) << false;
}

void TestKavriApplication::terminationSignal_keepsUnsavedEditsToOfferThemAgain()
{
    QFETCH(int, number);
    QFETCH(bool, edited);
    QTemporaryDir dir;
    const QString file = StandardPath::standardized(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(TestSupport::writeFile(file, "first line\n"));
    const QString folder = RecoveryCopyStore::defaultFolder();
    QVERIFY(QDir(folder).removeRecursively());

    {
        KavriApplication app;
        FilePreview* preview = showFile(app, dir.path(), file);
        QVERIFY(preview);
        bool asked = false;
        app.mainWindow().setUnsavedEditsPrompt([&asked] {
            asked = true;
            return QMessageBox::Cancel;
        });
        if (edited) {
            preview->editController().beginEditing();
            auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
            QVERIFY(editor);
            editor->insertPlainText(QStringLiteral("typed "));
            QVERIFY(preview->hasUnsavedEdits());
        }
        // The signal arrives in the application's own event loop, which it ends.
        QTimer::singleShot(0, this, [number] { ::raise(number); });
        QTimer hung;
        hung.setSingleShot(true);
        connect(&hung, &QTimer::timeout, this, [] { QCoreApplication::exit(3); });
        hung.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!asked);
        QVERIFY(!app.mainWindow().isVisible());
    }
    QCOMPARE(TestSupport::readFile(file), QByteArray("first line\n"));
    if (!edited) {
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }

    const RecoveryCopyStore copies(folder);
    QCOMPARE(TestSupport::fileMode(folder), 0700);
    QCOMPARE(TestSupport::fileMode(copies.copyPathFor(file)), 0600);
    const std::optional<RecoveryCopyStore::Copy> copy = copies.read(file);
    QVERIFY(copy);
    QCOMPARE(copy->path, file);
    QCOMPARE(copy->loadedHash, std::optional(TextFileWriter::contentHash("first line\n")));
    QCOMPARE(copy->text, QStringLiteral("typed first line\n"));

    // Next run: the file offers the kept edits; restoring makes them unsaved edits again.
    KavriApplication app;
    FilePreview* preview = showFile(app, dir.path(), file);
    QVERIFY(preview);
    auto* editable = qobject_cast<EditableTextFilePreview*>(preview->preview()->content());
    QTRY_VERIFY(!editable->recoveryNotice()->isHidden());
    editable->recoveryNotice()->restoreButton()->click();
    QTRY_COMPARE(editable->source(), QStringLiteral("typed first line\n"));
    QVERIFY(preview->hasUnsavedEdits());
    QCOMPARE(TestSupport::readFile(file), QByteArray("first line\n"));
    QVERIFY(!QFile::exists(copies.copyPathFor(file)));
}

void TestKavriApplication::secondSignal_whileAsking_neverEndsWithEditsLost_data()
{
    QTest::addColumn<bool>("roomMeanwhile");
    // The copy still cannot be written: the question stays, and the edits with it.
    QTest::newRow("still no room") << false;
    // The second signal finds room for the copy: the edits are kept and the application ends.
    QTest::newRow("room meanwhile") << true;
}

void TestKavriApplication::secondSignal_whileAsking_neverEndsWithEditsLost()
{
    QFETCH(bool, roomMeanwhile);
    QTemporaryDir dir;
    const QString file = StandardPath::standardized(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(TestSupport::writeFile(file, "first line\n"));
    const QString folder = RecoveryCopyStore::defaultFolder();
    QVERIFY(QDir(folder).removeRecursively());
    // A file stands where the copies' folder should be: no copy can be written, so the signal asks.
    QVERIFY(TestSupport::writeFile(folder, "in the way"));

    int asked = 0;
    int status = -1;
    {
        KavriApplication app;
        FilePreview* preview = showFile(app, dir.path(), file);
        QVERIFY(preview);
        preview->editController().beginEditing();
        auto* editor = preview->findChild<QPlainTextEdit*>(QStringLiteral("EditableTextEditor"));
        QVERIFY(editor);
        editor->insertPlainText(QStringLiteral("typed "));
        app.mainWindow().setUnsavedEditsPrompt([&] {
            ++asked;
            if (roomMeanwhile)
                QFile::remove(folder);
            // Another signal while the question is shown; its handler runs while the question waits.
            ::raise(SIGTERM);
            QTest::qWait(500);
            return QMessageBox::Cancel;
        });
        QTimer::singleShot(0, this, [] { ::raise(SIGTERM); });
        QTimer stillRunning;
        stillRunning.setSingleShot(true);
        connect(&stillRunning, &QTimer::timeout, this, [] { QCoreApplication::exit(3); });
        stillRunning.start(3000);
        status = QCoreApplication::exec();
        QCOMPARE(asked, 1);
        if (!roomMeanwhile) {
            QCOMPARE(status, 3);
            QVERIFY(app.mainWindow().isVisible());
            QVERIFY(preview->hasUnsavedEdits());
            QCOMPARE(editor->toPlainText(), QStringLiteral("typed first line\n"));
        }
    }
    QCOMPARE(TestSupport::readFile(file), QByteArray("first line\n"));
    if (roomMeanwhile) {
        QCOMPARE(status, 0);
        const std::optional<RecoveryCopyStore::Copy> copy = RecoveryCopyStore(folder).read(file);
        QVERIFY(copy);
        QCOMPARE(copy->text, QStringLiteral("typed first line\n"));
    }
    QFile::remove(folder);
    QDir(folder).removeRecursively();
}

void TestKavriApplication::openedURL_goesToTheAccount()
{
    {
        // A hosted sign-in configured through the user settings, served by nobody.
        AppSettings settings;
        settings.setValue(QStringLiteral("KAVRI_SUPABASE_ANON_KEY"), QStringLiteral("test-anon-key"));
        settings.setValue(QStringLiteral("KAVRI_SUPABASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        settings.setValue(QStringLiteral("KAVRI_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api/v1"));
    }
    KavriApplication app;
    KavriAccountStore* account = app.stores().account;
    QVERIFY(account->hasAuthClient());
    QTRY_VERIFY(account->authState() != KavriAccountStore::AuthState::loading);
    // Another scheme: the account ignores it.
    app.handleOpenedURL(QUrl(QStringLiteral("https://example.com/?code=abc")));
    QCOMPARE(account->lastError(), std::nullopt);
    // The callback scheme: the account tries to complete a sign-in (nothing listens, so it fails).
    app.handleOpenedURL(QUrl(QStringLiteral("kavri://auth-callback?code=abc")));
    QTRY_VERIFY_WITH_TIMEOUT(account->lastError().has_value(), 10000);
}

QTEST_MAIN(TestKavriApplication)
#include "tst_kavriapplication.moc"
