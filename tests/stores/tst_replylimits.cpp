// The hosted-service clients against services whose answers never end.
#include "platform/ReplyLimits.h"
#include "stores/KavriBackendClient.h"
#include "stores/SupabaseAuthClient.h"
#include "support/EndlessHttpServer.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

class TestReplyLimits : public QObject
{
    Q_OBJECT

private slots:
    // There are four rows, one for each pairing of client and server behaviour, and each must end
    // with the matching ReplyLimits abort.
    void clients_giveUpOnEndlessAnswers_data()
    {
        QTest::addColumn<bool>("auth");      // the sign-in service's client, else the balance client
        QTest::addColumn<bool>("streaming"); // a flood of bytes, else a byte now and then
        QTest::addColumn<QString>("expected");
        // The expected texts come from ReplyLimits::description itself, so the test stays in step
        // with the exact wording the clients report.
        const QString tooLarge = ReplyLimits::description(ReplyLimits::Abort::tooLarge);
        const QString tooSlow = ReplyLimits::description(ReplyLimits::Abort::deadline);
        QTest::newRow("balance, flood") << false << true << tooLarge;
        QTest::newRow("balance, trickle") << false << false << tooSlow;
        QTest::newRow("sign-in, flood") << true << true << tooLarge;
        QTest::newRow("sign-in, trickle") << true << false << tooSlow;
    }
    void clients_giveUpOnEndlessAnswers()
    {
        QFETCH(bool, auth);
        QFETCH(bool, streaming);
        QFETCH(QString, expected);
        // A flood sends a 64 KiB block of spaces at a time, while a trickle sends a single space
        // at a time.
        EndlessHttpServer server(streaming ? QByteArray(64 * 1024, ' ') : QByteArray(" "),
                                 streaming ? 2 : 20);
        QVERIFY(server.listen());
        // A flood must be stopped by its size alone: its deadline is far away.
        const int deadlineMs = streaming ? 600000 : 300;
        QNetworkAccessManager network;
        QTemporaryDir dir;
        std::optional<QString> error;

        // Both clients are built for every row, but only the one the row selects ever sends a
        // request.
        KavriBackendClient balance(server.url(QStringLiteral("/api/v1")), &network);
        balance.setRequestDeadlineMs(deadlineMs);
        SupabaseAuthClient::Options options;
        options.projectURL = server.url();
        options.anonKey = QStringLiteral("anon");
        options.storage = FileAuthStorage(dir.path());
        // Automatic refresh is switched off, so the explicit refreshSession call is the only
        // sign-in request that gets sent.
        options.autoRefreshToken = false;
        options.requestDeadlineMs = deadlineMs;
        SupabaseAuthClient client(options, &network);
        if (auth) {
            client.refreshSession(QStringLiteral("refresh"), [&](const AuthSessionResult& result) {
                // A successful refresh records "no error", which can never equal an expected abort
                // description.
                error = result.error ? result.error->description : QStringLiteral("no error");
            });
        } else {
            balance.fetchBalance(
                QStringLiteral("token"), this,
                [&](const KavriBackendClient::BalanceResult& r) { error = r.errorDescription; });
        }
        QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 60000);
        QCOMPARE(*error, expected);
        // Once the client gives up, the server must see its connection closed exactly once.
        QTRY_COMPARE(server.closedConnections(), 1);
        // A flood must be cut off long before 16 MiB have been sent; the failure message shows how
        // many bytes went out.
        if (streaming)
            QVERIFY2(server.bytesSent() < 16 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
    }
};

QTEST_GUILESS_MAIN(TestReplyLimits)
#include "tst_replylimits.moc"
