// The stand-in engine is the fixture every engine-link test stands on, so its own behaviour is checked
// here against a plain WebSocket client: the demo turn, the tool approval, skills, and scripted exits.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace {

// Passed to the engine as KAVRI_SIDECAR_TOKEN at launch and sent back as "Bearer " plus the token
// by connectSocket; the refusal rows build their wrong headers by altering this value.
const QByteArray kToken =
    QByteArrayLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The handshake request to the stand-in's port, with `authorization` as that header unless it is empty.
QNetworkRequest handshake(int port, const QByteArray& authorization)
{
    // Always the loopback address, on whatever port the engine reported for this run.
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // An empty value sends no Authorization header at all, which is what the "no header" row
    // relies on.
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    return request;
}

// One engine process and one client socket per test, used in order: construct to start the
// process, connectSocket to learn the port and open the socket, then send; `received` collects
// each text frame parsed as a JSON object, and `binary` collects each binary frame, both in
// arrival order.
class StandinRun
{
public:
    explicit StandinRun(const QJsonObject& script = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With an empty script nothing is written and KAVRI_STANDIN_SCRIPT stays unset; otherwise
        // the script goes to script.json in this run's temporary directory and its path is passed
        // on.
        if (!script.isEmpty()) {
            const QString path = m_dir.filePath(QStringLiteral("script.json"));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(script).toJson());
            file.close();
            env.insert(QStringLiteral("KAVRI_STANDIN_SCRIPT"), path);
        }
        // The port actually used is never assumed here; readPort learns it from the SIDECAR_PORT=
        // line the process prints.
        env.insert(QStringLiteral("PORT"), QStringLiteral("0"));
        env.insert(QStringLiteral("KAVRI_SIDECAR_TOKEN"), QString::fromLatin1(kToken));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KAVRI_STANDIN_ENGINE), {});
    }
    // Killing and then waiting keeps an engine from outliving its test, even one still waiting on
    // a script step.
    ~StandinRun()
    {
        process.kill();
        process.waitForFinished();
    }

    // The first port found is cached, because its line has already been consumed from stdout; the
    // refusal test calls this a second time to reach the same engine. Lines are trimmed, and
    // mid(13) drops the 13-character "SIDECAR_PORT=" prefix, so "SIDECAR_PORT=4711\n" gives 4711.
    // Other lines are discarded, and after 10 s without a port line the result is 0.
    int readPort()
    {
        if (m_port > 0)
            return m_port;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            // All complete lines are drained before waiting again, and each wait is capped at 100
            // ms so the deadline is checked regularly.
            while (process.canReadLine()) {
                const QByteArray line = process.readLine().trimmed();
                if (line.startsWith("SIDECAR_PORT="))
                    return m_port = line.mid(13).toInt();
            }
            process.waitForReadyRead(100);
        }
        return 0;
    }

    bool connectSocket()
    {
        const int port = readPort();
        // A 0 from readPort means the engine never announced a port, so no socket is opened.
        if (port <= 0)
            return false;
        // The handlers are attached before open so that the first frame, ready, is not lost.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            // A frame that is not a JSON object becomes an empty object, so types() lists it as an
            // empty string.
            received.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& data) { binary.append(data); });
        socket.open(handshake(port, "Bearer " + kToken));
        QSignalSpy connected(&socket, &QWebSocket::connected);
        return connected.wait(5000);
    }

    void send(const QJsonObject& message)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

    // Types in arrival order; tests check both their order and whether a type is present.
    QStringList types() const
    {
        QStringList out;
        for (const QJsonObject& m : received)
            out.append(m.value("type").toString());
        return out;
    }

    QTemporaryDir m_dir;
    int m_port = 0;
    QProcess process;
    QWebSocket socket;
    QList<QJsonObject> received;
    QList<QByteArray> binary;
};

// Session S1 and turn T1 are fixed here, and the demo tests check that replies carry them back.
QJsonObject userMessage(const QString& text)
{
    return {{"type", "user_message"}, {"workspaceId", "/w"}, {"sessionId", "S1"},
            {"turnId", "T1"},         {"text", text},        {"modelId", "m"}};
}

} // namespace

class TestSidecarStandin : public QObject
{
    Q_OBJECT

private slots:
    // Expects ready and then assistant_start, at least three deltas each tagged T1 and S1, and
    // deltas that join into text ending with the message sent.
    void demo_streamsAReplyThatEchoesTheMessage()
    {
        StandinRun run;
        QVERIFY(run.connectSocket());
        run.send(userMessage(QStringLiteral("hello there, engine")));
        QTRY_VERIFY_WITH_TIMEOUT(run.types().contains(QStringLiteral("assistant_done")), 10000);
        const QStringList types = run.types();
        QCOMPARE(types.first(), QStringLiteral("ready"));
        QCOMPARE(types.at(1), QStringLiteral("assistant_start"));
        QVERIFY(types.count(QStringLiteral("assistant_delta")) >= 3);
        QString streamed;
        for (const QJsonObject& m : run.received) {
            if (m.value("type") == QLatin1String("assistant_delta")) {
                QCOMPARE(m.value("turnId").toString(), QStringLiteral("T1"));
                QCOMPARE(m.value("sessionId").toString(), QStringLiteral("S1"));
                streamed += m.value("text").toString();
            }
        }
        QVERIFY(streamed.endsWith(QLatin1String("hello there, engine")));
        // This relies on assistant_done being the last frame when the poll stops, since its
        // fullText must equal the joined deltas.
        QCOMPARE(run.received.last().value("fullText").toString(), streamed);
    }

    void demo_toolCallWaitsForApproval()
    {
        StandinRun run;
        QVERIFY(run.connectSocket());
        run.send(userMessage(QStringLiteral("please use a tool")));
        QTRY_VERIFY(run.types().contains(QStringLiteral("tool_call")));
        // At the moment the poll succeeds the tool_call is the newest frame.
        const QJsonObject call = run.received.last();
        QCOMPARE(call.value("state").toString(), QStringLiteral("awaiting_approval"));
        QVERIFY(call.value("input").isString());
        // A pong arriving while no delta has come shows the engine still answers, and that the
        // turn is held back until approval instead of carrying on.
        run.send({{"type", "ping"}});
        QTRY_VERIFY(run.types().contains(QStringLiteral("pong")));
        QVERIFY(!run.types().contains(QStringLiteral("assistant_delta")));

        // The approval echoes the toolCallId from the tool_call; the tool result must then come
        // before the first delta.
        run.send(
            {{"type", "approve_tool_call"}, {"sessionId", "S1"}, {"toolCallId", call.value("toolCallId")}});
        QTRY_VERIFY_WITH_TIMEOUT(run.types().contains(QStringLiteral("assistant_done")), 10000);
        QVERIFY(run.types().indexOf(QStringLiteral("tool_result")) <
                run.types().indexOf(QStringLiteral("assistant_delta")));
    }

    void demo_answersSkillsConfigureAndPing()
    {
        StandinRun run;
        QVERIFY(run.connectSocket());
        run.send({{"type", "list_skills"}, {"requestId", "R1"}, {"cwd", "/w"}});
        run.send({{"type", "configure"}, {"workspaceId", "/w"}, {"sessionId", "S1"}, {"cwd", "/w"}});
        run.send({{"type", "ping"}});
        // Four frames are expected: ready, then one answer to each request in the order they were
        // sent, so index 1 is the skills reply with R1 and two skills.
        QTRY_COMPARE(run.received.size(), 4);
        QCOMPARE(run.received.at(1).value("requestId").toString(), QStringLiteral("R1"));
        QCOMPARE(run.received.at(1).value("skills").toArray().size(), 2);
        QCOMPARE(run.types().mid(2), (QStringList{"configured", "pong"}));
    }

    void demo_cancelEndsTheTurn()
    {
        StandinRun run;
        QVERIFY(run.connectSocket());
        // The message is long so that the reply is still streaming when the cancel arrives.
        run.send(userMessage(QStringLiteral("a fairly long message so that the reply takes a while")));
        QTRY_VERIFY(run.types().contains(QStringLiteral("assistant_start")));
        run.send({{"type", "cancel_turn"}, {"sessionId", "S1"}, {"turnId", "T1"}});
        QTRY_VERIFY(run.types().contains(QStringLiteral("assistant_cancelled")));
        // The pong arriving last shows that nothing more of the cancelled turn came after the
        // cancellation, and assistant_done never appears.
        run.send({{"type", "ping"}});
        QTRY_VERIFY(run.types().contains(QStringLiteral("pong")));
        QVERIFY(!run.types().contains(QStringLiteral("assistant_done")));
        QCOMPARE(run.types().last(), QStringLiteral("pong"));
    }

    // Only the app that launched the engine may speak to it: a handshake without the launch's token, or
    // with another, is refused before the protocol starts, and the app's own connection still works.
    void handshake_withoutTheLaunchToken_isRefused_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no header") << QByteArray();
        // Every '0' becomes '1', which gives a token of the same length that does not match.
        QTest::newRow("another token") << QByteArray("Bearer " + QByteArray(kToken).replace('0', '1'));
        QTest::newRow("token cut short") << QByteArray("Bearer " + kToken.chopped(1));
        QTest::newRow("token without scheme") << kToken;
        // The right token, but under a different scheme.
        QTest::newRow("basic scheme") << QByteArray("Basic " + kToken);
    }

    // The app's socket connects first and waits for ready, so the engine is serving. A second
    // socket carrying the row's header must then be dropped within 5 s, without ever connecting or
    // hearing a text frame; afterwards the first socket sees exactly ready and pong.
    void handshake_withoutTheLaunchToken_isRefused()
    {
        QFETCH(QByteArray, authorization);
        StandinRun run;
        QVERIFY(run.connectSocket());
        QTRY_COMPARE(run.types(), QStringList{"ready"});

        QWebSocket stranger;
        QStringList heard;
        connect(&stranger, &QWebSocket::textMessageReceived, this,
                [&heard](const QString& t) { heard.append(t); });
        QSignalSpy connected(&stranger, &QWebSocket::connected);
        QSignalSpy refused(&stranger, &QWebSocket::disconnected);
        // readPort returns the cached port here; the stdout line was used up by connectSocket.
        stranger.open(handshake(run.readPort(), authorization));
        QVERIFY(refused.wait(5000));
        QCOMPARE(connected.count(), 0);
        QVERIFY(heard.isEmpty());

        // The app's connection is untouched and still answered.
        run.send({{"type", "ping"}});
        QTRY_COMPARE(run.types(), (QStringList{"ready", "pong"}));
    }

    // Each stderr step writes its text verbatim as one line, blank and padded ones included, and
    // the exit step ends the process with code 3. The empty stdout shows that no SIDECAR_PORT line
    // was printed.
    void script_exitsWithTheGivenCodeAfterItsStderrLines()
    {
        StandinRun run(
            QJsonObject{{"startup", QJsonArray{QJsonObject{{"stderr", "a"}}, QJsonObject{{"stderr", ""}},
                                               QJsonObject{{"stderr", "  b  "}}, QJsonObject{{"exit", 3}}}}});
        QVERIFY(run.process.waitForFinished(10000));
        QCOMPARE(run.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.process.exitCode(), 3);
        QCOMPARE(run.process.readAllStandardError(), QByteArray("a\n\n  b  \n"));
        QVERIFY(run.process.readAllStandardOutput().isEmpty());
    }

    void script_endsBySignal()
    {
        // Signal 9 makes QProcess report a crash exit; the test expects exitCode to hold the
        // signal number.
        StandinRun run(
            QJsonObject{{"startup", QJsonArray{QJsonObject{{"port", true}}, QJsonObject{{"signal", 9}}}}});
        QVERIFY(run.process.waitForFinished(10000));
        QCOMPARE(run.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.process.exitCode(), 9);
    }

    // The echo handler runs three actions: sendRaw sends the message's text field as a text frame
    // in place of ${text}, while sendBinary and sendBinaryHex each send one binary frame. The raw
    // frame is itself a JSON object, so it lands in `received` with sessionId S9. A single entry
    // in `received` shows that no other text frame, ready included, was sent.
    void script_reflectsEchoTextAndSendsBinaryFrames()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record.jsonl"));
        StandinRun run(QJsonObject{
            {"record", record},
            {"on", QJsonObject{{"echo", QJsonArray{QJsonObject{{"sendRaw", "${text}"}},
                                                   QJsonObject{{"sendBinary", "{\"type\":\"pong\"}"}},
                                                   QJsonObject{{"sendBinaryHex", "c3 28"}}}}}}});
        QVERIFY(run.connectSocket());
        run.send({{"type", "echo"}, {"text", "{\"type\":\"assistant_delta\",\"sessionId\":\"S9\"}"}});
        QTRY_COMPARE(run.binary.size(), 2);
        QCOMPARE(run.received.size(), 1);
        QCOMPARE(run.received.first().value("sessionId").toString(), QStringLiteral("S9"));
        QCOMPARE(run.binary.at(0), QByteArray("{\"type\":\"pong\"}"));
        QCOMPARE(run.binary.at(1), QByteArray("\xc3\x28"));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // QJsonObject orders keys alphabetically, so the compact message sent starts with "text"
        // before "type"; a record file starting with {"text" shows that the message was written
        // there as it was sent.
        QVERIFY(file.readAll().startsWith("{\"text\""));
    }
};

QTEST_GUILESS_MAIN(TestSidecarStandin)
#include "tst_sidecarstandin.moc"
