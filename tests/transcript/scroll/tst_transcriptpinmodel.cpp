/*
 * Checks TranscriptPinModel's arithmetic and its reactions to messages, layouts and scrolling.
 * Each test builds a Rig, whose row offsets and heights come from hash tables the test fills, with
 * an 800-pixel viewport behind every expected number. Row offsets are absolute content positions;
 * Rig.scrollTo reports where the view sits, and the model measures rows against that offset. Some
 * tests set the private m_pinnedMessageID directly to reach a pinned state without a submit. Most
 * tests are data-driven, with each row's numbers traced in the comments.
 */
#include "transcript/scroll/TranscriptPinModel.h"

#include <QHash>
#include <QTest>

// Registered so the intent and its optional form can be test-data columns and QFETCH targets.
Q_DECLARE_METATYPE(TranscriptScrollIntent)
Q_DECLARE_METATYPE(std::optional<TranscriptScrollIntent>)

namespace {

// A model whose row offsets come from a table the test fills.
struct Rig
{
    QHash<QUuid, double> offsets;
    QHash<QUuid, double> heights;
    TranscriptPinModel model;
    // The offset lookup is given at construction and the height lookup afterwards; an id missing
    // from either table reads as unmeasured.
    Rig()
        : model([this](const QUuid& id) -> std::optional<double> {
              auto it = offsets.constFind(id);
              return it == offsets.constEnd() ? std::nullopt : std::optional<double>(*it);
          })
    {
        model.setHeightLookup([this](const QUuid& id) -> std::optional<double> {
            auto it = heights.constFind(id);
            return it == heights.constEnd() ? std::nullopt : std::optional<double>(*it);
        });
        // 800 is the viewport height that every expected fraction, spacer and threshold below is
        // worked from.
        model.setTranscriptViewportHeight(800);
    }
    // What the scroll container reports.
    void scrollTo(int offsetY, bool nearBottom = true)
    {
        TranscriptScrollMetrics metrics;
        metrics.offsetY = offsetY;
        metrics.isNearBottom = nearBottom;
        model.handleTranscriptScrollMetrics(metrics);
    }
};

// One id shared by all tests; each Rig has its own tables, so no test sees another's measurements.
const QUuid kUser = QUuid::createUuid();

} // namespace

class TestTranscriptPinModel : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit a fraction of rowY / 800 while the row's top lies between 0 and 600 (three
    // quarters of 800), and otherwise a fallback of 0.34: 240 gives 0.30, 600.5 and -1 both give
    // 0.34.
    void pinAnchorFraction_keepsUpperThreeQuarters_data()
    {
        QTest::addColumn<double>("rowY"); // row top relative to the viewport top (viewport 800)
        QTest::addColumn<double>("fraction");
        QTest::newRow("30 percent kept") << 240.0 << 0.30;
        QTest::newRow("exactly three quarters kept") << 600.0 << 0.75;
        QTest::newRow("just below three quarters") << 600.5 << 0.34;
        QTest::newRow("above the top") << -1.0 << 0.34;
        QTest::newRow("at the top") << 0.0 << 0.0;
    }
    void pinAnchorFraction_keepsUpperThreeQuarters()
    {
        QFETCH(double, rowY);
        QFETCH(double, fraction);
        Rig rig;
        rig.scrollTo(1000);
        QCOMPARE(rig.model.pinAnchorFraction(1000 + rowY), fraction);
    }

    // The rows fit a spacer of 800 - 272 - below, with 272 the 0.34 anchor line, and no less than
    // 0: 100 below gives 428; 600 below gives 0, not -72; -10 below gives 528, as if nothing were
    // below.
    void pinnedSpacerHeight_fillsBelowTheAnchor_data()
    {
        QTest::addColumn<double>("below"); // content from the pinned row's top to the end
        QTest::addColumn<double>("spacer");
        QTest::newRow("100 below") << 100.0 << 428.0;
        QTest::newRow("600 below") << 600.0 << 0.0;
        QTest::newRow("tail above the row") << -10.0 << 528.0;
    }
    void pinnedSpacerHeight_fillsBelowTheAnchor()
    {
        QFETCH(double, below);
        QFETCH(double, spacer);
        Rig rig;
        rig.offsets[kUser] = 2000;
        rig.model.m_pinnedMessageID = kUser;
        rig.model.setTranscriptTailY(2000 + below);
        QCOMPARE(rig.model.pinnedSpacerHeight(), spacer);

        // A tail of 0 counts as unmeasured and gives no spacer, whatever the row's offset.
        rig.model.setTranscriptTailY(0); // not measured yet
        QCOMPARE(rig.model.pinnedSpacerHeight(), 0.0);
    }

    // A message taller than half the room below the anchor line (800 - 272 = 528, half 264) is held
    // by the line from which its last 264 pixels show, so the reply has the rest of the view.
    void tallPinnedMessage_isHeldByItsLastPart_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("pinnedOffset");
        QTest::addColumn<double>("spacer"); // with the tail 20 below the row
        // Short row: tail 120 below the row's top, 528 - 120 = 408. Height 265 is one pixel past
        // half the room, so the held line moves to 2000 + 265 - 264 = 2001; height 3000 gives 2000
        // + 3000 - 264 = 4736. From the held line the tail is 284 below, so every tall case leaves
        // 528 - 284 = 244.
        QTest::newRow("short") << 100.0 << 2000 << 408.0;
        QTest::newRow("exactly half the room") << 264.0 << 2000 << 244.0;
        QTest::newRow("taller than half") << 265.0 << 2001 << 244.0;
        QTest::newRow("taller than the view") << 3000.0 << 4736 << 244.0;
    }
    void tallPinnedMessage_isHeldByItsLastPart()
    {
        QFETCH(double, height);
        QFETCH(int, pinnedOffset);
        QFETCH(double, spacer);
        Rig rig;
        rig.offsets[kUser] = 2000;
        rig.heights[kUser] = height;
        rig.model.m_pinnedMessageID = kUser;
        rig.model.setTranscriptTailY(2000 + height + 20);
        QCOMPARE(rig.model.pinnedMessageOffset(), std::optional<int>(pinnedOffset));
        QCOMPARE(rig.model.pinnedSpacerHeight(), spacer);
    }

    // The rows fit 420 ms less 0.75 ms per pixel of change, never below 240: a change of 30 gives
    // 397.5, rounded to 398; no change gives 420; growing by 428 would fall below the floor, so it
    // gives 240, as does a 240-pixel shrink.
    void spacerAnimation_duration_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("ms");
        QTest::newRow("0 to 428") << 0.0 << 428.0 << 240;
        QTest::newRow("200 to 230") << 200.0 << 230.0 << 398; // 397.5 rounded
        QTest::newRow("no change") << 50.0 << 50.0 << 420;
        QTest::newRow("shrinking 240") << 300.0 << 60.0 << 240;
    }
    void spacerAnimation_duration()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(int, ms);
        QCOMPARE(TranscriptPinModel::spacerAnimationMs(from, to), ms);
    }

    // The button shows when the tail lies more than 70 pixels past the visible end at 1800. An
    // empty chat never shows it; an unmeasured tail of 0 falls back to showing it exactly when the
    // view is not near the bottom.
    void scrollToLatestButton_showsBeyondSeventy_data()
    {
        QTest::addColumn<bool>("hasMessages");
        QTest::addColumn<double>("tail");
        QTest::addColumn<bool>("nearBottom");
        QTest::addColumn<bool>("shows");
        // Offset 1000, viewport 800: the visible area ends at 1800.
        QTest::newRow("70 below: hidden") << true << 1870.0 << true << false;
        QTest::newRow("71 below: shown") << true << 1871.0 << true << true;
        QTest::newRow("empty chat never") << false << 5000.0 << false << false;
        QTest::newRow("unmeasured: not near bottom") << true << 0.0 << false << true;
        QTest::newRow("unmeasured: near bottom") << true << 0.0 << true << false;
    }
    void scrollToLatestButton_showsBeyondSeventy()
    {
        QFETCH(bool, hasMessages);
        QFETCH(double, tail);
        QFETCH(bool, nearBottom);
        QFETCH(bool, shows);
        Rig rig;
        rig.scrollTo(1000, nearBottom);
        rig.model.setTranscriptTailY(tail);
        QCOMPARE(rig.model.showsScrollToBottomButton(hasMessages), shows);
    }

    // Submit, the user row appears, is measured and pinned; the spacer animates once.
    void submit_armsPendsPins_andAnimatesSpacerOnce()
    {
        Rig rig;
        rig.scrollTo(1000);
        rig.model.armForSubmit();
        QVERIFY(rig.model.pendingPinUserMessage());

        // A non-user message first keeps the arming.
        rig.model.handleLastMessageChange(QUuid::createUuid(), false);
        QVERIFY(rig.model.pendingPinUserMessage());

        rig.model.handleLastMessageChange(kUser, true);
        // The user row has no offset yet, so the pin waits as pending and nothing is pinned.
        QCOMPARE(rig.model.pendingSubmittedPinMessageID(), std::optional<QUuid>(kUser));
        QVERIFY(!rig.model.pinnedMessageID());
        const int token = rig.model.transcriptScrollToken();

        // 1700 - 1000 = 700, more than 600, so the anchor falls back to 0.34; the tail is 60 below
        // the row's top, so the spacer animates to 800 - 272 - 60 = 468.
        rig.offsets[kUser] = 1700; // 700 below the top: lower than three quarters
        rig.model.setTranscriptTailY(1760);
        rig.model.refreshPinAfterLayoutChange();
        QCOMPARE(rig.model.pinnedMessageID(), std::optional<QUuid>(kUser));
        QCOMPARE(rig.model.pinnedViewportAnchorFraction(), std::optional<double>(0.34));
        QCOMPARE(rig.model.transcriptScrollIntent(),
                 std::optional(TranscriptScrollIntent::pinSubmittedMessageInstantly));
        QCOMPARE(rig.model.transcriptScrollToken(), token + 1);
        // The frozen spacer starts at 0 and is held there until the test sets it to the
        // animation's target, as the animation's end would.
        QCOMPARE(rig.model.frozenPinnedSpacerHeight(), std::optional<double>(0));
        const auto animation = rig.model.takeSpacerAnimation();
        QVERIFY(animation);
        QCOMPARE(animation->to, 800 - 272 - 60.0);
        rig.model.setFrozenPinnedSpacerHeight(animation->to);

        // The reply grows: no second animation, no bottom following.
        rig.model.setTranscriptTailY(2600);
        rig.model.contentBelowChanged();
        rig.model.lastMessageContentChanged();
        QVERIFY(!rig.model.takeSpacerAnimation());
        QCOMPARE(rig.model.transcriptScrollToken(), token + 1);
        QCOMPARE(rig.model.spacerHeight(), 468.0);
    }

    // The model reacts to what changed between layouts, not to the facts themselves: the history a
    // session opens with, or a layout that brings nothing new, requests no scroll.
    void takeLayout_reactsToChangesOnly_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("requests");
        QTest::addColumn<std::optional<TranscriptScrollIntent>>("intent");
        QTest::newRow("same facts again") << "none" << 0 << std::optional<TranscriptScrollIntent>();
        QTest::newRow("a new last message")
            << "message" << 1 << std::optional(TranscriptScrollIntent::stickToBottom);
        QTest::newRow("the last message grows")
            << "content" << 1 << std::optional(TranscriptScrollIntent::followBottom);
        QTest::newRow("a turn ends") << "turn" << 0 << std::optional<TranscriptScrollIntent>();
    }
    void takeLayout_reactsToChangesOnly()
    {
        QFETCH(QString, change);
        QFETCH(int, requests);
        QFETCH(std::optional<TranscriptScrollIntent>, intent);
        Rig rig;
        TranscriptPinModel::LayoutFacts facts;
        facts.tailY = 1800;
        facts.viewportHeight = 800;
        facts.lastMessageID = QUuid::createUuid();
        facts.lastContentHash = 7;
        facts.turnActive = true;
        // Seeding with the same facts makes the first layout a baseline, so a session's opening
        // history requests no scroll (token stays 0).
        rig.model.seedSeenMessages(facts.lastMessageID, facts.lastContentHash, facts.turnActive);
        rig.model.takeLayout(facts);
        QCOMPARE(rig.model.transcriptScrollToken(), 0);

        if (change == "message") {
            facts.lastMessageID = QUuid::createUuid();
        } else if (change == "content") {
            facts.lastContentHash = 8;
        } else if (change == "turn") {
            facts.turnActive = false;
        }
        // A new last message asks to stick to the bottom and a grown one to follow it; a turn
        // ending asks for nothing. Taking the same facts a third time adds no request.
        rig.model.takeLayout(facts);
        QCOMPARE(rig.model.transcriptScrollToken(), requests);
        QCOMPARE(rig.model.transcriptScrollIntent(), intent);
        rig.model.takeLayout(facts);
        QCOMPARE(rig.model.transcriptScrollToken(), requests);
    }

    // A submitted message whose row is measured only in a later layout is pinned by that layout.
    void takeLayout_pinsTheSubmittedMessageOnceMeasured()
    {
        Rig rig;
        TranscriptPinModel::LayoutFacts facts;
        facts.tailY = 1000;
        facts.viewportHeight = 800;
        // A first layout with no message sets the baseline before the submit is armed.
        rig.model.takeLayout(facts);
        rig.model.armForSubmit();
        facts.lastMessageID = kUser;
        facts.lastIsUser = true;
        facts.lastContentHash = 1;
        rig.model.takeLayout(facts); // the row is not measured yet
        QCOMPARE(rig.model.pendingSubmittedPinMessageID(), std::optional<QUuid>(kUser));

        // Offset 1000 is the row's top with the view at 0, past 600, so the anchor is 0.34 again;
        // tail 60 below gives the same 468 target.
        rig.offsets[kUser] = 1000;
        facts.tailY = 1060;
        rig.model.takeLayout(facts);
        QCOMPARE(rig.model.pinnedMessageID(), std::optional<QUuid>(kUser));
        QCOMPARE(rig.model.transcriptScrollIntent(),
                 std::optional(TranscriptScrollIntent::pinSubmittedMessageInstantly));
        const auto animation = rig.model.takeSpacerAnimation();
        QVERIFY(animation);
        QCOMPARE(animation->to, 800 - 272 - 60.0);
    }

    void scrollMetrics_tellWhetherTheViewMoved_data()
    {
        QTest::addColumn<int>("offsetY");
        QTest::addColumn<bool>("nearBottom");
        QTest::addColumn<bool>("moved");
        QTest::newRow("same place") << 1000 << true << false;
        QTest::newRow("scrolled") << 1001 << true << true;
        QTest::newRow("left the bottom") << 1000 << false << true;
    }
    void scrollMetrics_tellWhetherTheViewMoved()
    {
        QFETCH(int, offsetY);
        QFETCH(bool, nearBottom);
        QFETCH(bool, moved);
        Rig rig;
        TranscriptScrollMetrics metrics;
        metrics.offsetY = 1000;
        // The first report counts as a move from the model's starting state; later reports move
        // only if the offset or the near-bottom flag differs.
        QVERIFY(rig.model.handleTranscriptScrollMetrics(metrics));
        metrics.offsetY = offsetY;
        metrics.isNearBottom = nearBottom;
        QCOMPARE(rig.model.handleTranscriptScrollMetrics(metrics), moved);
        QCOMPARE(rig.model.transcriptScrollOffsetY(), double(offsetY));
    }

    void following_onlyNearBottomAndUnpaused_data()
    {
        QTest::addColumn<bool>("nearBottom");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("follows");
        QTest::newRow("near, free") << true << false << false << true;
        QTest::newRow("far") << false << false << false << false;
        QTest::newRow("paused") << true << true << false << false;
        QTest::newRow("pinned") << true << false << true << false;
    }
    // Following needs all three: near the bottom, not paused by the user, and no pin. A grown
    // message then asks to follow (token 1), a new message to stick (token 2); otherwise the token
    // stays 0.
    void following_onlyNearBottomAndUnpaused()
    {
        QFETCH(bool, nearBottom);
        QFETCH(bool, paused);
        QFETCH(bool, pinned);
        QFETCH(bool, follows);
        Rig rig;
        rig.scrollTo(0, nearBottom);
        if (paused)
            rig.model.handleUserScrollInterrupt(false);
        if (pinned)
            rig.model.m_pinnedMessageID = kUser;
        rig.model.lastMessageContentChanged();
        QCOMPARE(rig.model.transcriptScrollToken(), follows ? 1 : 0);
        if (follows)
            QCOMPARE(rig.model.transcriptScrollIntent(), std::optional(TranscriptScrollIntent::followBottom));
        rig.model.handleLastMessageChange(QUuid::createUuid(), false);
        QCOMPARE(rig.model.transcriptScrollToken(), follows ? 2 : 0);
        if (follows)
            QCOMPARE(rig.model.transcriptScrollIntent(),
                     std::optional(TranscriptScrollIntent::stickToBottom));
    }

    void userScroll_pausesDuringTurnOnly_untilReleased_data()
    {
        QTest::addColumn<bool>("turnReady");
        QTest::addColumn<QString>("release");
        QTest::addColumn<bool>("pausedAfterScroll");
        QTest::newRow("during turn, released by scroll-to-latest") << false << "latest" << true;
        QTest::newRow("during turn, released by submit") << false << "submit" << true;
        QTest::newRow("during turn, released by a tab switch") << false << "reset" << true;
        QTest::newRow("after the turn: no pause") << true << "none" << false;
    }
    void userScroll_pausesDuringTurnOnly_untilReleased()
    {
        QFETCH(bool, turnReady);
        QFETCH(QString, release);
        QFETCH(bool, pausedAfterScroll);
        Rig rig;
        // The argument is whether the turn is ready: a scroll while a turn runs pauses
        // auto-scroll, one after it does not. Scrolling to the latest, arming a submit or
        // resetting with messages each lifts the pause; the "none" row checks that no pause was
        // set.
        rig.model.handleUserScrollInterrupt(turnReady);
        QCOMPARE(rig.model.userPausedTranscriptAutoScroll(), pausedAfterScroll);
        if (release == "latest")
            rig.model.scrollToLatest(true);
        else if (release == "submit")
            rig.model.armForSubmit();
        else if (release == "reset")
            rig.model.resetTranscript(true);
        QVERIFY(!rig.model.userPausedTranscriptAutoScroll());
    }

    void userScroll_dropsPendingPin_butKeepsActivePin()
    {
        Rig rig;
        rig.model.armForSubmit();
        // No offset for kUser in this rig, so the pin stays pending, and the user's scroll drops
        // it.
        rig.model.handleLastMessageChange(kUser, true); // pending: not measured
        rig.model.handleUserScrollInterrupt(false);
        QVERIFY(!rig.model.pendingSubmittedPinMessageID());

        Rig pinned;
        // Offset 100 is already measured, so the message is pinned as soon as it arrives, with no
        // pending step.
        pinned.offsets[kUser] = 100;
        pinned.model.armForSubmit();
        pinned.model.handleLastMessageChange(kUser, true);
        QCOMPARE(pinned.model.pinnedMessageID(), std::optional<QUuid>(kUser));
        const QUuid next = QUuid::createUuid();
        pinned.model.armForSubmit();
        pinned.model.handleLastMessageChange(next, true);
        // With a pin already active, the user's scroll leaves both the active pin and the newer
        // pending one.
        pinned.model.handleUserScrollInterrupt(false);
        QCOMPARE(pinned.model.pendingSubmittedPinMessageID(), std::optional<QUuid>(next));
        QCOMPARE(pinned.model.pinnedMessageID(), std::optional<QUuid>(kUser));
    }

    void scrollToLatest_releasesPin_andFollows_emptyDoesNothing()
    {
        Rig rig;
        // With no messages nothing is requested; with messages the pin is released and the frozen
        // 300 no longer counts toward the spacer.
        rig.model.scrollToLatest(false);
        QCOMPARE(rig.model.transcriptScrollToken(), 0);
        rig.model.m_pinnedMessageID = kUser;
        rig.model.setFrozenPinnedSpacerHeight(300);
        rig.model.scrollToLatest(true);
        QVERIFY(!rig.model.pinnedMessageID());
        QCOMPARE(rig.model.spacerHeight(), 0.0);
        QCOMPARE(rig.model.transcriptScrollIntent(), std::optional(TranscriptScrollIntent::followBottom));
    }

    void reset_restoresBottomOnlyWithMessages()
    {
        Rig rig;
        // Resetting without messages requests nothing. With messages it drops the pin, puts the
        // view at 0 near the bottom, and asks to restore to the bottom.
        rig.model.resetTranscript(false);
        QCOMPARE(rig.model.transcriptScrollToken(), 0);
        rig.model.m_pinnedMessageID = kUser;
        rig.scrollTo(400, false);
        rig.model.resetTranscript(true);
        QVERIFY(!rig.model.pinnedMessageID());
        QVERIFY(rig.model.scrollViewIsNearBottom());
        QCOMPARE(rig.model.transcriptScrollOffsetY(), 0.0);
        QCOMPARE(rig.model.transcriptScrollIntent(), std::optional(TranscriptScrollIntent::restoreToBottom));
    }

    void preserveLayout_recordsGroupScreenY_data()
    {
        QTest::addColumn<bool>("measured");
        QTest::addColumn<std::optional<int>>("anchor");
        QTest::addColumn<int>("viewportY");
        // Group at 1150 with the view at 1000 keeps its screen position 150; an unmeasured group
        // has no anchor and a screen position of 0. Either way the current offset 1000 is kept as
        // the fallback, and the first preservation carries token 1.
        QTest::newRow("measured group") << true << std::optional<int>(1150) << 150;
        QTest::newRow("unmeasured group") << false << std::optional<int>() << 0;
    }
    void preserveLayout_recordsGroupScreenY()
    {
        QFETCH(bool, measured);
        QFETCH(std::optional<int>, anchor);
        QFETCH(int, viewportY);
        Rig rig;
        QVERIFY(!rig.model.layoutPreservation());
        const QUuid group = QUuid::createUuid();
        if (measured)
            rig.offsets[group] = 1150;
        rig.scrollTo(1000);
        rig.model.preserveTranscriptLayout(group);
        const auto p = rig.model.layoutPreservation();
        QVERIFY(p);
        QCOMPARE(p->token, 1);
        QCOMPARE(p->anchorOffset, anchor);
        QCOMPARE(p->viewportY, viewportY);
        QCOMPARE(p->fallbackScrollY, 1000);
    }
};

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestTranscriptPinModel)
#include "tst_transcriptpinmodel.moc"
