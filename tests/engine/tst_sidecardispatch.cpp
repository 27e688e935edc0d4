// The conversation half of the engine link: what the controller sends and what each engine message
// does, against the stand-in engine. Most scripts "reflect": the engine sends back, as it stands, the
// text of an "echo" the test sends it, so a test decides exactly what the engine says and when.
#include "ControllerFixture.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <memory>

namespace {

// Any "echo" handler in `on` is replaced. The caller's other handlers stay, so one script both
// reflects and reacts to chosen message types.
QJsonObject reflectingScript(QJsonObject on = {})
{
    on.insert("echo", QJsonArray{action("sendRaw", "${text}")});
    return QJsonObject{{"on", on}};
}

// Makes the engine send `message`.
void engineSends(SidecarController& controller, const QJsonObject& message)
{
    // The message is serialized as compact JSON and sent as an echo's text. This works only with a
    // reflecting script, which makes the engine send the text back unchanged.
    controller.send(
        SidecarOutbound::echo(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))));
}

// Builds an engine message addressed to the session's current turn. Its keys are type, workspaceId
// and sessionId, plus turnId when a turn is current.
QJsonObject turnEvent(const char* type, const ChatSession& session, const QJsonObject& extra = {})
{
    QJsonObject message{
        {"type", type}, {"workspaceId", session.workspace().id}, {"sessionId", session.sessionID()}};
    if (session.currentTurnID())
        message.insert("turnId", *session.currentTurnID());
    // Keys in `extra` are added last and overwrite the addressing keys of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        message.insert(it.key(), it.value());
    return message;
}

// Turns the session's rows into role names, so one list comparison checks both the order and the
// kind of every row.
QStringList roles(const ChatSession& session)
{
    QStringList out;
    for (const ChatMessage& m : session.messages()) {
        switch (m.role) {
        case ChatMessage::Role::user:
            out.append("user");
            break;
        case ChatMessage::Role::assistant:
            out.append("assistant");
            break;
        case ChatMessage::Role::system:
            out.append("system");
            break;
        case ChatMessage::Role::error:
            out.append("error");
            break;
        case ChatMessage::Role::toolCall:
            out.append("toolCall");
            break;
        case ChatMessage::Role::toolResult:
            out.append("toolResult");
            break;
        }
    }
    return out;
}

// The engine answers in order, and an engine-wide error is logged as it is handled: once the
// error sent last is in the log, everything the engine was made to send before it has been handled.
void roundTrip(ControllerFixture& f)
{
    // The counter spans the whole test run, so each round waits for a line no earlier round could
    // have logged.
    static int rounds = 0;
    const QString line = QStringLiteral("[sidecar] error: round trip %1").arg(++rounds);
    // mid(17) drops "[sidecar] error: ", which is 17 characters. The engine is sent the message
    // "round trip N", and the controller logs it back under that prefix.
    engineSends(f.controller, {{"type", "error"}, {"message", line.mid(17)}});
    KAVRI_TRY_VERIFY(TestSupport::capturedLog().contains(line));
}

} // namespace

class TestSidecarDispatch : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::captureLog(); }
    void cleanup() { TestSupport::releaseLog(); }
    // The openPreview rows share one fixture, which is released here after the last test of the
    // class.
    void cleanupTestCase() { m_previewFixture.reset(); }

    void turn_streamsIntoTheSessionAndEnds()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("hi"), QStringLiteral("claude-sonnet-4-6"));
        // The turn is marked submitted synchronously, before the engine has answered.
        QCOMPARE(session->turnStatus(), ChatTurnStatus::submitted);
        engineSends(f.controller, turnEvent("assistant_start", *session));
        engineSends(f.controller, turnEvent("assistant_delta", *session, {{"text", "Hel"}}));
        engineSends(f.controller, turnEvent("assistant_delta", *session, {{"text", "lo"}}));
        engineSends(
            f.controller,
            turnEvent(
                "tool_call", *session,
                {{"toolCallId", "C1"}, {"tool", "read"}, {"input", "{}"}, {"state", "awaiting_approval"}}));
        // The two deltas are joined into one assistant row, "Hel" + "lo" = "Hello", and the tool
        // call opens its own row after it.
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "assistant", "toolCall"}));
        QCOMPARE(session->messages().at(1).content, QStringLiteral("Hello"));
        QCOMPARE(session->messages().at(2).toolInvocation->state, ToolInvocation::State::awaitingApproval);
        engineSends(f.controller, turnEvent("assistant_done", *session, {{"fullText", "Hello"}}));
        KAVRI_TRY_COMPARE(session->turnStatus(), ChatTurnStatus::ready);
        // A finished turn leaves no start time behind.
        QVERIFY(f.controller.turnStartByKey().isEmpty());

        const QList<QJsonObject> sent = f.recorded();
        const QJsonObject userMessage = sent.at(2); // ping, configure, user_message
        QCOMPARE(userMessage.value("type").toString(), QStringLiteral("user_message"));
        QCOMPARE(userMessage.value("text").toString(), QStringLiteral("hi"));
        QCOMPARE(userMessage.value("modelId").toString(), QStringLiteral("claude-sonnet-4-6"));
        // Without a hosted request the message has no "hosted" key at all.
        QVERIFY(!userMessage.contains("hosted"));
        // Each user message gets a new turn id of 36 characters.
        QCOMPARE(userMessage.value("turnId").toString().size(), 36);
    }

    void demoEngine_runsATurnWithAToolCallThroughTheController()
    {
        ControllerFixture f; // no script: the stand-in's demo engine, as the app uses it by default
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("please use a tool"), QStringLiteral("m"));
        // The demo engine answers this text with a tool call awaiting approval, and the turn
        // continues only after approval.
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "toolCall"}));
        const ToolInvocation call = *session->messages().last().toolInvocation;
        QCOMPARE(call.state, ToolInvocation::State::awaitingApproval);
        f.controller.send(SidecarOutbound::approveToolCall(session->sessionID(), call.id));
        KAVRI_TRY_COMPARE_WITH_TIMEOUT(session->turnStatus(), ChatTurnStatus::ready, 10000);
        QCOMPARE(roles(*session), (QStringList{"user", "toolCall", "assistant"}));
        QCOMPARE(session->messages().at(1).toolInvocation->state, ToolInvocation::State::completed);
        QVERIFY(session->messages().last().content.endsWith(QLatin1String("please use a tool")));
        // No decode error means every message the demo engine sent was understood.
        QVERIFY(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error")).isEmpty());
    }

    void userMessage_carriesTheHostedRoutingButNeverLogsTheToken()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(
            *session, QStringLiteral("paid"), QStringLiteral("kavri:anthropic/claude-sonnet-4.6"),
            KavriHostedRequest{QStringLiteral("https://api.example"), QStringLiteral("secret-token")});
        // The message is sent once and its configure goes first. The hosted settings ride on the
        // user_message itself.
        KAVRI_TRY_COMPARE(f.recordedTypes(), (QStringList{"ping", "configure", "user_message"}));
        const QJsonObject hosted = f.recorded().last().value("hosted").toObject();
        QCOMPARE(hosted.value("baseURL").toString(), QStringLiteral("https://api.example"));
        QCOMPARE(hosted.value("accessToken").toString(), QStringLiteral("secret-token"));
        // The access token is sent to the engine but appears in no log line.
        QVERIFY(!TestSupport::capturedLog().join('\n').contains(QLatin1String("secret-token")));
    }

    void configure_goesOncePerSessionAndLaunch()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        const Workspace work = f.addWorkspace("work");
        ChatSession* a = f.sessions.newSession(work);
        ChatSession* b = f.sessions.newSession(work);
        f.controller.sendUserMessage(*a, QStringLiteral("one"), QStringLiteral("m"));
        f.controller.sendUserMessage(*a, QStringLiteral("two"), QStringLiteral("m"));
        f.controller.sendUserMessage(*b, QStringLiteral("three"), QStringLiteral("m"));
        // A session is configured before its first message of a launch and then not again, so a's
        // second message goes straight out. b gets its own configure.
        KAVRI_TRY_COMPARE(f.recordedTypes(), (QStringList{"ping", "configure", "user_message", "user_message",
                                                          "configure", "user_message"}));
        const QJsonObject configure = f.recorded().at(1);
        QCOMPARE(configure.value("workspaceId").toString(), work.id);
        QCOMPARE(configure.value("sessionId").toString(), a->sessionID());
        // The engine's working folder is the workspace folder as a local path.
        QCOMPARE(configure.value("cwd").toString(), work.url.toLocalFile());
        QCOMPARE(f.controller.configuredSessions().size(), 2);

        // A new launch configures again.
        f.controller.stop();
        QVERIFY(f.controller.configuredSessions().isEmpty());
        // Clearing the record makes the second launch's messages start a fresh list.
        QFile::remove(f.recordPath());
        QVERIFY(f.startAndConnect());
        f.controller.sendUserMessage(*a, QStringLiteral("four"), QStringLiteral("m"));
        // After a new launch even an already known session is configured again.
        KAVRI_TRY_COMPARE(f.recordedTypes(), (QStringList{"ping", "configure", "user_message"}));
    }

    void userMessage_whileStarting_endsWithEngineNotConnected()
    {
        ControllerFixture f;
        const QString go = f.dir.filePath(QStringLiteral("go"));
        f.useScript({{"startup", QJsonArray{action("waitForFile", go), action("port", true)}}}, true);
        f.controller.start();
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("too early"), QStringLiteral("m"));
        // A message made while starting fails at once: the user row stays, an error row follows
        // and the turn is ready again, all synchronously.
        QCOMPARE(roles(*session), (QStringList{"user", "error"}));
        QCOMPARE(session->messages().last().content, QStringLiteral("Engine is not connected."));
        QCOMPARE(session->turnStatus(), ChatTurnStatus::ready);
        QVERIFY(f.controller.turnStartByKey().isEmpty());
        // Nothing was sent, so no send error is logged.
        QVERIFY(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar] send error: ")).isEmpty());

        // The failed configure did not count: the next message of the session is configured first.
        StandinScript::goAhead(go);
        KAVRI_TRY_VERIFY(f.controller.state().isConnected());
        f.controller.sendUserMessage(*session, QStringLiteral("now"), QStringLiteral("m"));
        // The configure that failed earlier was not counted, so the session's next message is
        // configured first.
        KAVRI_TRY_COMPARE(f.recordedTypes(), (QStringList{"configure", "user_message"}));
    }

    void userMessage_duringTheHandshake_isHeldAndSent()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        // Submit at the very moment the state says connected: the socket is still opening.
        QObject::connect(&f.controller, &SidecarController::stateChanged, session, [&] {
            if (f.controller.state().isConnected())
                f.controller.sendUserMessage(*session, QStringLiteral("right away"), QStringLiteral("m"));
        });
        f.controller.start();
        KAVRI_TRY_COMPARE(f.recordedTypes(), (QStringList{"configure", "user_message"}));
        // The held message is neither failed nor dropped: there is no error row and the turn stays
        // submitted.
        QCOMPARE(roles(*session), QStringList{"user"});
        QCOMPARE(session->turnStatus(), ChatTurnStatus::submitted);
    }

    void userMessage_afterTheEngineDroppedTheConnection_failsButStaysConnected()
    {
        ControllerFixture f;
        f.useScript(
            reflectingScript({{"ping", QJsonArray{}}, {"cancel_turn", QJsonArray{action("close", 1000)}}}),
            true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        // Any message will do to make the engine close; "cancel_turn" is scripted to.
        f.controller.send(SidecarOutbound::cancelTurn(QStringLiteral("S"), QStringLiteral("T")));
        // One receive error marks the engine's close of the socket.
        KAVRI_TRY_COMPARE(
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] recv error: ")).size(), 1);
        // With the socket closed by the engine, the send fails and ends the turn with the
        // not-connected error. The controller still reports connected and keeps its socket.
        f.controller.sendUserMessage(*session, QStringLiteral("anyone?"), QStringLiteral("m"));
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "error"}));
        QCOMPARE(session->messages().last().content, QStringLiteral("Engine is not connected."));
        QVERIFY(!TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar] send error: ")).isEmpty());
        QVERIFY(f.controller.state().isConnected());
        QVERIFY(f.controller.hasWebSocket());
        // What the user wrote is never logged.
        QVERIFY(!TestSupport::capturedLog().join('\n').contains(QLatin1String("anyone?")));
    }

    // However the engine goes away under a streaming reply (stopped, replaced, or dead), the turn ends
    // as interrupted: the partial reply stays, one error row says so, a waiting approval loses its
    // buttons, and no notification is posted for it.
    void turn_outlivingItsEngine_endsInterrupted_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("stop") << "stop";
        QTest::newRow("restart") << "restart";
        QTest::newRow("engine exits") << "exit";
    }

    void turn_outlivingItsEngine_endsInterrupted()
    {
        QFETCH(QString, how);
        ControllerFixture f;
        // list_skills is scripted to end the engine with exit code 9, which gives the "engine
        // exits" row its trigger.
        f.useScript(reflectingScript({{"list_skills", QJsonArray{action("exit", 9)}}}), true);
        QVERIFY(f.startAndConnect());
        const Workspace work = f.addWorkspace("work");
        // A second session without a turn, to show that only the interrupted session gets rows.
        ChatSession* idle = f.sessions.newSession(work);
        ChatSession* session = f.sessions.newSession(work);
        f.controller.sendUserMessage(*session, QStringLiteral("hi"), QStringLiteral("m"));
        engineSends(
            f.controller,
            turnEvent(
                "tool_call", *session,
                {{"toolCallId", "c1"}, {"tool", "bash"}, {"input", "{}"}, {"state", "awaiting_approval"}}));
        engineSends(f.controller, turnEvent("assistant_delta", *session, {{"text", "half a rep"}}));
        // The turn is streaming, with a tool call still waiting for approval and a partial reply.
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "toolCall", "assistant"}));
        QCOMPARE(session->turnStatus(), ChatTurnStatus::streaming);

        if (how == "stop") {
            f.controller.stop();
        } else if (how == "restart") {
            f.controller.stop();
            f.controller.start();
        } else {
            f.controller.listSkills(work.url.toLocalFile(), &f.controller, [](const auto&) {});
            // The "stop" and "restart" rows are checked without waiting, so their interruption
            // happens inside stop itself. The exit row waits for the failed state first.
            KAVRI_TRY_VERIFY(f.controller.state().isFailed());
        }

        QCOMPARE(session->turnStatus(), ChatTurnStatus::ready);
        // One error row is added and nothing is removed: the partial reply and the tool call stay
        // in place.
        QCOMPARE(roles(*session), (QStringList{"user", "toolCall", "assistant", "error"}));
        QCOMPARE(session->messages().at(2).content, QStringLiteral("half a rep"));
        QCOMPARE(session->messages().last().content, ChatSession::interruptedMessage());
        // The waiting tool call is marked cancelled, which takes it out of awaiting approval.
        QCOMPARE(session->messages().at(1).toolInvocation->state, ToolInvocation::State::cancelled);
        QVERIFY(f.controller.turnStartByKey().isEmpty());
        QVERIFY(idle->messages().isEmpty());
    }

    void cancel_endsTheTurnAfterTheFallbackWhenTheEngineIsSilent()
    {
        constexpr int fallbackMs = 3000;
        ControllerFixture f;
        // Manual timers let the test fire the fallback to the millisecond.
        f.controller.setTimers(&f.timers);
        f.controller.setCancelFallbackMs(fallbackMs);
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("long job"), QStringLiteral("m"));
        const QString turnID = *session->currentTurnID();
        f.controller.cancelTurn(*session);
        QCOMPARE(session->turnStatus(), ChatTurnStatus::cancelling);
        // The turn's start entry is dropped as soon as the cancel begins, so its duration can
        // never reach a notification.
        QVERIFY(f.controller.turnStartByKey().isEmpty());
        KAVRI_TRY_VERIFY(f.recordedTypes().contains(QStringLiteral("cancel_turn")));
        QCOMPARE(f.recorded().last().value("turnId").toString(), turnID);
        // Only one timer is pending once cancel_turn has been recorded: the fallback for this
        // turn.
        QCOMPARE(f.timers.pendingCount(), 1); // the fallback starts once the request went out
        f.timers.advance(fallbackMs - 1);
        QCOMPARE(session->turnStatus(), ChatTurnStatus::cancelling);
        f.timers.advance(1);
        // When the fallback fires it ends the turn and clears the turn id, though the engine never
        // answered.
        QCOMPARE(session->turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(session->currentTurnID(), std::nullopt);
    }

    void cancel_fallbackLeavesALaterTurnAlone()
    {
        ControllerFixture f;
        f.controller.setTimers(&f.timers);
        f.controller.setCancelFallbackMs(300);
        f.useScript(
            reflectingScript(
                {{"cancel_turn", QJsonArray{action("send", QJsonObject{{"type", "assistant_cancelled"},
                                                                       {"workspaceId", "${workspaceId}"},
                                                                       {"sessionId", "${sessionId}"},
                                                                       {"turnId", "${turnId}"}})}}}),
            true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("first"), QStringLiteral("m"));
        f.controller.cancelTurn(*session);
        // Here the engine itself ends the cancelled turn, before the fallback is due.
        KAVRI_TRY_COMPARE(session->turnStatus(), ChatTurnStatus::ready); // the engine ended it
        f.controller.sendUserMessage(*session, QStringLiteral("second"), QStringLiteral("m"));
        // The first turn's fallback is still pending while a second turn is under way.
        QCOMPARE(f.timers.pendingCount(), 1); // the first turn's fallback, still waiting
        f.timers.advance(300);
        QCOMPARE(f.timers.pendingCount(), 0);
        // The fallback fires, yet the second turn stays submitted, because it only ends the turn
        // it was started for.
        QCOMPARE(session->turnStatus(), ChatTurnStatus::submitted);
    }

    void cancel_thatCannotBeSent_endsTheTurnAtOnce()
    {
        ControllerFixture f;
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        // The controller was never started, so the cancel below has no socket to go out on.
        session->beginTurn(QStringLiteral("x"), QStringLiteral("T1"));
        f.controller.cancelTurn(*session);
        // A cancel that cannot be sent ends the turn at once, without waiting for a fallback.
        QCOMPARE(session->turnStatus(), ChatTurnStatus::ready);
    }

    void notification_followsDurationActivityAndWorkspace_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("removeWorkspace");
        QTest::addColumn<QString>("body");
        QTest::newRow("25 s in the background")
            << qint64(25000) << false << false << "work: chat turn finished (25s).";
        // Seconds are cut, not rounded: 20999 ms is shown as 20s. 19900 ms gets no notification,
        // so the threshold lies between those two durations.
        QTest::newRow("whole seconds, cut")
            << qint64(20999) << false << false << "work: chat turn finished (20s).";
        QTest::newRow("19.9 s") << qint64(19900) << false << false << QString();
        QTest::newRow("application active") << qint64(25000) << true << false << QString();
        // Once the workspace is gone, the body loses the workspace name and starts with a capital.
        QTest::newRow("workspace gone") << qint64(25000) << false << true << "Chat turn finished (25s).";
    }

    void notification_followsDurationActivityAndWorkspace()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(bool, active);
        QFETCH(bool, removeWorkspace);
        QFETCH(QString, body);
        ControllerFixture f;
        // A manual clock starting at 1000 ms, so elapsed time comes only from advance.
        ManualClock clock(1000);
        RecordingNotifier notifier;
        f.controller.setClock(clock);
        f.controller.setTurnNotifier(&notifier);
        f.controller.setApplicationActiveCheck([active] { return active; });
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        const Workspace work = f.addWorkspace("work");
        ChatSession* session = f.sessions.newSession(work);
        f.controller.sendUserMessage(*session, QStringLiteral("slow"), QStringLiteral("m"));
        // The message is built before the workspace is removed, so it still carries the workspace
        // and turn ids.
        const QJsonObject done = turnEvent("assistant_done", *session, {{"fullText", ""}});
        clock.advance(elapsedMs);
        if (removeWorkspace)
            f.workspaces.removeWorkspace(work);
        engineSends(f.controller, done);
        KAVRI_TRY_COMPARE(session->turnStatus(), ChatTurnStatus::ready);
        if (body.isEmpty()) {
            QVERIFY(notifier.posted.isEmpty());
        } else {
            QCOMPARE(notifier.posted.size(), 1);
            QCOMPARE(notifier.posted.first().title, QStringLiteral("Kavri"));
            QCOMPARE(notifier.posted.first().body, body);
            // Each notification carries an identifier of 36 characters.
            QCOMPARE(notifier.posted.first().identifier.size(), 36);
        }
        QVERIFY(f.controller.turnStartByKey().isEmpty());
    }

    void notification_neverForACancelledTurn()
    {
        ControllerFixture f;
        ManualClock clock;
        RecordingNotifier notifier;
        f.controller.setClock(clock);
        f.controller.setTurnNotifier(&notifier);
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("slow"), QStringLiteral("m"));
        // Built before the cancel, so the message carries the turn id that was current then.
        const QJsonObject lateDone = turnEvent("assistant_done", *session, {{"fullText", ""}});
        f.controller.cancelTurn(*session);
        // 60 s is well past the threshold for a notification, so only the cancel can explain none
        // being posted.
        clock.advance(60000);
        engineSends(f.controller, lateDone);
        KAVRI_TRY_COMPARE(session->turnStatus(), ChatTurnStatus::ready);
        QVERIFY(notifier.posted.isEmpty());
    }

    void skills_areAnsweredByRequestId()
    {
        ControllerFixture f;
        f.useScript(
            reflectingScript(
                {{"list_skills",
                  QJsonArray{action(
                      "send", QJsonObject{{"type", "skills_list"},
                                          {"requestId", "${requestId}"},
                                          {"skills", QJsonArray{QJsonObject{
                                                         {"name", "fix"}, {"description", "${cwd}"}}}}})}}}),
            true);
        QVERIFY(f.startAndConnect());
        std::optional<QList<SkillSummary>> answer;
        f.controller.listSkills(QStringLiteral("/some/folder"), &f.controller,
                                [&](const auto& skills) { answer = skills; });
        KAVRI_TRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, (QList<SkillSummary>{{"fix", "/some/folder"}}));
        QCOMPARE(f.controller.pendingSkillRequestCount(), 0);

        // An answer nobody waits for is dropped; a caller that is gone is not called.
        engineSends(f.controller,
                    {{"type", "skills_list"}, {"requestId", "NOT-PENDING"}, {"skills", QJsonArray{}}});
        auto* context = new QObject;
        bool called = false;
        f.controller.listSkills(QStringLiteral("/w"), context, [&](const auto&) { called = true; });
        // Deleting the context before the reply arrives must keep the callback from running.
        delete context;
        // Replies arrive in order, so after the round trip the reply for "/w" has been handled.
        roundTrip(f);
        QVERIFY(!called);
    }

    void skills_withoutAWebSocket_answerNothingAtOnce()
    {
        ControllerFixture f;
        bool called = false;
        std::optional<QList<SkillSummary>> answer{QList<SkillSummary>{}};
        f.controller.listSkills(QStringLiteral("/w"), &f.controller, [&](const auto& skills) {
            called = true;
            answer = skills;
        });
        // Without a socket the callback runs inside listSkills itself, with nullopt.
        QVERIFY(called);
        QCOMPARE(answer, std::nullopt);
    }

    void openPreview_data()
    {
        QTest::addColumn<QString>("path");     // relative to the test folder; "=" first: sent as it stands
        QTest::addColumn<QString>("selected"); // relative to the test folder; empty: nothing shown
        QTest::addColumn<QString>("error");
        const QString outside = QStringLiteral("Cannot open preview: path is outside the workspace.");
        const QString missing = QStringLiteral("Cannot open preview: file or folder does not exist.");
        QTest::newRow("file inside") << "work/notes.md"
                                     << "work/notes.md" << QString();
        // The workspace root itself may be opened.
        QTest::newRow("the root itself") << "work"
                                         << "work" << QString();
        // A link inside the workspace that points inside is allowed, and the selection keeps the
        // link's own path, not its target's.
        QTest::newRow("link inside to inside") << "work/inner-link"
                                               << "work/inner-link" << QString();
        QTest::newRow("dot-dot leaves the root") << "work/../secret.txt" << QString() << outside;
        // work2 starts with the same letters as work, so the check must compare whole path
        // components rather than a text prefix.
        QTest::newRow("sibling sharing the prefix") << "work2/file.txt" << QString() << outside;
        QTest::newRow("missing file") << "work/absent.md" << QString() << missing;
        // work/escape links to the test folder, so this path goes outside the workspace through
        // the link.
        QTest::newRow("link pointing out") << "work/escape/secret.txt" << QString() << outside;
        QTest::newRow("file link pointing out") << "work/secret-link" << QString() << outside;
        // Relative paths count from the workspace's root, wherever the app was started.
        QTest::newRow("relative file") << "=notes.md"
                                       << "work/notes.md" << QString();
        QTest::newRow("relative dot") << "=."
                                      << "work" << QString();
        QTest::newRow("relative dot-dot leaves the root") << "=../secret.txt" << QString() << outside;
        QTest::newRow("relative into the sibling") << "=../work2/file.txt" << QString() << outside;
        QTest::newRow("relative missing file") << "=absent.md" << QString() << missing;
        QTest::newRow("relative link pointing out") << "=escape/secret.txt" << QString() << outside;
    }

    void openPreview()
    {
        QFETCH(QString, path);
        QFETCH(QString, selected);
        QFETCH(QString, error);
        // The rows only read the folder and each runs its own turn, so they share one engine and
        // workspace; what a row could inherit from the one before (selection, focus) is reset here.
        if (!m_previewFixture) {
            // The fixture and its files are made on the first row only and kept for the later
            // rows.
            m_previewFixture = std::make_unique<ControllerFixture>();
            ControllerFixture& f = *m_previewFixture;
            f.useScript(reflectingScript(), true);
            QVERIFY(f.startAndConnect());
            m_previewWorkspace = f.addWorkspace("work");
            QDir(f.dir.path()).mkpath("work2");
            // Opening for writing creates each file empty.
            QFile(f.dir.filePath("work/notes.md")).open(QIODevice::WriteOnly);
            QFile(f.dir.filePath("work2/file.txt")).open(QIODevice::WriteOnly);
            QFile(f.dir.filePath("secret.txt")).open(QIODevice::WriteOnly);
            // QFile::link takes the target first and the link's name second.
            QFile::link(f.dir.path(), f.dir.filePath("work/escape"));
            QFile::link(f.dir.filePath("secret.txt"), f.dir.filePath("work/secret-link"));
            QFile::link(f.dir.filePath("work/notes.md"), f.dir.filePath("work/inner-link"));
        }
        ControllerFixture& f = *m_previewFixture;
        QVERIFY(f.controller.state().isConnected());
        const Workspace& work = m_previewWorkspace;
        // Clearing the selection and the pane, so that a row cannot pass on what an earlier row
        // left.
        f.navigation.setSelection(std::nullopt);
        f.navigation.setActivePane(ActivePane::chat);

        // A new session per row gives each row its own turn and an empty list of rows.
        ChatSession* session = f.sessions.newSession(work);
        f.controller.sendUserMessage(*session, QStringLiteral("show me"), QStringLiteral("m"));
        // The spy starts after the message is sent, so it counts only selections the open_preview
        // causes.
        QSignalSpy selections(&f.navigation, &AppNavigationStore::selectionChanged);
        // A leading '=' is dropped and the rest sent as it stands, as a relative path. Other rows
        // send an absolute path inside the test folder.
        const QString sent = path.startsWith(QLatin1Char('=')) ? path.mid(1) : f.dir.filePath(path);
        engineSends(f.controller, turnEvent("open_preview", *session, {{"path", sent}}));
        // The round trip ensures the open_preview has been handled before anything is checked.
        roundTrip(f);
        if (selected.isEmpty()) {
            QCOMPARE(selections.count(), 0);
            QCOMPARE(roles(*session), (QStringList{"user", "error"}));
            QCOMPARE(session->messages().last().content, error);
            QCOMPARE(session->turnStatus(), ChatTurnStatus::ready); // the error ends the turn
        } else {
            QCOMPARE(selections.count(), 1);
            QVERIFY(f.navigation.selection().has_value());
            QCOMPARE(f.navigation.selection()->workspaceID, work.id);
            QCOMPARE(f.navigation.selection()->url, QUrl::fromLocalFile(f.dir.filePath(selected)));
            // A successful preview selects the path once and switches the active pane to preview.
            // It adds no row to the chat.
            QCOMPARE(f.navigation.activePane(), ActivePane::preview);
            QCOMPARE(roles(*session), QStringList{"user"});
        }
    }

    void openPreview_ofAnotherTurn_doesNothing_andOfAGoneWorkspace_saysSo()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        const Workspace work = f.addWorkspace("work");
        ChatSession* session = f.sessions.newSession(work);
        f.controller.sendUserMessage(*session, QStringLiteral("show me"), QStringLiteral("m"));
        QJsonObject other = turnEvent("open_preview", *session, {{"path", work.url.toLocalFile()}});
        // The message names a turn that is not the session's current one.
        other.insert("turnId", "OTHER-TURN");
        engineSends(f.controller, other);
        roundTrip(f);
        QCOMPARE(f.navigation.selection(), std::nullopt);
        // A preview for another turn is ignored silently: there is no selection and no error row.
        QCOMPARE(roles(*session), QStringList{"user"});

        QJsonObject gone = turnEvent("open_preview", *session, {{"path", work.url.toLocalFile()}});
        // An unknown workspace id gets an error row instead of being ignored.
        gone.insert("workspaceId", f.dir.filePath("nowhere"));
        engineSends(f.controller, gone);
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "error"}));
        QCOMPARE(session->messages().last().content,
                 QStringLiteral("Cannot open preview: workspace is no longer available."));
    }

    void toolResult_touchingFiles_refreshesTheTreeEvenForAClosedSession()
    {
        ControllerFixture f;
        // A short refresh delay keeps the wait for the tree signal brief.
        f.workspaces.setRefreshDelayMs(10);
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        const Workspace work = f.addWorkspace("work");
        QSignalSpy trees(&f.workspaces, &WorkspaceStore::treeChanged);
        engineSends(f.controller, {{"type", "tool_result"},
                                   {"workspaceId", work.id},
                                   {"sessionId", "CLOSED"},
                                   {"toolCallId", "C"},
                                   {"tool", "write"},
                                   {"output", "ok"},
                                   {"affectsFilesystem", true}});
        KAVRI_TRY_COMPARE(trees.count(), 1);
        engineSends(f.controller, {{"type", "tool_result"},
                                   {"workspaceId", work.id},
                                   {"sessionId", "CLOSED"},
                                   {"toolCallId", "C"},
                                   {"tool", "read"},
                                   {"output", "ok"}});
        roundTrip(f);
        // A result without affectsFilesystem causes no second refresh.
        QCOMPARE(trees.count(), 1);
    }

    void error_endsTheSessionsTurnOrIsOnlyLogged()
    {
        ControllerFixture f;
        f.useScript(reflectingScript(), true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("x"), QStringLiteral("m"));
        engineSends(f.controller, turnEvent("error", *session, {{"message", "model overloaded"}}));
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "error"}));
        QCOMPARE(session->messages().last().content, QStringLiteral("model overloaded"));
        // An error for a session becomes its error row and ends its turn.
        QCOMPARE(session->turnStatus(), ChatTurnStatus::ready);
        QVERIFY(f.controller.turnStartByKey().isEmpty());

        // An error without a session is only logged. The "%1 %s" must appear exactly as sent,
        // which shows the message is never used as a format string.
        engineSends(f.controller, {{"type", "error"}, {"message", "engine-wide %1 %s problem"}});
        KAVRI_TRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar] error: ")),
                          QStringList{QStringLiteral("[sidecar] error: engine-wide %1 %s problem")});
    }

    void inbound_binaryFramesAndBadMessages()
    {
        ControllerFixture f;
        // A 4096-byte limit on incoming messages. One of the scripted messages is larger than
        // this.
        f.controller.setMaxIncomingMessageBytes(4096);
        f.useScript(
            reflectingScript(
                {{"approve_tool_call",
                  QJsonArray{action("sendBinary", "{\"type\":\"assistant_delta\",\"workspaceId\":"
                                                  "\"${workspaceId}\",\"sessionId\":\"${sessionId}\","
                                                  "\"text\":\"bin\"}"),
                             action("sendBinaryHex", "c3 28 7b 7d"),
                             action("sendRaw", "{\"type\":\"assistant_delta\",\"workspaceId\":\"w\","
                                               "\"sessionId\":\"${sessionId}\",\"text\":\"${x*5000}\"}"),
                             action("sendRaw", "{\"type\":\"Pong\"}"), action("sendRaw", "not json"),
                             action("sendRaw", "{\"type\":\"assistant_delta\",\"workspaceId\":\"w\","
                                               "\"sessionId\":\"${sessionId}\",\"text\":\"!\"}")}}}),
            true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.sendUserMessage(*session, QStringLiteral("x"), QStringLiteral("m"));
        f.controller.send(SidecarOutbound::approveToolCall(session->sessionID(), QStringLiteral("C")));
        // The binary delta "bin" and the last text delta "!" both land in one assistant row.
        // Everything else is rejected without ending the connection.
        KAVRI_TRY_COMPARE(roles(*session), (QStringList{"user", "assistant"}));
        KAVRI_TRY_COMPARE(session->messages().last().content, QStringLiteral("bin!"));
        const QStringList decodeErrors =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: "));
        // Exactly three decode errors, in order: the oversized delta, the unknown type and the
        // text that is not JSON. Type names are case-sensitive, which is why "Pong" is unknown.
        QCOMPARE(decodeErrors.size(), 3);
        QVERIFY(decodeErrors.at(0).contains(QLatin1String("exceeds the limit")));
        QVERIFY(decodeErrors.at(1).contains(QLatin1String("unknown sidecar message type: Pong")));
        QVERIFY(decodeErrors.at(1).endsWith(QLatin1String(" raw={\"type\":\"Pong\"}")));
        QVERIFY(decodeErrors.at(2).endsWith(QLatin1String(" raw=not json")));
        QVERIFY(f.controller.state().isConnected());
    }

    // Engine text reaches the log on one line, at most 200 characters of it, whatever it holds.
    void inbound_engineTextInTheLogCannotForgeOrFloodLines()
    {
        ControllerFixture f;
        f.useScript(
            reflectingScript(
                {{"approve_tool_call",
                  QJsonArray{
                      action("sendRaw", "not json\n[sidecar] error: forged ${x*20000}"),
                      action("sendRaw", "{\"type\":\"error\",\"message\":\"two\\nlines\\u001b[31m\"}")}}}),
            true);
        QVERIFY(f.startAndConnect());
        ChatSession* session = f.sessions.newSession(f.addWorkspace("work"));
        f.controller.send(SidecarOutbound::approveToolCall(session->sessionID(), QStringLiteral("C")));
        // Only one error line is logged. The forged "[sidecar] error:" text inside the non-JSON
        // message did not become a line of its own.
        KAVRI_TRY_COMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar] error: ")).size(),
                          1);
        KAVRI_TRY_COMPARE(
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: ")).size(), 1);
        const QString decodeError =
            TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar ws] decode error: ")).at(0);
        // The newline is written into the log as the two characters backslash and n, so the forged
        // text stays inside the decode error line.
        QVERIFY2(decodeError.contains(QLatin1String(" raw=not json\\n[sidecar] error: forged xxx")),
                 qPrintable(decodeError.left(300)));
        // A long raw text is cut, and the line ends with a note of its size in characters. This
        // keeps the line under 600 characters even though the raw text is far longer.
        QVERIFY(decodeError.endsWith(QStringLiteral(" characters)")));
        QVERIFY(decodeError.size() < 600);
        // Control characters in an engine message are escaped, a newline as \n and the escape
        // character as \x1b.
        QCOMPARE(TestSupport::capturedLogStartingWith(QStringLiteral("[sidecar] error: ")).at(0),
                 QStringLiteral("[sidecar] error: two\\nlines\\x1b[31m"));
        // No captured line may hold a raw newline or escape character.
        for (const QString& line : TestSupport::capturedLog())
            QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QChar(0x1b)));
    }

private:
    // The engine and workspace the rows of openPreview share.
    std::unique_ptr<ControllerFixture> m_previewFixture;
    Workspace m_previewWorkspace;
};

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSidecarDispatch)
#include "tst_sidecardispatch.moc"
