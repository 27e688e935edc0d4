/*
 * Tests for the transcript scroll controller, run against a fake host whose viewport is 400 by 600
 * unless a test changes it. `Rig` builds the host and a controller from one set of inputs, gives
 * it a first update and layout, and drains the host's queued work, so each test starts settled.
 * Tests then change `inputs` and call `update` or `layout`, bump the intent token to make a
 * request, and run deferred or timed jobs by hand. Results are read back from the host: its
 * offset, measure count, animations, interrupts and published metrics.
 */
#include "FakeScrollHost.h"

#include <QTest>

#include <memory>

// Lets the intent enum be a QTest data column and be read back with QFETCH in the data-driven
// tests below.
Q_DECLARE_METATYPE(TranscriptScrollIntent)

namespace {

// A host and a controller created with `initial`, given its first real layout.
struct Rig
{
    FakeScrollHost host;
    // Held by pointer so it can be built only after the host's content height and `inputs` are
    // set, in the constructor below.
    std::unique_ptr<TranscriptScrollController> controller;
    // The caller's copy of the inputs; tests edit it in place and pass it to `update` again.
    TranscriptScrollInputs inputs;

    // With the default height of 2000 and a 600-tall viewport, the bottom offset is 2000 - 600 =
    // 1400, the value most tests expect.
    explicit Rig(TranscriptScrollInputs initial = conversation(), int contentHeight = 2000)
    {
        host.contentHeight = contentHeight;
        inputs = std::move(initial);
        controller = std::make_unique<TranscriptScrollController>(host, inputs);
        // The host gets its controller before the first update and layout, in the same order the
        // unsized-viewport test uses by hand.
        host.controller = controller.get();
        controller->update(inputs);
        controller->layout();
        // Drains deferred and timed work, so no settle pass from the first layout is left over for
        // the test.
        host.runAll();
    }

    // The bottom-restore identity is what makes the first layout open at the end rather than the
    // top.
    static TranscriptScrollInputs conversation()
    {
        TranscriptScrollInputs in;
        in.contentIdentity = QStringLiteral("c0");
        in.bottomRestoreIdentity = QStringLiteral("session-a");
        in.layoutIdentity = QStringLiteral("l0");
        return in;
    }

    // An intent is acted on only under a token it has not seen yet, so each request bumps the
    // token.
    void request(TranscriptScrollIntent intent)
    {
        inputs.scrollIntent = intent;
        ++inputs.scrollIntentToken;
        controller->update(inputs);
    }
    // The content grew or shrank: new content identity and height.
    void setContent(int height, const QString& identity)
    {
        host.contentHeight = height;
        inputs.contentIdentity = identity;
        controller->update(inputs);
    }
    // The largest reachable offset, never below 0: 2000 - 600 gives 1400, and a short document
    // padded to the viewport gives 0.
    int bottom() const { return std::max(0, host.document.height() - host.viewport.height()); }
};

} // namespace

class TestTranscriptScrollController : public QObject
{
    Q_OBJECT

private slots:
    void firstLayout_opensConversationAtEnd_documentAtTop_data()
    {
        QTest::addColumn<bool>("conversation");
        QTest::addColumn<int>("expectedOffset");
        QTest::newRow("bottom-restore identity: the end") << true << 1400;
        QTest::newRow("plain document: the top") << false << 0;
    }
    void firstLayout_opensConversationAtEnd_documentAtTop()
    {
        QFETCH(bool, conversation);
        QFETCH(int, expectedOffset);
        TranscriptScrollInputs in;
        in.contentIdentity = QStringLiteral("file|w50");
        if (conversation)
            in.bottomRestoreIdentity = QStringLiteral("s");
        // Content 2000 in a 600 viewport, so a conversation opens at 1400.
        Rig rig(in, 2000);
        QCOMPARE(rig.host.document, QSize(400, 2000));
        QCOMPARE(rig.host.offset, expectedOffset);

        // A later layout with target 0 (a new width) keeps its own rule: the present offset.
        rig.host.offset = 0;
        rig.host.viewport = QSize(300, 600);
        // The width drops by 100, well past the 16 that forces a remeasure, yet the offset is left
        // where the test put it.
        rig.controller->layout();
        QCOMPARE(rig.host.offset, 0);
    }

    void shortDocument_isViewportTall_andNearBottom()
    {
        // Content of 150 is padded to the viewport's 600, so there is nowhere to scroll and the
        // view counts as at the bottom.
        Rig rig(Rig::conversation(), 150);
        QCOMPARE(rig.host.document.height(), 600);
        QCOMPARE(rig.bottom(), 0);
        QVERIFY(!rig.host.metrics.isEmpty());
        QCOMPARE(rig.host.metrics.last().distanceFromBottom, 0);
        QVERIFY(rig.host.metrics.last().isNearBottom);
    }

    void unsizedViewport_laysNothingOut_publishesZeros()
    {
        FakeScrollHost host;
        host.viewport = QSize(0, 0);
        TranscriptScrollInputs in = Rig::conversation();
        // A zero-sized viewport: the controller is built and updated by hand, and `layout` is
        // never called.
        TranscriptScrollController c(host, in);
        host.controller = &c;
        c.update(in);
        c.update(in);
        QCOMPARE(host.measures, 0);
        // One metrics record per update, both empty, while near-bottom and offset are each
        // published once across the two updates.
        QCOMPARE(host.metrics.size(), 2);
        QCOMPARE(host.metrics.first(), TranscriptScrollMetrics{});
        QCOMPARE(host.nearBottom, QList<bool>{true});
        QCOMPARE(host.offsets, QList<int>{0});
    }

    void intent_actedOnOncePerToken()
    {
        Rig rig;
        rig.host.offset = 100;
        // Token 1; following the bottom jumps from 100 to 1400.
        rig.request(TranscriptScrollIntent::followBottom);
        QCOMPARE(rig.host.offset, 1400);

        // The same token again: nothing.
        rig.host.offset = 100;
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.offset, 100);

        // A new token without an intent is no request and does not use the token up.
        rig.inputs.scrollIntent.reset();
        // Token 5 with no intent: nothing happens and the last used token stays 1, so the next
        // update under 5 with an intent still counts.
        rig.inputs.scrollIntentToken = 5;
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.offset, 100);
        QCOMPARE(rig.controller->lastScrollIntentToken(), 1);
        rig.inputs.scrollIntent = TranscriptScrollIntent::followBottom;
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.offset, 1400);
    }

    void requestsPresentAtCreation_areNeverActedOn()
    {
        TranscriptScrollInputs in = Rig::conversation();
        // An intent, its token and a preservation token are all present before the controller
        // exists; they are taken as already seen.
        in.scrollIntent = TranscriptScrollIntent::stickToBottom;
        in.scrollIntentToken = 3;
        in.layoutPreservation = TranscriptLayoutPreservation{7, std::nullopt, 0, 250};
        in.bottomRestoreIdentity.reset(); // open at the top, so a bottom intent would show
        Rig rig(in);
        QCOMPARE(rig.host.offset, 0);
        QVERIFY(rig.host.animations.empty());
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.offset, 0);
    }

    void requestDuringDividerDrag_handledByFirstUpdateAfter()
    {
        Rig rig;
        rig.host.offset = 200;
        const int measures = rig.host.measures;
        rig.inputs.isResizeActive = true;
        // While the divider is dragged, neither the request nor the content change below leads to
        // a measure or a move.
        rig.request(TranscriptScrollIntent::followBottom);
        rig.setContent(2500, QStringLiteral("c1"));
        QCOMPARE(rig.host.offset, 200);
        QCOMPARE(rig.host.measures, measures);

        rig.inputs.isResizeActive = false;
        // The first update after the drag lays out the 2500 content and follows the bottom: 2500 -
        // 600 = 1900.
        rig.controller->update(rig.inputs);
        QVERIFY(rig.host.measures > measures);
        QCOMPARE(rig.host.document.height(), 2500);
        QCOMPARE(rig.host.offset, 1900);
    }

    void bottomIntents_dropPin_andAnimateOnlyStick_data()
    {
        QTest::addColumn<TranscriptScrollIntent>("intent");
        QTest::addColumn<bool>("animated");
        QTest::newRow("stick") << TranscriptScrollIntent::stickToBottom << true;
        QTest::newRow("follow") << TranscriptScrollIntent::followBottom << false;
        QTest::newRow("restore") << TranscriptScrollIntent::restoreToBottom << false;
    }
    void bottomIntents_dropPin_andAnimateOnlyStick()
    {
        QFETCH(TranscriptScrollIntent, intent);
        QFETCH(bool, animated);
        Rig rig;
        rig.inputs.pinnedMessageOffset = 500;
        rig.inputs.pinnedViewportAnchorY = 100;
        // The instant pin lands at pinned offset 500 minus anchor 100, which is 400.
        rig.request(TranscriptScrollIntent::pinSubmittedMessageInstantly);
        QVERIFY(rig.controller->shouldMaintainPinnedOffset());
        QCOMPARE(rig.host.offset, 400);

        rig.request(intent);
        QVERIFY(!rig.controller->shouldMaintainPinnedOffset());
        // Only sticking animates; following and restoring jump, so `finishAnimation` below has
        // nothing to run for them.
        QCOMPARE(rig.host.animations.size(), size_t(animated ? 1 : 0));
        rig.host.finishAnimation();
        QCOMPARE(rig.host.offset, 1400);
    }

    void pinOnShortContent_staysPending_untilContentGrows_data()
    {
        QTest::addColumn<TranscriptScrollIntent>("intent");
        QTest::addColumn<bool>("animated");
        QTest::newRow("animated pin") << TranscriptScrollIntent::pinSubmittedMessage << true;
        QTest::newRow("instant pin") << TranscriptScrollIntent::pinSubmittedMessageInstantly << false;
    }
    void pinOnShortContent_staysPending_untilContentGrows()
    {
        QFETCH(TranscriptScrollIntent, intent);
        QFETCH(bool, animated);
        // Content 700 puts the bottom at 100, so the pin target of 500 - 200 = 300 is out of reach
        // and the pin waits.
        Rig rig(Rig::conversation(), 700); // bottom 100
        rig.inputs.pinnedMessageOffset = 500;
        rig.inputs.pinnedViewportAnchorY = 200; // target 300
        rig.request(intent);
        QVERIFY(rig.controller->pendingPinIntent());
        QVERIFY(!rig.controller->shouldMaintainPinnedOffset());
        // The view stays where the first layout put it, at the bottom.
        QCOMPARE(rig.host.offset, 100);

        // The owner's spacer makes the content tall enough; the frame change applies the pin.
        rig.setContent(1000, QStringLiteral("c1"));
        rig.host.runDeferred();
        QVERIFY(!rig.controller->pendingPinIntent());
        QVERIFY(rig.controller->shouldMaintainPinnedOffset());
        QCOMPARE(rig.host.animations.size(), size_t(animated ? 1 : 0));
        if (animated)
            QCOMPARE(rig.host.animations.back().kind, TranscriptScrollAnimation::pin);
        rig.host.finishAnimation();
        QCOMPARE(rig.host.offset, 300);

        // Maintained: the content grows below, the pinned row stays at its line.
        rig.setContent(3000, QStringLiteral("c2"));
        // Once applied, the pin is held, so growth below the pinned row leaves the offset at 300.
        rig.host.runDeferred();
        QCOMPARE(rig.host.offset, 300);
    }

    void pinReachability_atBottomApplied_beyondNot_data()
    {
        QTest::addColumn<int>("pinnedOffset");
        QTest::addColumn<bool>("applied");
        // Content 1000 in a 600 viewport: bottom 400. Anchor 100.
        QTest::newRow("target at the bottom") << 500 << true;
        // Target 501 - 100 = 401 is one past the bottom of 400, so the pin stays pending and the
        // offset stays 0.
        QTest::newRow("target one past the bottom") << 501 << false;
        QTest::newRow("target well inside") << 300 << true;
    }
    void pinReachability_atBottomApplied_beyondNot()
    {
        QFETCH(int, pinnedOffset);
        QFETCH(bool, applied);
        Rig rig(Rig::conversation(), 1000);
        rig.host.offset = 0;
        rig.inputs.pinnedMessageOffset = pinnedOffset;
        rig.inputs.pinnedViewportAnchorY = 100;
        rig.request(TranscriptScrollIntent::pinSubmittedMessageInstantly);
        QCOMPARE(rig.controller->shouldMaintainPinnedOffset(), applied);
        QCOMPARE(rig.controller->pendingPinIntent(), !applied);
        QCOMPARE(rig.host.offset, applied ? pinnedOffset - 100 : 0);
    }

    void pinnedTarget_clampsAnchor_data()
    {
        QTest::addColumn<int>("pinnedOffset");
        QTest::addColumn<std::optional<double>>("anchor");
        QTest::addColumn<int>("target");
        // Viewport height 600.
        QTest::newRow("anchor below the viewport uses its height")
            << 1000 << std::optional<double>(900) << 400;
        QTest::newRow("negative anchor uses 0") << 1000 << std::optional<double>(-50) << 1000;
        // No anchor gives 0.34 * 600 = 204, and 1000 - 204 = 796; in the last row, 100 - 300 is
        // raised to 0.
        QTest::newRow("no anchor uses 0.34 of the height") << 1000 << std::optional<double>() << 796;
        QTest::newRow("never negative") << 100 << std::optional<double>(300) << 0;
    }
    void pinnedTarget_clampsAnchor()
    {
        QFETCH(int, pinnedOffset);
        QFETCH(std::optional<double>, anchor);
        QFETCH(int, target);
        Rig rig;
        rig.inputs.pinnedMessageOffset = pinnedOffset;
        rig.inputs.pinnedViewportAnchorY = anchor;
        // An update with no intent is enough to compute the pinned target.
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.controller->pinnedScrollTarget(), std::optional<int>(target));
    }

    void pinInputs_lostOrPaused_dropThePin_data()
    {
        QTest::addColumn<bool>("removeOffset");
        QTest::newRow("pinned offset removed") << true;
        QTest::newRow("pins no longer allowed") << false;
    }
    void pinInputs_lostOrPaused_dropThePin()
    {
        QFETCH(bool, removeOffset);
        Rig rig;
        rig.inputs.pinnedMessageOffset = 500;
        rig.request(TranscriptScrollIntent::pinSubmittedMessageInstantly);
        QVERIFY(rig.controller->shouldMaintainPinnedOffset());
        if (removeOffset)
            rig.inputs.pinnedMessageOffset.reset();
        else
            rig.inputs.maintainsPinnedScroll = false;
        // Either change in the inputs alone drops a pin that is being held.
        rig.controller->update(rig.inputs);
        QVERIFY(!rig.controller->shouldMaintainPinnedOffset());

        // A pin request while pins are not allowed changes nothing.
        if (!removeOffset) {
            rig.request(TranscriptScrollIntent::pinSubmittedMessage);
            QVERIFY(!rig.controller->pendingPinIntent());
        }
    }

    void userScroll_dropsPin_andInterrupts()
    {
        Rig rig;
        rig.inputs.pinnedMessageOffset = 500;
        rig.request(TranscriptScrollIntent::pinSubmittedMessageInstantly);
        QVERIFY(rig.controller->shouldMaintainPinnedOffset());
        // A user scroll drops the pin and interrupts the host once.
        rig.controller->userDidScroll();
        QVERIFY(!rig.controller->shouldMaintainPinnedOffset());
        QCOMPARE(rig.host.interrupts, 1);

        // The document changes after the user scrolled: nothing pulls the view back.
        rig.host.offset = 50;
        // With the pin gone, a later re-layout keeps the user's offset of 50.
        rig.setContent(2600, QStringLiteral("c1"));
        rig.host.runDeferred();
        QCOMPARE(rig.host.offset, 50);
    }

    void replacePinnedMessage_relaysOutInPlace_thenAnimatesToNewPin()
    {
        Rig rig;
        rig.inputs.pinnedMessageOffset = 500;
        rig.inputs.pinnedViewportAnchorY = 100;
        rig.request(TranscriptScrollIntent::pinSubmittedMessageInstantly);
        QCOMPARE(rig.host.offset, 400);
        rig.inputs.pinnedMessageOffset = 900;
        // A new layout identity makes the replacement lay out again in place before it moves to
        // the new pin.
        rig.inputs.layoutIdentity = QStringLiteral("l1");
        rig.request(TranscriptScrollIntent::replacePinnedMessage);
        QCOMPARE(rig.host.animations.size(), size_t(1));
        // The new pin at 900 with anchor 100 gives an animated move to 800.
        QCOMPARE(rig.host.animations.back().target, 800);
        rig.host.finishAnimation();
        QVERIFY(rig.controller->shouldMaintainPinnedOffset());
    }

    void preservation_appliedOncePerToken_fallbackClamped_data()
    {
        QTest::addColumn<std::optional<int>>("anchorOffset");
        QTest::addColumn<int>("viewportY");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("newContent");
        QTest::addColumn<int>("expected");
        // The anchor at 900 is held at screen y 150, so the offset becomes 900 - 150 = 750; the
        // fallback is used only without an anchor and is clamped, -30 becoming 0.
        QTest::newRow("anchor held at its screen y") << std::optional<int>(900) << 150 << 0 << 2400 << 750;
        QTest::newRow("no anchor: fallback offset") << std::optional<int>() << 0 << 640 << 2400 << 640;
        QTest::newRow("fallback clamped to the bottom") << std::optional<int>() << 0 << 5000 << 2400 << 1400;
        QTest::newRow("fallback clamped to 0") << std::optional<int>() << 0 << -30 << 2400 << 0;
    }
    void preservation_appliedOncePerToken_fallbackClamped()
    {
        QFETCH(std::optional<int>, anchorOffset);
        QFETCH(int, viewportY);
        QFETCH(int, fallback);
        QFETCH(int, newContent);
        QFETCH(int, expected);
        Rig rig;
        rig.host.offset = 300;
        rig.host.contentHeight = newContent;
        // A new content identity causes the re-layout on which preservation token 1 is applied
        // during the deferred run.
        rig.inputs.contentIdentity = QStringLiteral("c1");
        rig.inputs.layoutPreservation = TranscriptLayoutPreservation{1, anchorOffset, viewportY, fallback};
        rig.controller->update(rig.inputs);
        rig.host.runDeferred();
        QCOMPARE(rig.host.offset, expected);

        // The same token again is ignored, even with another re-layout.
        rig.host.offset = 20;
        // Another re-layout under the same token 1 leaves the hand-set offset of 20 untouched.
        rig.inputs.contentIdentity = QStringLiteral("c2");
        rig.controller->update(rig.inputs);
        rig.host.runDeferred();
        QCOMPARE(rig.host.offset, 20);
    }

    void bottomRestoreIdentityChange_alone_relaysOutToBottom_andSettles()
    {
        Rig rig;
        rig.host.offset = 0;
        rig.host.contentHeight = 3000;
        const int measures = rig.host.measures;
        // Only the bottom-restore identity changes; that alone remeasures and goes to the new
        // bottom, 3000 - 600 = 2400.
        rig.inputs.bottomRestoreIdentity = QStringLiteral("session-b");
        rig.controller->update(rig.inputs);
        QVERIFY(rig.host.measures > measures);
        QCOMPARE(rig.host.offset, 2400);
        QVERIFY(rig.controller->isSettling());

        // The content keeps growing over the next frames; the settle passes follow it to the end.
        rig.host.runDeferred();
        rig.host.contentHeight = 3300;
        // After the first pass the content grows to 3300; the remaining passes follow it to 2700
        // and stop before the pass limit.
        const int passes = rig.host.runAll();
        QCOMPARE(rig.host.offset, 2700);
        QVERIFY(passes >= 1 && passes < TranscriptScrollController::settlePasses);
        QVERIFY(!rig.controller->isSettling());
    }

    void settle_isBounded_andStopsStickingAfterUserScroll()
    {
        Rig rig;
        rig.inputs.bottomRestoreIdentity = QStringLiteral("session-b");
        rig.controller->update(rig.inputs);
        // The first settle pass runs from the deferred queue; the rest come from the timed queue,
        // popped one at a time below.
        rig.host.runDeferred(); // first pass
        rig.controller->userDidScroll();
        rig.host.offset = 100;
        int passes = 0;
        while (!rig.host.timed.empty()) {
            // The height grows on every pass, so settling only ends when the pass limit is
            // reached.
            rig.host.contentHeight += 200; // never settles
            auto job = std::move(rig.host.timed.front());
            rig.host.timed.pop_front();
            const int measures = rig.host.measures;
            job();
            QVERIFY(rig.host.measures > measures); // still measuring
            ++passes;
        }
        // One pass ran from the deferred queue, so the timed queue holds the limit minus one.
        QCOMPARE(passes, TranscriptScrollController::settlePasses - 1);
        // Passes go on measuring after the user scrolled but no longer move the view to the
        // bottom.
        QCOMPARE(rig.host.offset, 100); // but no longer at the bottom
    }

    void newIntent_cancelsSettle()
    {
        Rig rig;
        rig.inputs.bottomRestoreIdentity = QStringLiteral("session-b");
        rig.controller->update(rig.inputs);
        // A new request before any settle pass runs cancels settling, so draining the queues
        // measures nothing more.
        rig.request(TranscriptScrollIntent::followBottom);
        const int measures = rig.host.measures;
        rig.host.runAll();
        QCOMPARE(rig.host.measures, measures);
        QVERIFY(!rig.controller->isSettling());
    }

    void reduceMotion_jumps()
    {
        Rig rig;
        rig.host.motionReduced = true;
        rig.host.offset = 0;
        // Cleared so the last metrics record comes from this request alone.
        rig.host.metrics.clear();
        rig.request(TranscriptScrollIntent::stickToBottom);
        QVERIFY(rig.host.animations.empty());
        QCOMPARE(rig.host.offset, 1400);
        QCOMPARE(rig.host.metrics.last().offsetY, 1400);
    }

    void identities_absentBothUnchanged_becomingAbsentChanged()
    {
        TranscriptScrollInputs in;
        // No identities at all; an update that still has none does not remeasure.
        Rig rig(in);
        const int measures = rig.host.measures;
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.measures, measures);
        rig.inputs.layoutIdentity = QStringLiteral("x");
        rig.controller->update(rig.inputs);
        // An identity that appears counts as a change, and one that then disappears counts again.
        QCOMPARE(rig.host.measures, measures + 1);
        rig.inputs.layoutIdentity.reset();
        rig.controller->update(rig.inputs);
        QCOMPARE(rig.host.measures, measures + 2);
    }

    void widthChange_remeasuresOnlyFromSixteen_data()
    {
        QTest::addColumn<int>("newWidth");
        QTest::addColumn<bool>("remeasured");
        // From width 400, 385 is 15 narrower and keeps the layout; 384 and 416 differ by 16 and
        // remeasure.
        QTest::newRow("15 narrower") << 385 << false;
        QTest::newRow("16 narrower") << 384 << true;
        QTest::newRow("16 wider") << 416 << true;
    }
    void widthChange_remeasuresOnlyFromSixteen()
    {
        QFETCH(int, newWidth);
        QFETCH(bool, remeasured);
        Rig rig;
        const int measures = rig.host.measures;
        rig.host.viewport.setWidth(newWidth);
        rig.controller->layout();
        QCOMPARE(rig.host.measures > measures, remeasured);
    }
};

// The suite runs without a widget application; the moc include is needed because the test class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestTranscriptScrollController)
#include "tst_transcriptscrollcontroller.moc"
