/*
 * Tests SingleInstance, which lets the first launch own a local socket and lets later launches
 * hand it a kavri: URL or an activation. The parsing of launch arguments is checked on its own.
 * Other tests claim the socket as primary in this process, then connect raw QLocalSockets or start
 * the real application binary as the second launch. Several cases read the log, so each test's
 * capture is released in cleanup. The last cases check the socket folder's permissions, refusal of
 * a symbolic link, the cap on held peers, and recovery after file descriptors run out.
 */
#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <sys/resource.h>

#include <memory>
#include <vector>

// The running instance is this test; the later launch is the real application binary.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void urlFromArguments_acceptsOneKavriUrl_data();
    void urlFromArguments_acceptsOneKavriUrl();
    void secondLaunch_handsOverWhatItWasGiven_data();
    void secondLaunch_handsOverWhatItWasGiven();
    void peerLine_thatIsNoKavriUrl_isDroppedWithoutSignal_data();
    void peerLine_thatIsNoKavriUrl_isDroppedWithoutSignal();
    void staleSocketFile_isReplaced();
    void socketFolder_isPrivate();
    void socketFolder_linkPlantedAtItsName_isRefusedAndNotFollowed();
    void peersBeyondTheCap_areClosedAtOnce();
    void listener_comesBackAfterDescriptorsRanOut();
};

// Releases the log capture that several tests start, so one test's capture never reaches the next.
void TestSingleInstance::cleanup()
{
    TestSupport::releaseLog();
}

void TestSingleInstance::urlFromArguments_acceptsOneKavriUrl_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("url");
    // No arguments is an accepted launch with an empty URL, which the secondLaunch rows show
    // becomes an activation.
    QTest::newRow("none") << QStringList{} << true << QString();
    QTest::newRow("callback") << QStringList{"kavri://auth-callback?code=abc"} << true
                              << QStringLiteral("kavri://auth-callback?code=abc");
    QTest::newRow("other scheme") << QStringList{"https://example.com"} << false << QString();
    // The scheme is matched without case and written back in lower case.
    QTest::newRow("scheme case differs")
        << QStringList{"KAVRI://auth-callback"} << true << QStringLiteral("kavri://auth-callback");
    QTest::newRow("plain path") << QStringList{"/tmp/file"} << false << QString();
    // More than one argument is refused even when each is a kavri: URL.
    QTest::newRow("two arguments") << QStringList{"kavri://a", "kavri://b"} << false << QString();
}

void TestSingleInstance::urlFromArguments_acceptsOneKavriUrl()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, url);
    const std::optional<QUrl> result = SingleInstance::urlFromArguments(arguments);
    QCOMPARE(result.has_value(), accepted);
    if (accepted)
        QCOMPARE(result->toString(), url);
}

void TestSingleInstance::secondLaunch_handsOverWhatItWasGiven_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("url"); // handed over; empty: none
    QTest::addColumn<int>("activations");
    QTest::addColumn<QByteArray>("usage");
    // The percent-encoded space must arrive still encoded, which is why the URLs are compared
    // FullyEncoded.
    QTest::newRow("kavri URL") << QStringList{"kavri://auth-callback?code=abc&state=x%20y"} << 0
                               << QStringLiteral("kavri://auth-callback?code=abc&state=x%20y") << 0
                               << QByteArray();
    QTest::newRow("no URL: activation") << QStringList{} << 0 << QString() << 1 << QByteArray();
    // A foreign URL never reaches the socket: the launch exits with code 2 and a usage line on
    // stderr.
    QTest::newRow("foreign URL: refused before connecting")
        << QStringList{"https://example.com/x"} << 2 << QString() << 0
        << QByteArray("Usage: kavri [kavri:URL]");
}

void TestSingleInstance::secondLaunch_handsOverWhatItWasGiven()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, url);
    QFETCH(int, activations);
    QFETCH(QByteArray, usage);
    SingleInstance running;
    // This test process is the primary instance, so the launched binary must become the secondary.
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy activation(&running, &SingleInstance::activationRequested);
    QSignalSpy received(&running, &SingleInstance::urlReceived);

    // The application blocks until the running instance confirms, so this process's event loop keeps
    // running while it waits for it.
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), arguments);
    // QTRY keeps this process's event loop running while the child waits, so the primary can
    // answer it.
    QTRY_COMPARE_WITH_TIMEOUT(app.state(), QProcess::NotRunning, 20000);
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), exitCode);
    if (!usage.isEmpty())
        QVERIFY(app.readAllStandardError().contains(usage));

    // Peers are heard in the order they come, so once a later one is heard, the launch has said all
    // it was going to say.
    QLocalSocket later;
    later.connectToServer(running.socketPath());
    QVERIFY(later.waitForConnected(2000));
    later.write("kavri://later\n");
    QTRY_VERIFY(!received.isEmpty() &&
                received.last().at(0).toUrl() == QUrl(QStringLiteral("kavri://later")));
    QStringList urls;
    for (const QList<QVariant>& signal : received)
        urls << signal.at(0).toUrl().toString(QUrl::FullyEncoded);
    // Drops the marker URL so only what the launch handed over is compared.
    urls.removeLast();
    QCOMPARE(urls, url.isEmpty() ? QStringList() : QStringList{url});
    QCOMPARE(activation.count(), activations);
}

void TestSingleInstance::peerLine_thatIsNoKavriUrl_isDroppedWithoutSignal_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("logged");
    // The line is twice maxLineBytes and has no newline, so it is judged over-long.
    QTest::newRow("over-long") << "kavri://auth-callback?code=" +
                                      QByteArray(SingleInstance::maxLineBytes * 2, 'a')
                               << QStringLiteral("[SingleInstance] dropped an over-long line");
    QTest::newRow("other scheme")
        << QByteArray("file:///etc/passwd?code=secret\n")
        << QStringLiteral("[SingleInstance] ignored a handed-over address that is not a kavri: URL");
}

void TestSingleInstance::peerLine_thatIsNoKavriUrl_isDroppedWithoutSignal()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, logged);
    TestSupport::captureLog();
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::urlReceived);
    QSignalSpy activation(&running, &SingleInstance::activationRequested);
    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write(line);
    // In both cases the primary closes the peer's connection, which is what ends the wait.
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    // Dropping the line must raise neither a URL nor an activation.
    QCOMPARE(received.count(), 0);
    QCOMPARE(activation.count(), 0);
    // What the line held (a code, say) stays out of the log.
    QCOMPARE(TestSupport::capturedLog(), QStringList{logged});
}

void TestSingleInstance::staleSocketFile_isReplaced()
{
    const QString path = SingleInstance::defaultSocketPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // An ordinary empty file at the socket path stands for one left behind by an earlier run;
    // claim must still become primary and listen.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QVERIFY(running.isListening());
}

void TestSingleInstance::socketFolder_isPrivate()
{
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    const QFileInfo folder(QFileInfo(running.socketPath()).absolutePath());
    // The socket folder must have no group or other permission bits at all.
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(running.socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // A folder of ours that others could enter is made private before its socket is used.
    const QString open = TestSupport::testRoot() + QStringLiteral("/shared/instance");
    QVERIFY(QDir().mkpath(QFileInfo(open).absolutePath()));
    // 0x7777 sets every read, write and execute flag for the owner, user, group and other classes.
    QFile::setPermissions(QFileInfo(open).absolutePath(), QFile::Permissions(0x7777));
    SingleInstance other(open);
    QCOMPARE(other.claim(QUrl()), SingleInstance::Role::primary);
    // After claim, others can no longer enter the folder.
    QCOMPARE(QFileInfo(QFileInfo(open).absolutePath()).permissions() & QFile::ExeOther, QFile::Permissions());
}

// The fallback folder lives in the shared temporary folder: a link planted under its name must be
// refused without changing (or listening in) the folder it points at.
void TestSingleInstance::socketFolder_linkPlantedAtItsName_isRefusedAndNotFollowed()
{
    TestSupport::captureLog();
    const QString victim = TestSupport::testRoot() + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(victim));
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(victim, open));
    const QString planted = TestSupport::testRoot() + QStringLiteral("/kavri-planted");
    // The planted name is a symbolic link to a folder that others can read and enter.
    QVERIFY(QFile::link(victim, planted));

    SingleInstance running(planted + QStringLiteral("/instance"));
    // claim fails rather than tightening the target's permissions or listening inside it.
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::failed);
    QVERIFY(!running.isListening());
    // The user bits are masked out because they describe the current user's access, not the stored
    // mode; everything else must be unchanged.
    QCOMPARE(QFileInfo(victim).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), open);
    QVERIFY(QDir(victim).isEmpty());
    QVERIFY(QFileInfo(planted).isSymLink());
    QCOMPARE(TestSupport::capturedLog(),
             QStringList{QStringLiteral("[SingleInstance] refusing a socket folder that is not private: ") +
                         planted});
}

void TestSingleInstance::peersBeyondTheCap_areClosedAtOnce()
{
    SingleInstance running;
    running.setMaxPeers(3);
    // The read timeout is stretched so the three held peers are not dropped for staying silent.
    running.setPeerReadTimeoutMs(10 * 60 * 1000); // the held peers stay for the whole test
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);

    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < 10; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(running.socketPath());
    }
    const auto closed = [&peers] {
        return std::count_if(peers.begin(), peers.end(), [](const auto& peer) {
            return peer->state() == QLocalSocket::UnconnectedState;
        });
    };
    // Ten peers against a cap of three: seven are closed. The next check expects the first three
    // to connect to be the ones held.
    QTRY_COMPARE_WITH_TIMEOUT(closed(), 7, 20000);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(peers[i]->state(), QLocalSocket::ConnectedState);

    // Once the held peers go, a launch is heard again.
    peers.clear();
    // Freeing the held peers frees their slots, so a real launch is heard again and raises one
    // activation.
    QSignalSpy activation(&running, &SingleInstance::activationRequested);
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {});
    QTRY_COMPARE_WITH_TIMEOUT(activation.count(), 1, 20000);
    // The child may already have exited; otherwise it gets the same 20 seconds to finish.
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
}

// Many connections while file descriptors run out make Qt close the listener and remove its socket
// file; the running instance must listen again, or the next launch would become a second one.
void TestSingleInstance::listener_comesBackAfterDescriptorsRanOut()
{
    TestSupport::captureLog();
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy activation(&running, &SingleInstance::activationRequested);

    // RestoreLimit puts the saved limit back on every exit path, including a failed QCOMPARE that
    // returns early.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct RestoreLimit
    {
        rlimit limit;
        ~RestoreLimit() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    // Counts this process's open descriptors through /proc/self/fd so the lowered limit leaves
    // only six free.
    const qsizetype openNow =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    rlimit low = saved;
    low.rlim_cur = rlim_t(openNow + 6);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);

    // Connections take the last descriptors, so accepting them fails.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    // Both ends of each connection live in this process, so 40 connections use up the six spare
    // descriptors well before the loop ends.
    for (int i = 0; i < 40; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(running.socketPath());
    }
    const QString stopped = QStringLiteral("[SingleInstance] the listener stopped");
    // Matched by prefix, since the logged line may carry more text after this start.
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::capturedLogStartingWith(stopped).isEmpty(), 20000);

    peers.clear();
    // Restores the limit before waiting, so the listener has descriptors to start again with.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QTRY_VERIFY_WITH_TIMEOUT(running.isListening(), 20000);
    // The socket file must be back too; without it, the next launch would find no instance and
    // become a second primary.
    QVERIFY(QFileInfo::exists(running.socketPath()));
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {});
    QTRY_COMPARE_WITH_TIMEOUT(activation.count(), 1, 20000);
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
