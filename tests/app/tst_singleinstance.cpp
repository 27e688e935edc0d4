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
    void secondLaunch_handsItsUrlToTheRunningInstance();
    void secondLaunch_withoutUrl_asksForActivation();
    void secondLaunch_withForeignUrl_isRefusedBeforeConnecting();
    void overlongLine_isDroppedWithoutSignal();
    void nonKavriLine_isIgnored();
    void staleSocketFile_isReplaced();
    void socketFolder_isPrivate();
    void socketFolder_linkPlantedAtItsName_isRefusedAndNotFollowed();
    void peersBeyondTheCap_areClosedAtOnce();
    void listener_comesBackAfterDescriptorsRanOut();

private:
    static int runApp(const QStringList& arguments, QByteArray* stderrText = nullptr);
};

void TestSingleInstance::cleanup()
{
    TestSupport::releaseLog();
}

int TestSingleInstance::runApp(const QStringList& arguments, QByteArray* stderrText)
{
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), arguments);
    if (!app.waitForFinished(20000)) {
        app.kill();
        app.waitForFinished();
        return -1;
    }
    if (stderrText)
        *stderrText = app.readAllStandardError();
    return app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
}

void TestSingleInstance::urlFromArguments_acceptsOneKavriUrl_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("url");
    QTest::newRow("none") << QStringList{} << true << QString();
    QTest::newRow("callback") << QStringList{"kavri://auth-callback?code=abc"} << true
                              << QStringLiteral("kavri://auth-callback?code=abc");
    QTest::newRow("other scheme") << QStringList{"https://example.com"} << false << QString();
    QTest::newRow("scheme case differs")
        << QStringList{"KAVRI://auth-callback"} << true << QStringLiteral("kavri://auth-callback");
    QTest::newRow("plain path") << QStringList{"/tmp/file"} << false << QString();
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

void TestSingleInstance::secondLaunch_handsItsUrlToTheRunningInstance()
{
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::urlReceived);

    // The application blocks until the running instance confirms, so run it without blocking this
    // process's event loop.
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {QStringLiteral("kavri://auth-callback?code=abc&state=x%20y")});
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 20000);
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(received.at(0).at(0).toUrl(),
             QUrl(QStringLiteral("kavri://auth-callback?code=abc&state=x%20y")));
}

void TestSingleInstance::secondLaunch_withoutUrl_asksForActivation()
{
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy activation(&running, &SingleInstance::activationRequested);
    QSignalSpy received(&running, &SingleInstance::urlReceived);
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {});
    QTRY_COMPARE_WITH_TIMEOUT(activation.count(), 1, 20000);
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(received.count(), 0);
}

void TestSingleInstance::secondLaunch_withForeignUrl_isRefusedBeforeConnecting()
{
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::urlReceived);
    QByteArray err;
    QCOMPARE(runApp({QStringLiteral("https://example.com/x")}, &err), 2);
    QVERIFY(err.contains("Usage: kavri [kavri:URL]"));
    QTest::qWait(50);
    QCOMPARE(received.count(), 0);
}

void TestSingleInstance::overlongLine_isDroppedWithoutSignal()
{
    TestSupport::captureLog();
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::urlReceived);
    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    QVERIFY(peer.waitForConnected(2000));
    QByteArray line = "kavri://auth-callback?code=" + QByteArray(SingleInstance::maxLineBytes * 2, 'a');
    peer.write(line);
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);
    QVERIFY(
        TestSupport::capturedLog().contains(QStringLiteral("[SingleInstance] dropped an over-long line")));
}

void TestSingleInstance::nonKavriLine_isIgnored()
{
    TestSupport::captureLog();
    SingleInstance running;
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::primary);
    QSignalSpy received(&running, &SingleInstance::urlReceived);
    QLocalSocket peer;
    peer.connectToServer(running.socketPath());
    QVERIFY(peer.waitForConnected(2000));
    peer.write("file:///etc/passwd?code=secret\n");
    QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);
    const QStringList log = TestSupport::capturedLog();
    QCOMPARE(log.size(), 1);
    QVERIFY(!log.first().contains(QStringLiteral("secret")));
}

void TestSingleInstance::staleSocketFile_isReplaced()
{
    const QString path = SingleInstance::defaultSocketPath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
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
    QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(running.socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));

    // A folder of ours that others could enter is made private before its socket is used.
    const QString open = TestSupport::testRoot() + QStringLiteral("/shared/instance");
    QVERIFY(QDir().mkpath(QFileInfo(open).absolutePath()));
    QFile::setPermissions(QFileInfo(open).absolutePath(), QFile::Permissions(0x7777));
    SingleInstance other(open);
    QCOMPARE(other.claim(QUrl()), SingleInstance::Role::primary);
    QCOMPARE(QFileInfo(QFileInfo(open).absolutePath()).permissions() & QFile::ExeOther, QFile::Permissions());
}

// The fallback folder lives in the shared temporary folder: a link planted under its name must be
// refused without changing (or listening in) the folder it points at.
void TestSingleInstance::socketFolder_linkPlantedAtItsName_isRefusedAndNotFollowed()
{
    TestSupport::captureLog();
    const QString victim = TestSupport::testRoot() + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(victim));
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(victim, open));
    const QString planted = TestSupport::testRoot() + QStringLiteral("/kavri-planted");
    QVERIFY(QFile::link(victim, planted));

    SingleInstance running(planted + QStringLiteral("/instance"));
    QCOMPARE(running.claim(QUrl()), SingleInstance::Role::failed);
    QVERIFY(!running.isListening());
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
    QTRY_COMPARE_WITH_TIMEOUT(closed(), 7, 20000);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(peers[i]->state(), QLocalSocket::ConnectedState);

    // Once the held peers go, a launch is heard again.
    peers.clear();
    QSignalSpy activation(&running, &SingleInstance::activationRequested);
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {});
    QTRY_COMPARE_WITH_TIMEOUT(activation.count(), 1, 20000);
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

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct RestoreLimit
    {
        rlimit limit;
        ~RestoreLimit() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restore{saved};
    const qsizetype openNow = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    rlimit low = saved;
    low.rlim_cur = rlim_t(openNow + 6);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);

    // Connections take the last descriptors, so accepting them fails.
    std::vector<std::unique_ptr<QLocalSocket>> peers;
    for (int i = 0; i < 40; ++i) {
        peers.push_back(std::make_unique<QLocalSocket>());
        peers.back()->connectToServer(running.socketPath());
    }
    const QString stopped = QStringLiteral("[SingleInstance] the listener stopped");
    QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::capturedLogStartingWith(stopped).isEmpty(), 20000);

    peers.clear();
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);
    QTRY_VERIFY_WITH_TIMEOUT(running.isListening(), 20000);
    QVERIFY(QFileInfo::exists(running.socketPath()));
    QProcess app;
    app.start(QStringLiteral(KAVRI_APP_PATH), {});
    QTRY_COMPARE_WITH_TIMEOUT(activation.count(), 1, 20000);
    QVERIFY(app.state() == QProcess::NotRunning || app.waitForFinished(20000));
    QCOMPARE(app.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
