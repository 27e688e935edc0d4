/*
 * Tests UpdateChecker against a small HTTP server on the loopback address that gives one fixed
 * reply. The static evaluate() is fed feed bodies directly and compared with an installed version
 * of 0.1.0. The constructor decides from the feed URL whether checking is configured. checkNow()
 * fetches the feed and reports through checkFinished, whose second argument is true after
 * checkNow() and false after the check that start() schedules. That launch check runs on
 * ManualTimers, which the test advances by hand.
 */
#include "platform/UpdateChecker.h"

#include "platform/ManualTimers.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// Answers every request with one fixed HTTP response.
class FeedServer final : public QTcpServer
{
public:
    // listen() without a port lets the system pick a free one, so url() has to read serverPort()
    // back once listening has begun.
    FeedServer(int status, QByteArray body) : m_status(status), m_body(std::move(body))
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Nothing is sent until the chunk just read holds the blank line that ends the
                    // request headers, and any request body is ignored.
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    // Counts the replies sent, so the launch test can show that exactly one fetch
                    // reached the server.
                    ++requests;
                    // Content-Length and Connection: close tell the client where the reply ends,
                    // and disconnectFromHost() closes the socket once the written bytes have gone
                    // out.
                    s->write("HTTP/1.1 " + QByteArray::number(m_status) +
                             " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(serverPort()); }
    int requests = 0;

private:
    int m_status;
    QByteArray m_body;
};

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluate_comparesVersions_data();
    void evaluate_comparesVersions();
    void feedUrl_mustBeHttpsUnlessLocal_data();
    void feedUrl_mustBeHttpsUnlessLocal();
    void noFeed_pointsToPackageManagerWithoutNetwork();
    void check_readsFeedOverNetwork();
    void check_reportsHttpErrors();
    void start_checksOnceQuietlyWithFeed();
};

void TestUpdateChecker::evaluate_comparesVersions_data()
{
    using Kind = UpdateChecker::Result::Kind;
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");

    // Against 0.1.0, "0.1" counts as equal, and the upToDate text names the installed version, not
    // the feed's spelling.
    QTest::newRow("newer") << QByteArray(R"({"version":"0.2.0","url":"https://example.com/kavri/0.2.0"})")
                           << int(Kind::updateAvailable) << "Kavri 0.2.0 is available. You have 0.1.0.";
    QTest::newRow("same") << QByteArray(R"({"version":"0.1.0","url":"https://example.com"})")
                          << int(Kind::upToDate) << "Kavri 0.1.0 is the newest version.";
    QTest::newRow("same, shorter spelling")
        << QByteArray(R"({"version":"0.1"})") << int(Kind::upToDate) << "Kavri 0.1.0 is the newest version.";
    QTest::newRow("older") << QByteArray(R"({"version":"0.0.9","url":"https://example.com"})")
                           << int(Kind::upToDate) << "Kavri 0.1.0 is the newest version.";
    QTest::newRow("not json") << QByteArray("<html>") << int(Kind::failed)
                              << "Could not check for updates: the release feed is not readable.";
    QTest::newRow("no version") << QByteArray(R"({"url":"https://example.com"})") << int(Kind::failed)
                                << "Could not check for updates: the release feed is not readable.";
    // Both bad-link rows name 9.0, newer than 0.1.0, so the check on the release link is reached
    // at all.
    QTest::newRow("newer with http link")
        << QByteArray(R"({"version":"9.0","url":"http://example.com/x"})") << int(Kind::failed)
        << "Could not check for updates: the release feed names no https release page.";
    QTest::newRow("newer with script link")
        << QByteArray(R"J({"version":"9.0","url":"javascript:alert(1)"})J") << int(Kind::failed)
        << "Could not check for updates: the release feed names no https release page.";
    // One byte over the limit, and spaces are not JSON either, yet the reply is "too large", not
    // "not readable": the size is checked before the body is parsed.
    QTest::newRow("too large") << QByteArray(UpdateChecker::maxFeedBytes + 1, ' ') << int(Kind::failed)
                               << "Could not check for updates: the release feed is too large.";
}

void TestUpdateChecker::evaluate_comparesVersions()
{
    QFETCH(QByteArray, feed);
    QFETCH(int, kind);
    QFETCH(QString, description);
    const UpdateChecker::Result r = UpdateChecker::evaluate(feed, QStringLiteral("0.1.0"));
    QCOMPARE(int(r.kind), kind);
    QCOMPARE(r.description(), description);
    // Only the "newer" row gives updateAvailable, so its link is the only one compared here.
    if (r.kind == UpdateChecker::Result::Kind::updateAvailable)
        QCOMPARE(r.releaseUrl, QUrl(QStringLiteral("https://example.com/kavri/0.2.0")));
}

void TestUpdateChecker::feedUrl_mustBeHttpsUnlessLocal_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<bool>("configured");
    QTest::newRow("empty") << QString() << false;
    // A feed that still holds the literal $(...) placeholder counts as not configured, like an
    // empty one.
    QTest::newRow("unsubstituted") << QStringLiteral("$(KAVRI_RELEASE_FEED_URL)") << false;
    QTest::newRow("https") << QStringLiteral("https://example.com/feed.json") << true;
    QTest::newRow("http elsewhere") << QStringLiteral("http://example.com/feed.json") << false;
    // Plain http is accepted only for this machine, while http to another host and file URLs are
    // refused.
    QTest::newRow("http on this machine") << QStringLiteral("http://127.0.0.1:8080/feed.json") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/feed.json") << false;
}

void TestUpdateChecker::feedUrl_mustBeHttpsUnlessLocal()
{
    QFETCH(QString, feed);
    QFETCH(bool, configured);
    UpdateChecker checker(feed, QStringLiteral("0.1.0"));
    QCOMPARE(checker.isConfigured(), configured);
}

void TestUpdateChecker::noFeed_pointsToPackageManagerWithoutNetwork()
{
    UpdateChecker checker(QString(), QStringLiteral("0.1.0"));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    // Without a feed, start() schedules no check, even with no delay, yet checkNow() reports at
    // once, with no event loop turn, pointing to the package manager.
    checker.start(0);
    QCoreApplication::processEvents(); // a timer due at once has run by now
    QCOMPARE(finished.count(), 0);
    checker.checkNow();
    QCOMPARE(finished.count(), 1);
    const auto r = finished.at(0).at(0).value<UpdateChecker::Result>();
    QCOMPARE(r.description(), QStringLiteral("Updates to Kavri come through your system's package manager."));
}

void TestUpdateChecker::check_readsFeedOverNetwork()
{
    FeedServer server(200, R"({"version":"1.4.2","url":"https://example.com/r"})");
    UpdateChecker checker(server.url(), QStringLiteral("0.1.0"));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkNow();
    // The reply comes over a socket, so the signal arrives only after event loop turns.
    QTRY_COMPARE(finished.count(), 1);
    const auto r = finished.at(0).at(0).value<UpdateChecker::Result>();
    QCOMPARE(r.kind, UpdateChecker::Result::Kind::updateAvailable);
    QCOMPARE(r.latestVersion, QStringLiteral("1.4.2"));
    QCOMPARE(finished.at(0).at(1).toBool(), true);
}

void TestUpdateChecker::check_reportsHttpErrors()
{
    // The body is valid JSON, so the failure here comes from the 500 status alone.
    FeedServer server(500, "{}");
    UpdateChecker checker(server.url(), QStringLiteral("0.1.0"));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkNow();
    QTRY_COMPARE(finished.count(), 1);
    const auto r = finished.at(0).at(0).value<UpdateChecker::Result>();
    QCOMPARE(r.kind, UpdateChecker::Result::Kind::failed);
    QVERIFY(r.description().startsWith(QStringLiteral("Could not check for updates: ")));
}

void TestUpdateChecker::start_checksOnceQuietlyWithFeed()
{
    FeedServer server(200, R"({"version":"0.1.0"})");
    ManualTimers timers;
    UpdateChecker checker(server.url(), QStringLiteral("0.1.0"));
    // With ManualTimers in place of real timers, the delay passed to start() runs only as far as
    // advance() moves it.
    checker.setLaunchTimers(&timers);
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.start(10);
    // A second start() before the first fires adds no second timer.
    checker.start(10);
    QCOMPARE(timers.pendingCount(), 1);
    // Nine of the ten units leave the check unstarted, and the tenth starts it.
    timers.advance(9);
    QVERIFY(!checker.isChecking());
    timers.advance(1);
    QVERIFY(checker.isChecking());
    QTRY_COMPARE(finished.count(), 1);
    // false marks the check started by start(), against true for one asked for with checkNow().
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(server.requests, 1);
    // Started once per run: a later start schedules nothing.
    checker.start(10);
    QCOMPARE(timers.pendingCount(), 0);
}

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
