/*
 * These tests run KavriBackendClient against a FakeHttpServer that serves a queued reply for a
 * given method and path and records every request it receives. Each test queues a reply, makes one
 * balance fetch through the local fetch helper, and then checks both the BalanceResult and the
 * recorded requests. Between them they cover joining the base URL to the balance path, decoding
 * the balance JSON, pulling a message out of error bodies, failures before any reply arrives, and
 * a redirect to another origin.
 */
#include "stores/KavriBackendClient.h"
#include "support/FakeHttpServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

namespace {

using Response = FakeHttpServer::Response;

// Fetches once against the fake server and waits for the answer.
KavriBackendClient::BalanceResult fetch(const QUrl& base, const QString& token = QStringLiteral("tok"))
{
    // The network manager, the context object and the client are all locals, so the helper must
    // wait for the callback before it returns and destroys them.
    QNetworkAccessManager network;
    QObject context;
    KavriBackendClient client(base, &network);
    std::optional<KavriBackendClient::BalanceResult> result;
    // The context object is handed to the client with the callback, and the lambda copies the
    // result into the optional the wait polls.
    client.fetchBalance(token, &context, [&](const KavriBackendClient::BalanceResult& r) { result = r; });
    // If no answer arrives within 10 seconds, a default-constructed BalanceResult is returned,
    // which the tests then treat as a failure.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        return {};
    return *result;
}

} // namespace

class TestKavriBackendClient : public QObject
{
    Q_OBJECT

private slots:
    // Both bases must produce exactly one slash before the balance path, so neither row may yield
    // "/api/v1//billing/balance".
    void balanceURL_appendsOneSeparator_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("no trailing slash") << "/api/v1";
        QTest::newRow("trailing slash") << "/api/v1/";
    }
    void balanceURL_appendsOneSeparator()
    {
        QFETCH(QString, base);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The reply carries an unknown "extra" key, which decoding must ignore.
        server.enqueue("GET", QStringLiteral("/api/v1/billing/balance"),
                       Response::json(200, R"({"currency":"usd","balance_usd_micros":12500000,)"
                                           R"("balance_usd":12.5,"extra":[1]})"));
        const auto result = fetch(server.url(base), QStringLiteral("access-1"));
        QVERIFY2(result.ok(), qPrintable(result.errorDescription));
        // KavriBalance is compared field by field in this order: currency, micros, then the
        // floating-point amount.
        QCOMPARE(*result.balance, (KavriBalance{QStringLiteral("usd"), 12500000, 12.5}));
        const auto requests = server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().path, QStringLiteral("/api/v1/billing/balance"));
        // The token has to reach the server as a Bearer authorization header; the recorded header
        // is looked up by its lowercase name.
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer access-1"));
        QVERIFY(requests.first().body.isEmpty());
    }

    // The value -9007199254740993 has a magnitude one past 2^53, so a double cannot hold it
    // exactly; it comes back unchanged only if the micros never pass through a double while being
    // read.
    void largeMicros_stayExact()
    {
        const auto balance = KavriBalance::fromJson(
            R"({"currency":"USD","balance_usd_micros":-9007199254740993,"balance_usd":1})");
        QVERIFY(balance);
        QCOMPARE(balance->balanceUSDMicros, Q_INT64_C(-9007199254740993));
    }

    // Every row is served with status 200 but must fail to decode: a missing field, micros given
    // as text, fractional micros, a body that is not JSON, and a JSON array where an object is
    // expected.
    void successBody_thatDoesNotDecode_isNoBackendError_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("missing balance_usd") << QByteArray(R"({"currency":"usd","balance_usd_micros":1})");
        QTest::newRow("micros as text")
            << QByteArray(R"({"currency":"usd","balance_usd_micros":"1","balance_usd":1})");
        QTest::newRow("micros fractional")
            << QByteArray(R"({"currency":"usd","balance_usd_micros":1.5,"balance_usd":1})");
        QTest::newRow("not json") << QByteArray("<html>ok</html>");
        QTest::newRow("array") << QByteArray("[]");
    }
    void successBody_thatDoesNotDecode_isNoBackendError()
    {
        QFETCH(QByteArray, body);
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.enqueue("GET", QStringLiteral("/api/v1/billing/balance"), Response::json(200, body));
        const auto result = fetch(server.url(QStringLiteral("/api/v1")));
        QVERIFY(!result.ok());
        // A 200 reply that cannot be read does not count as a backend error; only the fixed prefix
        // of its description is checked.
        QVERIFY(!result.backendError);
        QVERIFY(result.errorDescription.startsWith(QLatin1String("The balance reply could not be read")));
    }

    // The rows fix the order in which the message is searched: a top-level "message" string first,
    // then an "error" string, then the error object's message, code and type. An empty string
    // stops the search, but null does not. A raw body is used when it is not JSON or when the
    // chosen value is not a string. An empty message makes the description fall back to "Kavri
    // backend returned HTTP <status>."
    void errorBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("description");
        QTest::newRow("message") << 402 << QByteArray(R"({"message":"Out of credits"})") << "Out of credits"
                                 << "Out of credits";
        QTest::newRow("error string")
            << 402 << QByteArray(R"({"error":"insufficient_balance"})") << "insufficient_balance"
            << "insufficient_balance";
        QTest::newRow("error object message wins")
            << 402 << QByteArray(R"({"error":{"message":"m","code":"c","type":"t"}})") << "m"
            << "m";
        QTest::newRow("error object code") << 402 << QByteArray(R"({"error":{"code":"c","type":"t"}})") << "c"
                                           << "c";
        QTest::newRow("error object type") << 402 << QByteArray(R"({"error":{"type":"t"}})") << "t"
                                           << "t";
        QTest::newRow("error object empty") << 402 << QByteArray(R"({"error":{}})") << ""
                                            << "Kavri backend returned HTTP 402.";
        QTest::newRow("empty message beats error")
            << 500 << QByteArray(R"({"message":"","error":"boom"})") << ""
            << "Kavri backend returned HTTP 500.";
        QTest::newRow("null message falls to error")
            << 500 << QByteArray(R"({"message":null,"error":"boom"})") << "boom"
            << "boom";
        QTest::newRow("html page") << 503 << QByteArray("<html><body>Down</body></html>")
                                   << "<html><body>Down</body></html>"
                                   << "<html><body>Down</body></html>";
        QTest::newRow("empty body") << 503 << QByteArray() << ""
                                    << "Kavri backend returned HTTP 503.";
        QTest::newRow("error is a number") << 400 << QByteArray(R"({"error":42})") << R"({"error":42})"
                                           << R"({"error":42})";
        QTest::newRow("object code is a number")
            << 400 << QByteArray(R"({"error":{"code":7}})") << R"({"error":{"code":7}})"
            << R"({"error":{"code":7}})";
        QTest::newRow("neither key") << 422 << QByteArray(R"({"detail":"x"})") << ""
                                     << "Kavri backend returned HTTP 422.";
        QTest::newRow("invalid utf-8") << 502 << QByteArray("\xff\xfe bad") << ""
                                       << "Kavri backend returned HTTP 502.";
        QTest::newRow("unauthorized") << 401 << QByteArray("anything") << "anything"
                                      << "anything";
    }
    void errorBody()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, description);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // The reply is sent as text/plain even when its body is JSON, and the base here is "/v1"
        // rather than "/api/v1".
        server.enqueue("GET", QStringLiteral("/v1/billing/balance"),
                       Response{status, body, "text/plain", {}, false});
        const auto result = fetch(server.url(QStringLiteral("/v1")));
        QVERIFY(!result.ok());
        QVERIFY(result.backendError);
        QCOMPARE(result.backendError->statusCode, status);
        QCOMPARE(result.backendError->message, message);
        QCOMPARE(result.errorDescription, description);
        // The description computed by the backend error must equal the result's own
        // errorDescription.
        QCOMPARE(result.backendError->description(), description);
    }

    void transportFailure_isNoBackendError()
    {
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QUrl base = server.url(QStringLiteral("/api/v1"));
        // The server is closed after its URL is taken, so the connection is refused: the result
        // must carry a non-empty description but no backend error, because no status code was ever
        // received.
        server.close();
        const auto result = fetch(base);
        QVERIFY(!result.ok());
        QVERIFY(!result.backendError);
        QVERIFY(!result.errorDescription.isEmpty());
    }

    void redirectToAnotherOrigin_doesNotCarryTheToken()
    {
        FakeHttpServer server;
        FakeHttpServer elsewhere;
        QVERIFY(server.listen());
        QVERIFY(elsewhere.listen());
        // The 302 reply points at the second server, whose fallback would answer with a valid
        // balance if the redirect were followed.
        server.enqueue(
            "GET", QStringLiteral("/api/v1/billing/balance"),
            Response{
                302, {}, {}, {{"Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()}}, false});
        elsewhere.setFallback(
            "GET", QStringLiteral("/steal"),
            Response::json(200, R"({"currency":"usd","balance_usd_micros":1,"balance_usd":1})"));
        const auto result = fetch(server.url(QStringLiteral("/api/v1")), QStringLiteral("secret-token"));
        QVERIFY(!result.ok());
        QVERIFY(!result.backendError);
        // The fetch must fail and the other origin must receive no request at all, which means the
        // token cannot leak through the redirect.
        QCOMPARE(elsewhere.requests().size(), 0);
    }
};

// The test runs without a GUI application object, and because Q_OBJECT is used in a .cpp file, the
// generated moc file has to be included at its end.
QTEST_GUILESS_MAIN(TestKavriBackendClient)
#include "tst_kavribackendclient.moc"
