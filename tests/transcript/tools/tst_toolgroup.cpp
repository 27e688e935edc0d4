// A tool activity group: its title and overall state, and when it opens and closes by itself.
#include "components/ElidedTextLabel.h"
#include "support/EventTurns.h"
#include "theme/FocusRing.h"
#include "transcript/tools/ApprovalButton.h"
#include "transcript/tools/DisclosureChevron.h"
#include "transcript/tools/ToolActivityGroupState.h"
#include "transcript/tools/ToolActivityGroupView.h"
#include "transcript/tools/ToolActivityRow.h"
#include "transcript/tools/ToolApprovalActions.h"
#include "transcript/tools/ToolDataSection.h"
#include "transcript/tools/ToolDataText.h"
#include "transcript/tools/ToolDetailSections.h"
#include "transcript/tools/ToolGroupHeader.h"
#include "transcript/tools/ToolMiniStatus.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using State = ToolInvocation::State;

namespace {

// Builds one tool-call message whose invocation has the given id, name and state and the same
// small JSON input. Tests that compare rows or signatures therefore differ only in what they set
// here.
ChatMessage toolMessage(const QString& id, State state, const QString& name = QStringLiteral("bash"))
{
    ToolInvocation inv;
    inv.id = id;
    inv.name = name;
    inv.state = state;
    inv.input = QStringLiteral("{\"command\":\"ls\"}");
    ChatMessage m = ChatMessage::make(ChatMessage::Role::toolCall, QString(), inv);
    return m;
}

// Gives the calls ids by position, so the states {running, error} become calls "c0" and "c1". The
// signature strings and the rowForCall lookups below depend on this naming.
QList<ChatMessage> group(const QList<State>& states)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < states.size(); ++i)
        messages.append(toolMessage(QStringLiteral("c%1").arg(i), states[i]));
    return messages;
}

// Sets the states of the group's calls in place (ids and message ids kept).
QList<ChatMessage> withStates(QList<ChatMessage> messages, const QList<State>& states)
{
    // Only the first states.size() messages are changed, and each of them must carry an
    // invocation. The list is taken by value and returned, and callers assign it back to their own
    // copy.
    for (int i = 0; i < states.size(); ++i)
        messages[i].toolInvocation->state = states[i];
    return messages;
}

} // namespace

// Lets the data tables hold a list of states in a column, as summaryState_data and
// initialExpansion_data do.
Q_DECLARE_METATYPE(QList<ToolInvocation::State>)

class TestToolGroup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row fixes one precedence between two states: approval over error, error over running,
    // denied over cancelled, cancelled over running, running over pending, pending over completed.
    // The order of the input does not matter, since "pending and completed" lists completed first.
    // An empty group reports completed. Pairs not listed here, such as error against denied, are
    // left unchecked.
    void summaryState_data()
    {
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<State>("expected");

        QTest::newRow("running and error") << QList<State>{State::running, State::error} << State::error;
        QTest::newRow("pending and completed")
            << QList<State>{State::completed, State::pending} << State::pending;
        QTest::newRow("all completed")
            << QList<State>{State::completed, State::completed} << State::completed;
        QTest::newRow("none") << QList<State>{} << State::completed;
        QTest::newRow("approval beats error")
            << QList<State>{State::error, State::awaitingApproval} << State::awaitingApproval;
        QTest::newRow("denied beats cancelled")
            << QList<State>{State::cancelled, State::denied} << State::denied;
        QTest::newRow("cancelled beats running")
            << QList<State>{State::running, State::cancelled} << State::cancelled;
        QTest::newRow("running beats pending")
            << QList<State>{State::pending, State::running} << State::running;
    }

    void summaryState()
    {
        QFETCH(QList<State>, states);
        QFETCH(State, expected);
        // summaryState is static and reads the whole message list each time, with no group state
        // kept between calls.
        QCOMPARE(ToolActivityGroupState::summaryState(group(states)), expected);
    }

    // Only tool calls are counted when the group has any: one call and two bare results still give
    // "1 tool call". When there are no calls, every bare message is counted instead, so three
    // results give "3 tool calls". A count of one is singular, and zero is plural.
    void title_data()
    {
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("bare");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one call") << 1 << 0 << "1 tool call";
        QTest::newRow("two calls") << 2 << 0 << "2 tool calls";
        QTest::newRow("mixed counts only calls") << 1 << 2 << "1 tool call";
        QTest::newRow("bare messages counted") << 0 << 3 << "3 tool calls";
        QTest::newRow("empty") << 0 << 0 << "0 tool calls";
    }

    void title()
    {
        QFETCH(int, calls);
        QFETCH(int, bare);
        QFETCH(QString, expected);
        QList<ChatMessage> messages = group(QList<State>(calls, State::completed));
        for (int i = 0; i < bare; ++i)
            messages.append(ChatMessage::make(ChatMessage::Role::toolResult, QStringLiteral("out")));
        QCOMPARE(ToolActivityGroupState::title(messages), expected);
    }

    // The signature joins "id:state" pairs with "|" in message order and leaves output out.
    // Because of this, streamed output does not change it.
    void signature_changesWithStatesNotOutput()
    {
        auto messages = group({State::running, State::completed});
        QCOMPARE(ToolActivityGroupState::statusSignature(messages),
                 QStringLiteral("c0:running|c1:completed"));
        messages[0].toolInvocation->output = QStringLiteral("progress");
        QCOMPARE(ToolActivityGroupState::statusSignature(messages),
                 QStringLiteral("c0:running|c1:completed"));
    }

    // At construction only an error or an awaiting approval opens the group. Pending, running and
    // completed calls leave it closed.
    void initialExpansion_data()
    {
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<bool>("expanded");
        QTest::newRow("error opens") << QList<State>{State::completed, State::error} << true;
        QTest::newRow("approval opens") << QList<State>{State::awaitingApproval} << true;
        QTest::newRow("pending and running closed") << QList<State>{State::pending, State::running} << false;
        QTest::newRow("completed closed") << QList<State>{State::completed} << false;
    }

    void initialExpansion()
    {
        QFETCH(QList<State>, states);
        QFETCH(bool, expanded);
        ToolActivityGroupState state(group(states));
        QCOMPARE(state.isExpanded(), expanded);
        // A group opened by the rule still counts as not toggled by the user.
        QVERIFY(!state.userToggled());
    }

    // Steps of one group's life; each row: the new states, whether the user toggles first, the
    // expansion after, and whether the layout was announced before the change.
    void autoExpansion_data()
    {
        // Each list has one entry per step. The announcements entry is the running total after
        // that step, not a per-step flag, so a rise of one means exactly one announcement during
        // that step.
        QTest::addColumn<QList<QList<State>>>("steps");
        QTest::addColumn<QList<bool>>("toggles");
        QTest::addColumn<QList<bool>>("expanded");
        QTest::addColumn<QList<int>>("announcements");

        // The group starts from {completed, pending}, closed. Step 1 (running) changes nothing.
        // Step 2 (approval) opens it, and the total becomes 1. Step 3 (running) keeps it open with
        // no announcement. Step 4 (all completed) closes it, and the total becomes 2.
        QTest::newRow("approval opens, completion closes")
            << QList<QList<State>>{{State::completed, State::running},
                                   {State::completed, State::awaitingApproval},
                                   {State::completed, State::running},
                                   {State::completed, State::completed}}
            << QList<bool>{false, false, false, false} << QList<bool>{false, true, true, false}
            << QList<int>{0, 1, 1, 2};
        // Step 1: the approval opens the group (total 1). Step 2: the user's toggle closes it and
        // announces (total 2), and then the completion finds nothing to change. Once the user has
        // toggled, the completion rule no longer moves the group.
        QTest::newRow("manual toggle latches")
            << QList<QList<State>>{{State::completed, State::awaitingApproval},
                                   {State::completed, State::completed}}
            << QList<bool>{false, true} << QList<bool>{true, false} << QList<int>{1, 2};
        // The user opens the group while a call is running (total 1). The later completion would
        // close an untoggled group, but this one stays open and nothing more is announced.
        QTest::newRow("toggled open stays open after completion")
            << QList<QList<State>>{{State::completed, State::running}, {State::completed, State::completed}}
            << QList<bool>{true, false} << QList<bool>{true, true} << QList<int>{1, 1};
        // The error opens the group (total 1). In the next step the error is gone, but a call is
        // still running, so the group keeps its current open state without announcing.
        QTest::newRow("running keeps the current state")
            << QList<QList<State>>{{State::error, State::running}, {State::completed, State::running}}
            << QList<bool>{false, false} << QList<bool>{true, true} << QList<int>{1, 1};
    }

    void autoExpansion()
    {
        QFETCH(QList<QList<State>>, steps);
        QFETCH(QList<bool>, toggles);
        QFETCH(QList<bool>, expanded);
        QFETCH(QList<int>, announcements);

        auto messages = group({State::completed, State::pending});
        ToolActivityGroupState state(messages);
        int announced = 0;
        bool expandedWhenAnnounced = state.isExpanded();
        // Records the total and the expansion at the moment of each announcement. Comparing the
        // expansion with the value taken before the call proves the callback runs before the group
        // flips.
        auto preserve = [&] {
            ++announced;
            expandedWhenAnnounced = state.isExpanded();
        };
        for (int i = 0; i < steps.size(); ++i) {
            if (toggles[i]) {
                const bool before = state.isExpanded();
                state.toggleExpanded(preserve);
                QCOMPARE(expandedWhenAnnounced, before); // announced before the change
            }
            const bool before = state.isExpanded();
            // The states are replaced on the same messages, so the ids stay the same and only the
            // state part of the signature differs between steps.
            messages = withStates(messages, steps[i]);
            // The check runs only when setMessages reports a change. The last announcement must
            // then have seen the old expansion.
            if (state.setMessages(messages, preserve))
                QCOMPARE(expandedWhenAnnounced, before);
            QCOMPARE(state.isExpanded(), expanded[i]);
            QCOMPARE(announced, announcements[i]);
        }
    }

    // Output grows twice while the states stay the same. Each call returns false, nothing is
    // announced, and the signature matches that of a fresh group built without any output.
    void outputOnlyChange_runsNothing()
    {
        auto messages = group({State::completed, State::running});
        ToolActivityGroupState state(messages);
        int announced = 0;
        messages[1].toolInvocation->output = QStringLiteral("line 1\n");
        QVERIFY(!state.setMessages(messages, [&] { ++announced; }));
        messages[1].toolInvocation->output += QStringLiteral("line 2\n");
        QVERIFY(!state.setMessages(messages, [&] { ++announced; }));
        QCOMPARE(announced, 0);
        QCOMPARE(state.signature(),
                 ToolActivityGroupState(group({State::completed, State::running})).signature());
    }

    // The header's focus ring goes round the chevron and the title with room to spare, not across
    // them, and not along the empty rest of the row.
    void header_ringSurroundsChevronAndTitle_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("closed") << false;
        QTest::newRow("open") << true;
    }
    void header_ringSurroundsChevronAndTitle()
    {
        QFETCH(bool, expanded);
        ToolActivityGroupView view(group({State::completed}));
        // A group holding one completed call starts closed. The open row clicks the header once to
        // reach the expanded case.
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        if (view.isExpanded() != expanded)
            view.header()->click();
        QCOMPARE(view.isExpanded(), expanded);
        ToolGroupHeader* header = view.header();
        // Keyboard mode is set and focus is given with the Tab reason, as a Tab key press would
        // give it. processEvents lets the focused header repaint before it is grabbed.
        FocusRing::setKeyboardMode(true);
        header->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(header->hasFocus());
        QCoreApplication::processEvents();

        const QRgb ring = FocusRing::color(header).rgb();
        const QImage image = header->grab().toImage();
        QRect ringBox;
        // Only pixels exactly equal to the ring colour are gathered, and their bounding box is
        // taken as the ring. An invalid box means no ring was drawn at all.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) == ring)
                    ringBox |= QRect(x, y, 1, 1);
            }
        }
        QVERIFY(ringBox.isValid());
        auto* title = header->findChild<QLabel*>();
        QVERIFY(title && title->isVisible());
        for (const QRect& content : {header->chevron()->geometry(), title->geometry()}) {
            // Inside the ring's line, a pixel clear of it on every side.
            const QRect clear =
                ringBox.adjusted(int(FocusRing::lineWidth) + 1, int(FocusRing::lineWidth) + 1,
                                 -int(FocusRing::lineWidth) - 1, -int(FocusRing::lineWidth) - 1);
            QVERIFY2(clear.contains(content), qPrintable(QStringLiteral("ring %1,%2 %3x%4")
                                                             .arg(ringBox.x())
                                                             .arg(ringBox.y())
                                                             .arg(ringBox.width())
                                                             .arg(ringBox.height())));
        }
        // A ring narrower than half the header shows that it does not run along the empty rest of
        // the row.
        QVERIFY(ringBox.width() < header->width() / 2);
    }

    void view_opensForApprovalAfterAnnouncing_andShowsDecisionButtons()
    {
        auto messages = group({State::completed, State::running});
        QString approved;
        QList<bool> expandedAtAnnouncement;
        // The announcement handler reads the view through this pointer. It is set after the
        // connections are made, but before setMessages can emit anything.
        ToolActivityGroupView* viewPtr = nullptr;
        ToolActivityGroupView view(messages);
        connect(&view, &ToolActivityGroupView::approveToolCall, this,
                [&](const QString& id) { approved = id; });
        connect(&view, &ToolActivityGroupView::layoutPreservationRequested, this,
                [&] { expandedAtAnnouncement.append(viewPtr->isExpanded()); });
        viewPtr = &view;
        view.show();
        QVERIFY(!view.isExpanded());
        // The header shimmers while a call is running. No rows exist until the group first opens.
        QVERIFY(view.rowWidgets().isEmpty()); // rows are built when first opened
        QVERIFY(view.header()->isShimmering());

        messages[1].toolInvocation->state = State::awaitingApproval;
        // Switching c1 to awaiting approval announces while the group is still closed, then opens
        // it and builds both rows. The shimmer stops, because the summary is no longer running.
        view.setMessages(messages);
        QCOMPARE(expandedAtAnnouncement, QList<bool>{false});
        QVERIFY(view.isExpanded());
        QVERIFY(!view.header()->isShimmering());
        QCOMPARE(view.rowWidgets().size(), 2);
        ToolActivityRow* row = view.rowForCall(QStringLiteral("c1"));
        QVERIFY(row);
        QVERIFY(row->details()->approvalActions()->isVisibleTo(row));
        QVERIFY(!view.rowForCall(QStringLiteral("c0"))->details()->approvalActions()->isVisibleTo(row));
        // Clicking Allow on c1's row emits approveToolCall with that row's call id.
        row->details()->approvalActions()->allowButton()->click();
        QCOMPARE(approved, QStringLiteral("c1"));

        // Streamed output updates the same row and runs no rule.
        messages[1].toolInvocation->state = State::running;
        // Going back to running keeps the group open with no announcement. A change to output
        // alone reuses the same row object.
        view.setMessages(messages);
        messages[1].toolInvocation->output = QStringLiteral("partial");
        view.setMessages(messages);
        QCOMPARE(view.rowForCall(QStringLiteral("c1")), row);
        QCOMPARE(expandedAtAnnouncement.size(), 1);

        // The completion closes the group. The second announcement was made while it was still
        // open.
        messages[1].toolInvocation->state = State::completed;
        view.setMessages(messages);
        QVERIFY(!view.isExpanded());
        QCOMPARE(expandedAtAnnouncement, (QList<bool>{false, true}));
    }

    // Calls read from a saved transcript without ids all have the empty id, and an engine may repeat
    // one: every invocation still gets its own row, kept across updates, never one more.
    void view_callsSharingAnId_keepOneRowPerInvocation_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("two without id") << QStringList{"", ""};
        QTest::newRow("three without id") << QStringList{"", "", ""};
        QTest::newRow("a repeated id") << QStringList{"a", "b", "a"};
        QTest::newRow("empty ids around one") << QStringList{"", "x", ""};
    }

    // Each call gets its own input, {"n":i}, so calls that share an id can still be told apart
    // when each row's invocation is compared with its message.
    void view_callsSharingAnId_keepOneRowPerInvocation()
    {
        QFETCH(QStringList, ids);
        QList<ChatMessage> messages;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            messages.append(toolMessage(ids.at(i), State::running));
            messages.last().toolInvocation->input = QStringLiteral("{\"n\":%1}").arg(i);
        }
        ToolActivityGroupView view(messages);
        // Opening the group builds its rows, which then serve as the reference list of widgets.
        view.toggleExpanded();
        const QList<QWidget*> first = view.rowWidgets();
        QCOMPARE(first.size(), ids.size());
        for (int update = 1; update <= 4; ++update) {
            for (ChatMessage& m : messages)
                m.toolInvocation->output = QStringLiteral("update %1").arg(update);
            // The update touches index update % size. With three calls, updates 1 to 4 set indices
            // 1, 2, 0 and 1 to completed, running, completed and running.
            messages[update % messages.size()].toolInvocation->state =
                update % 2 ? State::completed : State::running;
            view.setMessages(messages);
            const QList<QWidget*> rows = view.rowWidgets();
            QCOMPARE(rows.size(), ids.size());
            QCOMPARE(rows, first); // the same rows, updated in place
            // Rows are matched to messages by position, so each row must hold the invocation of
            // the message at its own index, even among repeated ids.
            for (qsizetype i = 0; i < rows.size(); ++i)
                QCOMPARE(qobject_cast<ToolActivityRow*>(rows.at(i))->invocation(),
                         *messages.at(i).toolInvocation);
        }
        // A call taken away takes its own row, not another's.
        messages.removeAt(0);
        // Removing the first call must drop the first row and keep the rest in order.
        view.setMessages(messages);
        QCOMPARE(view.rowWidgets().size(), ids.size() - 1);
        QCOMPARE(view.rowWidgets(), first.mid(1));
    }

    void view_mixedGroupShowsOnlyCalls_bareGroupShowsPlainRows()
    {
        // The error opens the group at construction. The bare result gets no row, so the single
        // row is a ToolActivityRow for the call.
        auto mixed = group({State::error});
        mixed.append(ChatMessage::make(ChatMessage::Role::toolResult, QStringLiteral("bare")));
        ToolActivityGroupView view(mixed);
        QVERIFY(view.isExpanded());
        QCOMPARE(view.rowWidgets().size(), 1);
        QVERIFY(qobject_cast<ToolActivityRow*>(view.rowWidgets().first()));

        // These are a tool-call message with no invocation and a result. Both count toward the
        // title, and each gets a plain row rather than a ToolActivityRow.
        QList<ChatMessage> bare{ChatMessage::make(ChatMessage::Role::toolCall, QStringLiteral("a")),
                                ChatMessage::make(ChatMessage::Role::toolResult, QStringLiteral("b"))};
        ToolActivityGroupView bareView(bare);
        QCOMPARE(bareView.header()->accessibleName(), QStringLiteral("2 tool calls"));
        bareView.toggleExpanded();
        QCOMPARE(bareView.rowWidgets().size(), 2);
        QVERIFY(!qobject_cast<ToolActivityRow*>(bareView.rowWidgets().first()));
    }

    void deniedRow_showsRedChipWithoutButtons()
    {
        // A group holding only a denied call. Its row is looked up without opening the group
        // first.
        auto messages = group({State::denied});
        ToolActivityGroupView view(messages);
        ToolActivityRow* row = view.rowForCall(QStringLiteral("c0"));
        QVERIFY(row);
        // The chip shows the denied state and does not shimmer. The Allow and Deny actions stay
        // hidden.
        QCOMPARE(row->miniStatus()->state(), State::denied);
        QVERIFY(!row->miniStatus()->shimmer());
        QVERIFY(row->details()->approvalActions()->isHidden());
    }

    // A long input is read off the window's thread: the row comes up at once with an empty summary
    // and parameters, which then show what a short input would.
    void longInputRow_readsItsInputOffTheWindowThread()
    {
        ToolInvocation inv;
        inv.id = QStringLiteral("c0");
        inv.name = QStringLiteral("edit_file");
        inv.state = State::completed;
        // Builds 255 opening and 255 closing brackets, 510 characters of nesting in all. Two
        // hundred copies of this, joined by commas, give a value of about 102,000 characters.
        const QString deep = QString(255, u'[') + QString(255, u']');
        inv.input =
            QStringLiteral(R"({"path":"src/a.json","value":[%1]})").arg(QStringList(200, deep).join(u','));
        // The input has to be longer than parametersAtOnceLength to take the background path.
        QVERIFY(inv.input.size() > ToolDetailSections::parametersAtOnceLength);
        ToolActivityRow row(inv);
        // Right after construction the summary is empty and the parameters are still being laid
        // out.
        QVERIFY(row.summary()->text().isEmpty());
        QVERIFY(row.details()->isLayingOutParameters());
        // Waits up to 20 seconds for the background work to fill the summary and finish laying out
        // the parameters.
        QTRY_VERIFY_WITH_TIMEOUT(!row.summary()->text().isEmpty() && !row.details()->isLayingOutParameters(),
                                 20000);
        // The summary matches what a short input with the same name and path gives.
        QCOMPARE(row.summary()->text(), QStringLiteral("edit a.json"));
    }

    // The open group grows when such parameters come in, and tells the transcript.
    void longInputRow_remeasuredWhenItsParametersArrive()
    {
        QList<ChatMessage> messages{
            toolMessage(QStringLiteral("c0"), State::completed, QStringLiteral("edit"))};
        const QString deep = QString(255, u'[') + QString(255, u']');
        messages[0].toolInvocation->input =
            QStringLiteral(R"({"value":[%1]})").arg(QStringList(200, deep).join(u','));
        // The input is deep in the same way as above, so its parameters are laid out in the
        // background.
        ToolActivityGroupView view(messages);
        if (!view.isExpanded())
            view.toggleExpanded();
        // Waits until the rows exist, so the height measured next is the height of a row whose
        // parameters are still missing.
        QTRY_VERIFY(!view.isBuildingRows());
        const int before = view.heightForWidth(600);
        QSignalSpy grew(&view, &ToolActivityGroupView::rowsBuilt);
        ToolActivityRow* row = view.rowForCall(QStringLiteral("c0"));
        QVERIFY(row && row->details()->isLayingOutParameters());
        // Once the parameters arrive, rowsBuilt must have been emitted and the height for a width
        // of 600 must have grown by more than 1000 pixels.
        QTRY_VERIFY_WITH_TIMEOUT(!row->details()->isLayingOutParameters(), 20000);
        QVERIFY(!grew.isEmpty());
        QVERIFY2(view.heightForWidth(600) > before + 1000,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(view.heightForWidth(600))));
    }

    // A run growing and changing one message at a time: the state kept up to date message by message
    // says what a state made from the whole run says, and opens and closes as the whole-run rule does.
    void oneMessageAtATime_agreesWithTheWholeRun()
    {
        // Eight states, gone through in turn. Both the opening states (approval and error) and the
        // closing one (completed) come up repeatedly.
        const QList<State> cycle = {State::pending,          State::running,   State::completed,
                                    State::awaitingApproval, State::completed, State::error,
                                    State::denied,           State::cancelled};
        QList<ChatMessage> messages;
        // stepwise learns of each message one at a time, while whole is given the full list at
        // every step. Both start from an empty run.
        ToolActivityGroupState stepwise(messages);
        ToolActivityGroupState whole(messages);
        for (int i = 0; i < 60; ++i) {
            // Append a call (every seventh message bare), then move an earlier call on.
            ChatMessage added = i % 7 == 6
                                    ? ChatMessage::make(ChatMessage::Role::toolResult, QStringLiteral("x"))
                                    : toolMessage(QStringLiteral("c%1").arg(i), State::pending);
            messages.append(added);
            // A null previous message tells setMessage that index i is newly added. It is also
            // given the new size of the run.
            stepwise.setMessage(i, nullptr, added, int(messages.size()), {});
            whole.setMessages(messages, {});
            // Picks an earlier message to change. For i=3 with four messages, j is 15 % 4 = 3. For
            // i=6 with seven messages, j is 30 % 7 = 2. Bare messages are skipped.
            const int j = (i * 5) % int(messages.size());
            if (messages[j].toolInvocation) {
                const ChatMessage before = messages[j];
                messages[j].toolInvocation->state = cycle[(i + j) % cycle.size()];
                // The message as it was before the change is passed with the updated one, so
                // stepwise can replace what that call contributed.
                stepwise.setMessage(j, &before, messages[j], int(messages.size()), {});
                whole.setMessages(messages, {});
            }
            // The signature, title and summary are checked against a group built from scratch, and
            // the expansion against the group that is always given the whole run.
            const ToolActivityGroupState fresh(messages);
            QCOMPARE(stepwise.signature(), fresh.signature());
            QCOMPARE(stepwise.title(), ToolActivityGroupState::title(messages));
            QCOMPARE(stepwise.summaryState(), ToolActivityGroupState::summaryState(messages));
            QCOMPARE(stepwise.isExpanded(), whole.isExpanded());
        }
    }

    // An open group of thousands of calls builds the rows in view (and a screenful around them), lets
    // go of rows far from it, and a call appended or changed touches only its own row.
    void openGroupOfThousands_buildsOnlyTheRowsInView()
    {
        // There are 3000 completed calls. The scroll area is 500 pixels tall, so only a few of
        // them can be in view at once.
        QList<ChatMessage> messages;
        for (int i = 0; i < 3000; ++i)
            messages.append(toolMessage(QStringLiteral("c%1").arg(i), State::completed));
        QScrollArea area;
        area.resize(760, 500);
        auto* view = new ToolActivityGroupView(messages);
        area.setWidget(view);
        area.setWidgetResizable(true);
        area.show();
        QSignalSpy built(view, &ToolActivityGroupView::rowsBuilt);
        view->toggleExpanded();
        // Opening builds rows on later turns. The wait ends once at least one batch has been built
        // and no build is still running.
        QVERIFY(QTest::qWaitFor([&] { return built.count() > 0 && !view->isBuildingRows(); }, 5000));
        const QList<QWidget*> first = view->rowWidgets();
        QVERIFY(!first.isEmpty());
        // Fewer than 100 rows are built out of 3000, and the first one is c0 at the top.
        QVERIFY2(first.size() < 100, qPrintable(QString::number(first.size())));
        QCOMPARE(static_cast<ToolActivityRow*>(first[0])->invocation().id, QStringLiteral("c0"));
        // The height of more than 120,000 pixels shows that every row, built or not, has at least
        // 40 pixels reserved.
        QVERIFY(view->height() > 3000 * 40); // every row has its room

        QScrollBar* bar = area.verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(QTest::qWaitFor(
            [&] { return view->rowForCall(QStringLiteral("c2999")) && !view->isBuildingRows(); }, 5000));
        // Building rows at the end replaces their reserved height with their measured one. This
        // moves the maximum, so the bar is set to the end again.
        bar->setValue(bar->maximum()); // rows measured at their height: the end moved
        // Its paint asks for the rows there, which come on later turns.
        TestSupport::runTurns();
        QVERIFY(QTest::qWaitFor([&] { return !view->isBuildingRows(); }, 5000));
        // After scrolling, fewer than 200 rows remain, and c0, far above the view, has been
        // released.
        QVERIFY(view->rowWidgets().size() < 200);
        QVERIFY(!view->rowForCall(QStringLiteral("c0"))); // far above: let go

        const QList<QWidget*> rows = view->rowWidgets();
        messages.append(toolMessage(QStringLiteral("c3000"), State::running));
        // The second argument is the index of the changed message. The header counts the new call,
        // and the rows already built stay in place at the front of the list.
        view->setMessages(messages, int(messages.size()) - 1);
        QCOMPARE(view->header()->accessibleName(), QStringLiteral("3001 tool calls"));
        QCOMPARE(view->rowWidgets().mid(0, rows.size()), rows);
        messages[2990].toolInvocation->state = State::error;
        // Changing c2990, which is near the view, updates that row's state without rebuilding the
        // rows before it.
        view->setMessages(messages, 2990);
        QCOMPARE(view->rowForCall(QStringLiteral("c2990"))->invocation().state, State::error);
        QCOMPARE(view->rowWidgets().mid(0, rows.size()), rows);
    }
};

// Creates the application and runs each private slot as a test. Its data function supplies the
// rows. The moc include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestToolGroup)
#include "tst_toolgroup.moc"
