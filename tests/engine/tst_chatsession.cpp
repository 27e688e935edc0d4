/*
 * Qt Test cases for ChatSession, which turns streamed engine events into a message list for one
 * workspace. A turn runs beginTurn, then an optional beginStreaming, then assistant deltas and
 * tool events, and ends with finishTurn, appendError or interruptTurn. Meanwhile turnStatus moves
 * through submitted, streaming and cancelling and back to ready. Each event may carry a turn id: a
 * non-matching id is ignored, while an absent id acts on whatever is running. Tool events are
 * joined by call id through toolMessageIDsByCallID, so a call, its progress and its result update
 * one message. The tests also check the title taken from the first user message and which signals
 * each change emits.
 */
#include "engine/ChatSession.h"

#include <QSignalSpy>
#include <QTest>

using Role = ChatMessage::Role;
using State = ToolInvocation::State;

namespace {

// Every session here uses this folder workspace, whose id is the folder path, as the first test
// checks.
Workspace workspace()
{
    return Workspace::forFolder(QUrl::fromLocalFile(QStringLiteral("/home/me/site")));
}

// Wraps a literal as the optional turn id that the session's event methods take, which keeps the
// calls short.
std::optional<QString> turn(const char* id)
{
    return QString::fromUtf8(id);
}

// The session's messages as "role:content" lines, tool messages with their state.
QStringList outline(const ChatSession& session)
{
    QStringList lines;
    for (const ChatMessage& m : session.messages()) {
        QString role;
        switch (m.role) {
        case Role::user:
            role = QStringLiteral("user");
            break;
        case Role::assistant:
            role = QStringLiteral("assistant");
            break;
        case Role::error:
            role = QStringLiteral("error");
            break;
        case Role::toolCall:
            // Tool messages show the raw value of their state, so tests can assert state changes
            // in the same outline. This dereferences toolInvocation, so it relies on every
            // toolCall message carrying one.
            role = QStringLiteral("tool[") + ToolInvocation::stateRawValue(m.toolInvocation->state) + u']';
            break;
        // Roles the tests never produce land here, so an unexpected role still appears as its own
        // line instead of being dropped.
        default:
            role = QStringLiteral("other");
        }
        lines << role + u':' + m.content;
    }
    return lines;
}

} // namespace

class TestChatSession : public QObject
{
    Q_OBJECT

private slots:
    // A new session has no messages, no running turn and no open assistant message. Its call index
    // is empty, it holds the model passed in, and its title is the placeholder.
    void newSession_startsEmptyAndReady()
    {
        const ChatModel opus = ChatModel::all().at(2);
        ChatSession session(workspace(), QStringLiteral("S1"), opus);
        QCOMPARE(session.workspace().id, QStringLiteral("/home/me/site"));
        QCOMPARE(session.sessionID(), QStringLiteral("S1"));
        QVERIFY(session.messages().isEmpty());
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(session.currentTurnID(), std::nullopt);
        QCOMPARE(session.currentAssistantID(), std::nullopt);
        QVERIFY(session.toolMessageIDsByCallID().isEmpty());
        QCOMPARE(session.selectedModel(), opus);
        QCOMPARE(session.title(), QStringLiteral("Untitled"));
    }

    // The title comes from the first user message only. It is trimmed and kept whole up to 24
    // characters; a longer text is cut to 23 characters plus an ellipsis, with spaces and tabs
    // before the cut removed. Example: 25 letters a to y give a to w plus the ellipsis, and with a
    // space as the 23rd character only 22 letters remain.
    void title_data()
    {
        QTest::addColumn<QStringList>("userMessages");
        QTest::addColumn<QString>("expected");
        const QString ellipsis(QChar(0x2026));
        QTest::newRow("none") << QStringList{} << "Untitled";
        // The first user message fixes the title for good, so whitespace-only text there gives
        // Untitled even though "hello" follows.
        QTest::newRow("blank first, text later") << QStringList{"   ", "hello"} << "Untitled";
        QTest::newRow("trimmed") << QStringList{"\n  fix the build \t\n"} << "fix the build";
        QTest::newRow("24 characters")
            << QStringList{"abcdefghijklmnopqrstuvwx"} << "abcdefghijklmnopqrstuvwx";
        QTest::newRow("25 characters")
            << QStringList{"abcdefghijklmnopqrstuvwxy"} << "abcdefghijklmnopqrstuvw" + ellipsis;
        QTest::newRow("23rd is a space")
            << QStringList{"abcdefghijklmnopqrstuv wxyz"} << "abcdefghijklmnopqrstuv" + ellipsis;
        QTest::newRow("spaces and tabs before the cut")
            << QStringList{"abcdefghijklmnopqrst \t  wxyz"} << "abcdefghijklmnopqrst" + ellipsis;
        // Only spaces and tabs are trimmed before the ellipsis. Here 21 letters and two newlines
        // make exactly 23 characters, and both newlines stay.
        QTest::newRow("line break before the cut stays")
            << QStringList{"abcdefghijklmnopqrstu\n\nxyz"} << "abcdefghijklmnopqrstu\n\n" + ellipsis;
        // Emoji with modifiers and letters with combining marks count as one character each.
        const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Counting is by user-perceived character, not by UTF-16 unit, so a length in code units
        // would cut these sequences in the middle.
        const QString thumbs = QString::fromUtf8("\U0001F44D\U0001F3FD");
        const QString eAcute = QStringLiteral("e\u0301");
        // Twelve family sequences and twelve thumbs make exactly 24 characters, so nothing is cut,
        // although the string is far longer in UTF-16 units.
        QTest::newRow("24 emoji") << QStringList{family.repeated(12) + thumbs.repeated(12)}
                                  << family.repeated(12) + thumbs.repeated(12);
        QTest::newRow("25 emoji") << QStringList{family.repeated(25)} << family.repeated(23) + ellipsis;
        QTest::newRow("24 combining") << QStringList{eAcute.repeated(24)} << eAcute.repeated(24);
        QTest::newRow("25 combining") << QStringList{eAcute.repeated(25)} << eAcute.repeated(23) + ellipsis;
    }
    // An id-less delta before any turn adds an assistant message, which shows that the title
    // ignores assistant text. Each user message runs as a whole turn, so every beginTurn starts
    // from ready.
    void title()
    {
        QFETCH(QStringList, userMessages);
        QFETCH(QString, expected);
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.appendAssistantDelta(QStringLiteral("assistant text is never a title"));
        for (const QString& text : userMessages) {
            session.beginTurn(text, QStringLiteral("T"));
            session.finishTurn();
        }
        QCOMPARE(session.title(), expected);
    }

    // beginTurn returns the turn id and moves to submitted, and beginStreaming moves to streaming.
    // The three deltas join into one assistant message. finishTurn clears the turn and the open
    // assistant id, and turnStatusChanged fires once per status change.
    void turn_startDeltasDone_joinOneReply()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        QSignalSpy status(&session, &ChatSession::turnStatusChanged);
        QCOMPARE(session.beginTurn(QStringLiteral("hi"), QStringLiteral("T1")), QStringLiteral("T1"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::submitted);
        QCOMPARE(session.currentTurnID(), turn("T1"));
        session.beginStreaming(turn("T1"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::streaming);
        session.appendAssistantDelta(QStringLiteral("a"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("b"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("c"), turn("T1"));
        session.finishTurn(turn("T1"));
        QCOMPARE(outline(session), (QStringList{"user:hi", "assistant:abc"}));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(session.currentTurnID(), std::nullopt);
        QCOMPARE(session.currentAssistantID(), std::nullopt);
        QCOMPARE(status.count(), 3); // submitted, streaming, ready
    }

    // A delta that arrives while the turn is still submitted opens the assistant message and moves
    // status to streaming, so beginStreaming is optional.
    void turn_deltaWithoutStartMovesSubmittedToStreaming()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("hi"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("x"), turn("T1"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::streaming);
        QCOMPARE(session.currentAssistantID(), std::optional<QUuid>(session.messages().last().id));
    }

    // A tool call closes the open assistant message. The next delta opens a new one after the tool
    // message, so text and tool output stay in arrival order.
    void turn_textToolText_keepsOrder()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("go"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("before"), turn("T1"));
        session.applyToolCall(QStringLiteral("c1"), QStringLiteral("bash"), QStringLiteral("{}"),
                              std::nullopt, std::nullopt, turn("T1"));
        session.appendAssistantDelta(QStringLiteral("after"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("!"), turn("T1"));
        QCOMPARE(outline(session),
                 (QStringList{"user:go", "assistant:before", "tool[running]:{}", "assistant:after!"}));
    }

    // A second beginStreaming in the same turn also closes the current assistant message, so "two"
    // starts a message of its own instead of joining "one".
    void turn_secondStartOpensNewAssistantMessage()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("go"), QStringLiteral("T1"));
        session.beginStreaming(turn("T1"));
        session.appendAssistantDelta(QStringLiteral("one"), turn("T1"));
        session.beginStreaming(turn("T1"));
        session.appendAssistantDelta(QStringLiteral("two"), turn("T1"));
        QCOMPARE(outline(session), (QStringList{"user:go", "assistant:one", "assistant:two"}));
    }

    // Events of other turns change nothing; events without a turn id act on whatever runs.
    void turnGuard_data()
    {
        // Every row fires one event after turn T1 is already streaming "a". The base outline is
        // what remains when that event is ignored.
        QTest::addColumn<QString>("event");
        QTest::addColumn<std::optional<QString>>("turnID");
        QTest::addColumn<QStringList>("expectedOutline");
        QTest::addColumn<ChatTurnStatus>("expectedStatus");

        const QStringList base{"user:q", "assistant:a"};
        const std::optional<QString> stale = QStringLiteral("T0");
        const std::optional<QString> none;
        // The stale id T0 leaves both the list and the status untouched, for every kind of event.
        QTest::newRow("stale delta") << "delta" << stale << base << ChatTurnStatus::streaming;
        QTest::newRow("stale start") << "start" << stale << base << ChatTurnStatus::streaming;
        QTest::newRow("stale done") << "done" << stale << base << ChatTurnStatus::streaming;
        QTest::newRow("stale error") << "error" << stale << base << ChatTurnStatus::streaming;
        QTest::newRow("stale tool") << "tool" << stale << base << ChatTurnStatus::streaming;
        // Without an id, each event acts on T1. The delta joins the open message, done and error
        // both end the turn, and a tool call is added in running state.
        QTest::newRow("absent delta appends")
            << "delta" << none << QStringList{"user:q", "assistant:a+"} << ChatTurnStatus::streaming;
        QTest::newRow("absent done ends") << "done" << none << base << ChatTurnStatus::ready;
        QTest::newRow("absent error ends")
            << "error" << none << QStringList{"user:q", "assistant:a", "error:boom"} << ChatTurnStatus::ready;
        QTest::newRow("absent tool applies")
            << "tool" << none << QStringList{"user:q", "assistant:a", "tool[running]:in"}
            << ChatTurnStatus::streaming;
        // Turn ids are case-sensitive, so "t1" does not match T1 and the delta is ignored.
        QTest::newRow("case differs")
            << "delta" << std::optional<QString>(QStringLiteral("t1")) << base << ChatTurnStatus::streaming;
    }
    void turnGuard()
    {
        QFETCH(QString, event);
        QFETCH(std::optional<QString>, turnID);
        QFETCH(QStringList, expectedOutline);
        QFETCH(ChatTurnStatus, expectedStatus);

        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("a"), turn("T1"));
        if (event == u"delta")
            session.appendAssistantDelta(QStringLiteral("+"), turnID);
        else if (event == u"start")
            session.beginStreaming(turnID);
        else if (event == u"done")
            session.finishTurn(turnID);
        else if (event == u"error")
            session.appendError(QStringLiteral("boom"), turnID);
        else if (event == u"tool")
            session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("in"),
                                  std::nullopt, std::nullopt, turnID);
        QCOMPARE(outline(session), expectedOutline);
        QCOMPARE(session.turnStatus(), expectedStatus);
    }

    // Turn ids are compared in canonical form: a precomposed e-acute and an e followed by a
    // combining accent count as the same turn, so the delta lands.
    void turnIDs_compareAsCanonicalText()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("caf\u00e9"));
        session.appendAssistantDelta(QStringLiteral("a"), QStringLiteral("cafe\u0301"));
        QCOMPARE(outline(session), (QStringList{"user:q", "assistant:a"}));
    }

    // With no turn running, id-less events still act: a delta appends, beginStreaming moves ready
    // to streaming, and finishTurn moves it back. Events that carry any id are dropped, and an
    // id-less error is appended while status stays ready.
    void eventsWithoutTurn_actInReadySession()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.appendAssistantDelta(QStringLiteral("late"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(outline(session), QStringList{"assistant:late"});
        session.beginStreaming();
        QCOMPARE(session.turnStatus(), ChatTurnStatus::streaming);
        session.finishTurn();
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);

        // With a turn id while no turn runs, nothing happens.
        session.finishTurn(turn("T9"));
        session.appendError(QStringLiteral("lost"), turn("T9"));
        session.beginStreaming(turn("T9"));
        QCOMPARE(outline(session), QStringList{"assistant:late"});
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);

        session.appendError(QStringLiteral("shown"));
        QCOMPARE(outline(session), (QStringList{"assistant:late", "error:shown"}));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
    }

    // Cancelling while submitted returns the turn id and enters cancelling, but the turn stays
    // current. Later text is dropped whether or not it carries the id, while tool results still
    // apply. beginCancel returns nullopt when already cancelling and when nothing is running.
    void cancel_whileSubmitted_dropsTextKeepsToolEvents()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.applyToolCall(QStringLiteral("c1"), QStringLiteral("bash"), QStringLiteral("{}"),
                              QStringLiteral("awaiting_approval"), std::nullopt, turn("T1"));
        QCOMPARE(session.beginCancel(), turn("T1"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::cancelling);
        QCOMPARE(session.currentTurnID(), turn("T1"));

        session.beginStreaming(turn("T1"));
        session.appendAssistantDelta(QStringLiteral("late"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("late"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::cancelling);
        session.applyToolResult(QStringLiteral("c1"), QStringLiteral("bash"), QStringLiteral("stopped"),
                                QStringLiteral("cancelled"), std::nullopt, turn("T1"));
        QCOMPARE(outline(session), (QStringList{"user:q", "tool[cancelled]:stopped"}));

        QCOMPARE(session.beginCancel(), std::nullopt); // already cancelling
        session.finishTurn(turn("T1"));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(session.beginCancel(), std::nullopt); // nothing runs
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
    }

    // Cancelling mid-stream closes the open assistant message, so currentAssistantID is cleared.
    // An error carrying the turn id then ends the turn and is added after the partial reply.
    void cancel_whileStreaming_nextTextAfterEndOpensNewMessage()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("part"), turn("T1"));
        QCOMPARE(session.beginCancel(), turn("T1"));
        QCOMPARE(session.currentAssistantID(), std::nullopt);
        session.appendError(QStringLiteral("cancelled"), turn("T1"));
        QCOMPARE(outline(session), (QStringList{"user:q", "assistant:part", "error:cancelled"}));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
    }

    // What each way of ending a turn leaves of its tool calls: a stop ends a waiting approval at once
    // and whatever still ran once the turn is over; an interruption ends them all; a normal end leaves
    // the engine's word standing. A call of an earlier turn is never touched.
    void turnEnd_toolCallsOfTheTurn_data()
    {
        // atCancel is the turn's tool list just after beginCancel and is checked only for the stop
        // rows. after is the list once the turn has ended.
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("atCancel");
        QTest::addColumn<QStringList>("after");
        // The turn's three calls: c1 is awaiting approval, c2 is running from progress alone, and
        // c3 is completed from a result with no state word.
        const QStringList started{"tool[awaitingApproval]:{}", "tool[running]:out", "tool[completed]:done"};
        QTest::newRow("stop, then the engine confirms")
            << "stop+done" << QStringList{"tool[cancelled]:{}", "tool[running]:out", "tool[completed]:done"}
            << QStringList{"tool[cancelled]:{}", "tool[cancelled]:out", "tool[completed]:done"};
        QTest::newRow("stop, then an error ends it")
            << "stop+error" << QStringList{"tool[cancelled]:{}", "tool[running]:out", "tool[completed]:done"}
            << QStringList{"tool[cancelled]:{}", "tool[cancelled]:out", "tool[completed]:done", "error:gone"};
        // An interruption needs no earlier stop, so atCancel is the untouched started list and is
        // never compared.
        QTest::newRow("interrupted") << "interrupt" << started
                                     << QStringList{"tool[cancelled]:{}", "tool[cancelled]:out",
                                                    "tool[completed]:done",
                                                    "error:" + ChatSession::interruptedMessage()};
        QTest::newRow("done without a stop") << "done" << started << started;
    }

    // Turn T0 leaves a call awaiting approval and then finishes normally. The last checks show
    // that no way of ending T1 changes that older call.
    void turnEnd_toolCallsOfTheTurn()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, atCancel);
        QFETCH(QStringList, after);
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("old"), QStringLiteral("T0"));
        session.applyToolCall(QStringLiteral("c0"), QStringLiteral("bash"), QStringLiteral("{}"),
                              QStringLiteral("awaiting_approval"), std::nullopt, turn("T0"));
        session.finishTurn(turn("T0"));

        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.applyToolCall(QStringLiteral("c1"), QStringLiteral("bash"), QStringLiteral("{}"),
                              QStringLiteral("awaiting_approval"), std::nullopt, turn("T1"));
        session.applyToolProgress(QStringLiteral("c2"), QStringLiteral("read"), QStringLiteral("out"),
                                  std::nullopt, turn("T1"));
        session.applyToolResult(QStringLiteral("c3"), QStringLiteral("grep"), QStringLiteral("done"),
                                std::nullopt, std::nullopt, turn("T1"));
        const QStringList before{"user:old", "tool[awaitingApproval]:{}", "user:q"};
        // ofTurn skips T0's two lines and T1's user message, leaving only what T1 added.
        const auto ofTurn = [&] { return outline(session).mid(before.size()); };

        if (end.startsWith("stop")) {
            QVERIFY(session.beginCancel());
            QCOMPARE(ofTurn(), atCancel);
        }
        // The plain done row and the stop+done row both end through finishTurn. Only the earlier
        // beginCancel separates them.
        if (end == "stop+done" || end == "done")
            session.finishTurn(turn("T1"));
        else if (end == "stop+error")
            session.appendError(QStringLiteral("gone"), turn("T1"));
        else
            session.interruptTurn();

        QCOMPARE(ofTurn(), after);
        QCOMPARE(outline(session).mid(0, before.size()), before);
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(session.currentTurnID(), std::nullopt);
    }

    // interruptTurn does nothing when no turn is running. During a turn it keeps the partial
    // reply, appends the interrupted message and changes status once, straight to ready. Later
    // deltas of that turn and a second interrupt add nothing.
    void interrupt_keepsThePartialReplyAndEndsOnlyARunningTurn()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.interruptTurn();
        QVERIFY(session.messages().isEmpty());

        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("half a rep"), turn("T1"));
        QSignalSpy status(&session, &ChatSession::turnStatusChanged);
        session.interruptTurn();
        QCOMPARE(outline(session), (QStringList{"user:q", "assistant:half a rep",
                                                "error:" + ChatSession::interruptedMessage()}));
        QCOMPARE(session.turnStatus(), ChatTurnStatus::ready);
        QCOMPARE(status.count(), 1);
        // Late text of the interrupted turn opens nothing.
        session.appendAssistantDelta(QStringLiteral("ly"), turn("T1"));
        QCOMPARE(session.messages().size(), 3);
        session.interruptTurn();
        QCOMPARE(session.messages().size(), 3);
    }

    // One call id ties call, progress and result into one message. messageChanged fires for each
    // progress event and for the result, and the call's own content is recorded by hand because
    // the call adds a new message instead of changing one. Progress appends to the output ("a"
    // then "ab") and keeps the name. The result replaces content, name and output, while input and
    // riskReason stay.
    void toolEvents_callProgressResult()
    {
        QFETCH(std::optional<QString>, errorText);
        QFETCH(QString, finalState);
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        QStringList contents;
        connect(&session, &ChatSession::messageChanged, this,
                [&](int index) { contents << session.messages().at(index).content; });

        session.applyToolCall(QStringLiteral("c1"), QStringLiteral("bash"), QStringLiteral("{}"),
                              QStringLiteral("awaiting_approval"), QStringLiteral("runs a command"),
                              turn("T1"));
        contents << session.messages().last().content;
        session.applyToolProgress(QStringLiteral("c1"), QStringLiteral("ignored"), QStringLiteral("a"),
                                  std::nullopt, turn("T1"));
        session.applyToolProgress(QStringLiteral("c1"), QStringLiteral("ignored"), QStringLiteral("b"),
                                  std::nullopt, turn("T1"));
        session.applyToolResult(QStringLiteral("c1"), QStringLiteral("bash2"), QStringLiteral("done"),
                                std::nullopt, errorText, turn("T1"));

        QCOMPARE(contents, (QStringList{"{}", "a", "ab", "done"}));
        QCOMPARE(session.messages().size(), 2);
        const ChatMessage& message = session.messages().last();
        QCOMPARE(message.role, Role::toolCall);
        QCOMPARE(message.content, QStringLiteral("done"));
        const ToolInvocation& invocation = *message.toolInvocation;
        QCOMPARE(invocation.id, QStringLiteral("c1"));
        QCOMPARE(invocation.name, QStringLiteral("bash2")); // progress keeps, result replaces the name
        QCOMPARE(invocation.input, QStringLiteral("{}"));
        QCOMPARE(invocation.output, QStringLiteral("done"));
        QCOMPARE(ToolInvocation::stateRawValue(invocation.state), finalState);
        QCOMPARE(invocation.errorText, errorText);
        QCOMPARE(invocation.riskReason, std::optional<QString>(QStringLiteral("runs a command")));
        QCOMPARE(session.toolMessageIDsByCallID().value(QStringLiteral("c1")), message.id);
    }
    // A result with no state word becomes completed, or error when error text is given.
    void toolEvents_callProgressResult_data()
    {
        QTest::addColumn<std::optional<QString>>("errorText");
        QTest::addColumn<QString>("finalState");
        QTest::newRow("no error text") << std::optional<QString>() << "completed";
        QTest::newRow("error text") << std::optional<QString>(QStringLiteral("exit 1")) << "error";
    }

    // These events carry no turn id and no turn is running, so they apply at once, all to call c.
    // An absent word on a call gives running, an explicit word overrides it, and progress sets
    // running again. The word output_error gives error without setting errorText.
    void toolEvents_stateWordsDecideState()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("{}"));
        QCOMPARE(session.messages().last().toolInvocation->state, State::running);
        session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("{}"),
                              QStringLiteral("pending"));
        QCOMPARE(session.messages().last().toolInvocation->state, State::pending);
        session.applyToolProgress(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("x"));
        QCOMPARE(session.messages().last().toolInvocation->state, State::running);
        session.applyToolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("y"),
                                QStringLiteral("output_error"));
        QCOMPARE(session.messages().last().toolInvocation->state, State::error);
        QCOMPARE(session.messages().last().toolInvocation->errorText, std::nullopt);
        QCOMPARE(session.messages().size(), 1);
    }

    // Progress for an unknown call id creates the message with empty input and uses its text as
    // both content and output; later progress appends to both. The index signal fires only when a
    // new call id is added.
    void toolProgress_forUnseenCall_createsMessage()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        QSignalSpy index(&session, &ChatSession::toolMessageIDsByCallIDChanged);
        session.applyToolProgress(QStringLiteral("new"), QStringLiteral("grep"), QStringLiteral("line 1\n"));
        QCOMPARE(session.messages().size(), 1);
        const ChatMessage& message = session.messages().first();
        QCOMPARE(message.content, QStringLiteral("line 1\n"));
        QCOMPARE(message.toolInvocation->input, QString());
        QCOMPARE(message.toolInvocation->output, QStringLiteral("line 1\n"));
        QCOMPARE(message.toolInvocation->name, QStringLiteral("grep"));
        QCOMPARE(message.toolInvocation->state, State::running);
        QCOMPARE(index.count(), 1);

        session.applyToolProgress(QStringLiteral("new"), QStringLiteral("grep"), QStringLiteral("line 2\n"));
        QCOMPARE(session.messages().first().content, QStringLiteral("line 1\nline 2\n"));
        QCOMPARE(session.messages().first().toolInvocation->output, QStringLiteral("line 1\nline 2\n"));
        QCOMPARE(index.count(), 1);
    }

    // A result leaves riskReason alone. A later call for the same id sets it anew, so an absent
    // reason clears it. That call also replaces input and content but keeps the earlier output.
    void toolCall_riskReasonFollowsCallsOnly()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("{}"),
                              QStringLiteral("awaiting_approval"), QStringLiteral("deletes files"));
        session.applyToolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("ok"));
        QCOMPARE(session.messages().last().toolInvocation->riskReason,
                 std::optional<QString>(QStringLiteral("deletes files")));
        session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("{\"a\":1}"),
                              QStringLiteral("running"));
        const ChatMessage& message = session.messages().last();
        QCOMPARE(message.toolInvocation->riskReason, std::nullopt);
        QCOMPARE(message.content, QStringLiteral("{\"a\":1}"));
        QCOMPARE(message.toolInvocation->output, QStringLiteral("ok")); // a call keeps the output
        QCOMPARE(session.messages().size(), 1);
    }

    // Each result replaces errorText, so omitting it clears the earlier "failed", and the state
    // goes back to completed.
    void toolResult_absentErrorTextClearsEarlierOne()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.applyToolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("bad"), std::nullopt,
                                QStringLiteral("failed"));
        session.applyToolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("good"));
        QCOMPARE(session.messages().last().toolInvocation->errorText, std::nullopt);
        QCOMPARE(session.messages().last().toolInvocation->state, State::completed);
    }

    // setMessages also drops the call index, so a result for the old call id creates a new message
    // with a new id and empty input.
    void toolEvent_afterListReplaced_createsNewMessage()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.applyToolCall(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("{}"));
        const QUuid first = session.messages().first().id;
        session.setMessages({});
        session.applyToolResult(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("out"));
        QCOMPARE(session.messages().size(), 1);
        QVERIFY(session.messages().first().id != first);
        QCOMPARE(session.messages().first().toolInvocation->input, QString());
    }

    // Replacing the list also forgets the open assistant message. A later delta of the same turn
    // is then dropped rather than opening a new message.
    void delta_afterListReplaced_isDropped()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        session.appendAssistantDelta(QStringLiteral("a"), turn("T1"));
        session.setMessages({ChatMessage::make(Role::user, QStringLiteral("other"))});
        session.appendAssistantDelta(QStringLiteral("b"), turn("T1"));
        QCOMPARE(outline(session), QStringList{"user:other"});
    }

    // Streaming announces the one message it touched, never the list.
    void signals_deltaAnnouncesOneMessage()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        session.beginTurn(QStringLiteral("q"), QStringLiteral("T1"));
        QSignalSpy appended(&session, &ChatSession::messageAppended);
        QSignalSpy changed(&session, &ChatSession::messageChanged);
        QSignalSpy reset(&session, &ChatSession::messagesReset);
        QSignalSpy title(&session, &ChatSession::titleChanged);
        QSignalSpy assistant(&session, &ChatSession::currentAssistantIDChanged);
        session.appendAssistantDelta(QStringLiteral("a"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("b"), turn("T1"));
        session.appendAssistantDelta(QStringLiteral("c"), turn("T1"));
        // Only the first delta appends, at index 1 after the user message. The next two emit
        // messageChanged for that index. The assistant id changes once, and neither a reset nor a
        // title signal fires.
        QCOMPARE(appended.count(), 1);
        QCOMPARE(appended.first().first().toInt(), 1);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toInt(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(title.count(), 0);
        QCOMPARE(assistant.count(), 1);
    }

    // setMessages emits messagesReset and retitles only when the new list differs. Assigning the
    // same list again emits nothing, and indexOfMessage still finds messages by id.
    void setMessages_notifiesOnlyOnDifference()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        QSignalSpy reset(&session, &ChatSession::messagesReset);
        QSignalSpy title(&session, &ChatSession::titleChanged);
        const QList<ChatMessage> saved{ChatMessage::make(Role::user, QStringLiteral("saved chat")),
                                       ChatMessage::make(Role::assistant, QStringLiteral("reply"))};
        session.setMessages(saved);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(title.count(), 1);
        QCOMPARE(session.title(), QStringLiteral("saved chat"));
        session.setMessages(saved);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(session.indexOfMessage(saved.at(1).id), 1);
    }

    // setSelectedModel emits only on a real change, so setting the default model again is silent.
    void selectedModel_notifiesOnlyOnDifference()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        QSignalSpy spy(&session, &ChatSession::selectedModelChanged);
        session.setSelectedModel(ChatModel::defaultModel());
        QCOMPARE(spy.count(), 0);
        session.setSelectedModel(ChatModel::all().at(3));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(session.selectedModel().id, QStringLiteral("gpt-5.5"));
    }

    // beginTurn stores the user text untrimmed; trimming applies only to the title. The second
    // user message leaves the title unchanged, so titleChanged stays at one.
    void beginTurn_keepsTextUnchangedAndRetitles()
    {
        ChatSession session(workspace(), QStringLiteral("S"), ChatModel::defaultModel());
        QSignalSpy title(&session, &ChatSession::titleChanged);
        session.beginTurn(QStringLiteral("  padded  "), QStringLiteral("T1"));
        QCOMPARE(session.messages().first().content, QStringLiteral("  padded  "));
        QCOMPARE(title.count(), 1);
        session.finishTurn();
        session.beginTurn(QStringLiteral("second"), QStringLiteral("T2"));
        QCOMPARE(title.count(), 1);
    }
};

// QTEST_GUILESS_MAIN runs these slots without a GUI application object. The moc include supplies
// the Q_OBJECT code for the class declared in this file.
QTEST_GUILESS_MAIN(TestChatSession)
#include "tst_chatsession.moc"
