/*
 * Qt Test cases that drive a TranscriptPane through the fixture's ChatSession and check where rows
 * land on screen. Each test changes the session (setMessages, beginTurn, appendAssistantDelta,
 * applyToolCall, beginCancel, finishTurn), lets the pane catch up with settle() or with sync() and
 * processEvents, and then reads scroll offsets, row positions, the pin model and what m_factory
 * recorded. The pin needs a fixed order of calls: armPinForSubmit comes before beginTurn, so the
 * user message that beginTurn adds is the one pinned. Some tests build a second pane with
 * ownRowsPane, or a bare TranscriptScrollArea, when they need the pane's own rows or the scroll
 * logic alone.
 */
#include "TranscriptPaneFixture.h"

#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/ShimmerText.h"

#include <QClipboard>

#include <QPainter>
#include <QScreen>

// The transcript pane: placement, the pin and its spacer, following the bottom, the user taking over.
class TestTranscriptPane : public TranscriptPaneFixture
{
    Q_OBJECT

    // A pane with the transcript's own rows, on the fixture's session, shown in place of the fixture's.
    std::unique_ptr<TranscriptPane> ownRowsPane()
    {
        // The fixture's pane is hidden so that only the new pane is on screen when the window grab
        // compares pixels.
        m_pane->hide();
        auto pane = std::make_unique<TranscriptPane>([] { return true; });
        pane->resize(640, 420);
        // Both panes now watch the same session, so every change a test makes reaches both unless
        // the fixture's pane is detached.
        pane->setSession(session());
        pane->show();
        // If the window never gets exposed the caller gets nullptr, and each caller checks it with
        // QVERIFY before it dereferences it.
        if (!QTest::qWaitForWindowExposed(pane.get()))
            return nullptr;
        return pane;
    }

private slots:
    // Qt Test runs init and cleanup around every test function and every data row, so each case
    // starts from a fresh fixture.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // While a reply streams, the window shows what the rows draw: a row that grows at its end repaints
    // on screen all that changed, however little it repaints.
    void streamedReply_screenShowsWhatTheRowsDraw()
    {
        // The fixture's pane is still attached to the session here and rebuilds its rows
        // alongside, but only the returned pane is grabbed.
        const std::unique_ptr<TranscriptPane> shown = ownRowsPane();
        QVERIFY(shown);
        TranscriptPane& pane = *shown;
        session()->setMessages(history(6));
        const QString turn = QStringLiteral("turn");
        // The pin is armed before the turn begins, so the user message that beginTurn adds is
        // pinned while the reply grows below it.
        pane.armPinForSubmit();
        session()->beginTurn(QStringLiteral("Write the change"), turn);
        // The reply mixes a heading, a list with inline code and links, a fenced code block and a
        // wrapping paragraph, so the streamed row changes layout in several different ways.
        QString reply = QStringLiteral("## Plan\n\n");
        for (int i = 0; i < 8; ++i)
            reply += QStringLiteral("- Step %1: keep `value_%1`, then [check](https://example.com/%1) it.\n")
                         .arg(i);
        reply += QStringLiteral("\n```python\n");
        for (int i = 0; i < 6; ++i)
            reply += QStringLiteral("def handler_%1(event):\n    return {\"id\": %1}  # step\n").arg(i);
        reply +=
            QStringLiteral("```\n\nA closing paragraph that explains the trade-offs in plain words, long "
                           "enough to wrap. Then one more sentence.\n\nThe end.\n");
        // It feeds 17 characters per delta, so chunk boundaries fall at arbitrary points inside
        // words, code spans and fence markers.
        for (qsizetype at = 0; at < reply.size(); at += 17) {
            session()->appendAssistantDelta(reply.mid(at, 17), turn);
            // Three rounds of sync and event processing give layout and repaint the chance to
            // finish before the screen is read.
            for (int i = 0; i < 3; ++i) {
                pane.sync();
                QCoreApplication::processEvents();
            }
            // grabWindow reads what the window system shows, while grab() on the next line renders
            // the widgets afresh; both are converted to RGB32 so that the comparison looks only at
            // pixels.
            QImage onScreen =
                pane.screen()->grabWindow(pane.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            QImage drawn = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The activity line's shimmer and the scroller's fade move with the clock; they are left out.
            QList<QWidget*> moving;
            for (QWidget* shimmer : pane.findChildren<ShimmerText*>())
                moving << shimmer;
            for (QWidget* scroller : pane.findChildren<ThinScroller*>())
                moving << scroller;
            for (const QWidget* widget : moving) {
                // Each moving widget is mapped into pane coordinates, because both images have the
                // pane's own coordinates.
                const QRect at(widget->mapTo(&pane, QPoint(0, 0)), widget->size());
                QPainter(&onScreen).fillRect(at, Qt::black);
                QPainter(&drawn).fillRect(at, Qt::black);
            }
            // The failure message counts characters sent so far; on the last chunk at + 17 can run
            // past the reply's length.
            if (onScreen != drawn)
                QFAIL(qPrintable(
                    QStringLiteral("after %1 characters the screen shows otherwise").arg(at + 17)));
        }
    }

    void emptyChat_showsLine_noButton_clickActivatesComposer()
    {
        // The empty-state line names the workspace that the fixture opened.
        QCOMPARE(m_pane->emptyStateText(),
                 QStringLiteral("New chat with %1. Type below.").arg(m_workspace.name));
        // In the body font, the composer's.
        QCOMPARE(m_pane->content()->emptyState()->font().pixelSize(), UiFont::system(13).pixelSize());
        QVERIFY(!m_pane->scrollToLatestButton()->isVisible());
        QSignalSpy activate(m_pane.get(), &TranscriptPane::activateComposer);
        // A click anywhere on the empty content area, here at (5, 5), must emit activateComposer
        // exactly once.
        QTest::mouseClick(m_pane->content(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(activate.count(), 1);
    }

    void activityLine_followsTurnStatus()
    {
        QCOMPARE(m_pane->activityText(), QString());
        session()->beginTurn(QStringLiteral("hi"), QStringLiteral("t"));
        settle();
        // Starting a turn sets the activity line to Thinking and clears the empty-state line.
        QCOMPARE(m_pane->activityText(), QStringLiteral("Thinking"));
        QVERIFY(m_pane->emptyStateText().isEmpty());
        session()->appendAssistantDelta(QStringLiteral("Hel"), QStringLiteral("t"));
        settle();
        // The first delta of reply text does not change the activity text.
        QCOMPARE(m_pane->activityText(), QStringLiteral("Thinking"));
        session()->beginCancel();
        settle();
        // beginCancel switches the line to Stopping before the turn has finished.
        QCOMPARE(m_pane->activityText(), QStringLiteral("Stopping"));
        session()->finishTurn(QStringLiteral("t"));
        settle();
        QCOMPARE(m_pane->activityText(), QString());
    }

    // A reply of tens of megabytes streams without the session copying it whole with each delta: the
    // transcript keeps none of it while it streams, and still copies it whole when asked to.
    void longStreamingReply_staysTheSessionsOwn_andCopiesWhole()
    {
        const std::unique_ptr<TranscriptPane> shown = ownRowsPane();
        QVERIFY(shown);
        TranscriptPane& pane = *shown;
        ChatSession* chat = session();
        // Detaching is undone at the end of the test, where the fixture's pane gets the session
        // back.
        m_pane->setSession(nullptr); // the fixture's stand-in rows keep whole texts
        const QString turn = QStringLiteral("t");
        chat->beginTurn(QStringLiteral("dump it"), turn);
        chat->appendAssistantDelta(QStringLiteral("Here:\n\n"), turn);
        // Each piece is 5 × 20000 = 100,000 characters, so after eight pieces and the 7-character
        // opening the reply holds 800,007 characters.
        const QString piece = QStringLiteral("word ").repeated(20000);
        for (int k = 0; k < 8; ++k) {
            chat->appendAssistantDelta(piece, turn);
            // The row for the streaming message may only appear after a later event pass, so the
            // lookup is retried.
            QTRY_VERIFY(pane.rowForID(chat->messages().last().id));
            settle();
            // isDetached is true only when no other QString shares the message's buffer, so
            // nothing in the pane kept a shallow copy of the text; the message names the round k
            // that failed.
            QVERIFY2(chat->messages().last().content.isDetached(), qPrintable(QString::number(k)));
        }
        auto* reply = pane.rowForID(chat->messages().last().id)->findChild<AssistantMarkdownResponse*>();
        // finishTurn is never called, so the copies below are taken from a reply that is still
        // streaming.
        QVERIFY(reply && reply->isStreaming());
        QGuiApplication::clipboard()->clear();
        reply->copyRawMarkdown();
        // The raw copy must match the session's content character for character.
        QCOMPARE(QGuiApplication::clipboard()->text(), chat->messages().last().content);
        QGuiApplication::clipboard()->clear();
        reply->copyDisplayMarkdown();
        // The display copy is checked only by length, equal to the content's length.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), chat->messages().last().content.size());
        // Reattaching the fixture's pane returns the fixture to the state the test began in.
        m_pane->setSession(chat);
    }

    void onlyLastStreamingAssistant_isStreaming()
    {
        session()->beginTurn(QStringLiteral("hi"), QStringLiteral("t"));
        session()->appendAssistantDelta(QStringLiteral("first"), QStringLiteral("t"));
        settle();
        const QUuid first = session()->messages().last().id;
        QVERIFY(m_factory->streaming.value(first));
        // The call has id c1, name read and arguments {}, and both optional fields are left empty.
        session()->applyToolCall(QStringLiteral("c1"), QStringLiteral("read"), QStringLiteral("{}"),
                                 std::nullopt, std::nullopt, QStringLiteral("t"));
        settle();
        QVERIFY(!m_factory->streaming.value(first)); // a tool group follows it now
        session()->appendAssistantDelta(QStringLiteral("second"), QStringLiteral("t"));
        settle();
        const QUuid second = session()->messages().last().id;
        // Text that arrives after the tool group starts a new assistant message, not an extension
        // of the first.
        QVERIFY(second != first);
        QVERIFY(m_factory->streaming.value(second));
        session()->finishTurn(QStringLiteral("t"));
        settle();
        QVERIFY(!m_factory->streaming.value(second));
        QCOMPARE(m_pane->items().size(), 4); // user, reply, group, reply
    }

    void submittedMessage_isPinned_andStaysPutWhileReplyStreams()
    {
        // submitInLongChat comes from the fixture and returns the id of the user message it
        // submitted.
        const QUuid user = submitInLongChat();
        QCOMPARE(m_pane->pinModel().pinnedMessageID(), std::optional<QUuid>(user));
        const int h = area()->viewport()->height();
        // Submitted at the bottom of a long chat: the row lay low, so it is pinned at 34 percent.
        const int pinnedY = viewportY(user);
        // A one-pixel tolerance absorbs rounding; with a 400-pixel viewport, for example, the
        // expected line is lround(136.0) = 136.
        QVERIFY2(std::abs(pinnedY - int(std::lround(0.34 * h))) <= 1, qPrintable(QString::number(pinnedY)));
        QVERIFY(area()->controller().shouldMaintainPinnedOffset());

        // Fifty deltas, with a paragraph break added when i is 0, 7, 14, 21, 28, 35, 42 and 49, so
        // the reply grows both inside a line and by new blocks.
        for (int i = 0; i < 50; ++i) {
            session()->appendAssistantDelta(
                QStringLiteral("word %1 of a reply that keeps on growing ").arg(i), QStringLiteral("turn-1"));
            if (i % 7 == 0)
                session()->appendAssistantDelta(QStringLiteral("\n\nA new paragraph.\n"),
                                                QStringLiteral("turn-1"));
            settle();
            // The pinned row must not move by even one pixel after any delta.
            QCOMPARE(viewportY(user), pinnedY);
        }
        // The reply now runs far below the visible area: the button offers the way down.
        QTRY_VERIFY(m_pane->scrollToLatestButton()->isVisible());
        session()->finishTurn(QStringLiteral("turn-1"));
        settle();
        QCOMPARE(viewportY(user), pinnedY); // the pin outlives the turn
    }

    // Armed for a message that never came, then another chat opened whose last message is the user's:
    // the arming went with the chat it was made in, and the other opens at its end, nothing pinned.
    // (Armed after the switch, before the pane's first pass, it is the new chat's: see the long chat
    // tests.)
    void pinArmedBeforeAnotherChatOpens_goesWithThePreviousChat()
    {
        // The arming below happens in this three-exchange chat, before the switch to another chat.
        session()->setMessages(history(3));
        settle();
        m_pane->armPinForSubmit();
        QList<ChatMessage> other = history(5);
        // The other chat ends on a user message, the shape that a freshly submitted chat has.
        other << ChatMessage::make(ChatMessage::Role::user, QStringLiteral("A question never answered"));
        m_sessions->openSession(QStringLiteral("other-chat"), m_workspace, other);
        settle();
        // None of the three pin fields survives the switch: nothing pinned, nothing pending, no
        // pending user message.
        QVERIFY(!m_pane->pinModel().pinnedMessageID());
        QVERIFY(!m_pane->pinModel().pendingSubmittedPinMessageID());
        QVERIFY(!m_pane->pinModel().pendingPinUserMessage());
        QCOMPARE(offset(), maxOffset());
    }

    // With motion: the spacer grows from 0 to its height; a pin that the short document cannot reach
    // yet takes hold as soon as the spacer makes room, and then holds.
    void pinInShortChat_waitsForSpacer_thenHolds_data()
    {
        // One row's content ends above the viewport's bottom and the other's just below it, so the
        // document cannot at first scroll the new message up to the pin line.
        QTest::addColumn<int>("pairs");
        QTest::newRow("content shorter than the viewport") << 1;
        QTest::newRow("content a little taller") << 6;
    }
    void pinInShortChat_waitsForSpacer_thenHolds()
    {
        QFETCH(int, pairs);
        // With motion allowed the spacer animates, which is the case in which the pin must wait
        // for room.
        m_reduceMotion = false;
        session()->setMessages(history(pairs));
        settle();
        m_pane->armPinForSubmit();
        session()->beginTurn(QStringLiteral("Short one"), QStringLiteral("turn-1"));
        settle();
        const QUuid user = session()->messages().last().id;
        // The pin takes hold only once the spacer has grown enough, so the check is retried.
        QTRY_VERIFY(m_pane->pinModel().pinnedMessageID() == std::optional<QUuid>(user));
        const double h = area()->viewport()->height();
        const int top = *m_pane->rowTop(user);
        // The line it is held at: 34 percent, or higher when the document cannot scroll that far up.
        const int expectedY = std::min(top, int(std::lround(0.34 * h)));
        // The spacer grows to fill the viewport below the anchor line that the content does not.
        const int below = m_pane->content()->tailY() - *m_pane->rowTop(user);
        // A worked case: viewport 400, anchor 136 and 100 pixels of content from the row to the
        // tail give 400 − 136 − 100 = 164 pixels of spacer.
        const int expectedSpacer = std::max(0, int(std::lround(h - m_pane->pinModel().pinAnchorY())) - below);
        // A zero spacer would not test the waiting at all, so the data rows must call for a real
        // one.
        QVERIFY(expectedSpacer > 0);
        // Its last frame may come late on a busy machine: the height it ends at is what holds.
        QTRY_VERIFY(!m_pane->isAnimatingSpacer() &&
                    std::abs(m_pane->content()->spacerHeight() - expectedSpacer) <= 1);
        // The scroll animation has to end as well before the row's position is measured.
        QTRY_VERIFY(!area()->isAnimating());
        settle();
        QCOMPARE(viewportY(user), expectedY);
        QVERIFY(area()->controller().shouldMaintainPinnedOffset());
        const int spacer = m_pane->content()->spacerHeight();

        for (int i = 0; i < 10; ++i) {
            session()->appendAssistantDelta(QStringLiteral("More words\n\n"), QStringLiteral("turn-1"));
            settle();
            QCOMPARE(viewportY(user), expectedY);
        }
        QCOMPARE(m_pane->content()->spacerHeight(), spacer); // frozen while the reply grows
    }

    void dividerDrag_keepsWidth_rewrapsOnceAfter()
    {
        // The flag goes in as the pane's third constructor argument; while it is true the pane
        // behaves as if the divider were being dragged.
        ViewFlag resizing;
        TranscriptPane pane([] { return true; }, nullptr, &resizing);
        pane.resize(640, 480);
        pane.setSession(session());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        session()->setMessages(history(5));
        // A local copy of settle(), because this pane is not the fixture's.
        auto settlePane = [&] {
            for (int i = 0; i < 6; ++i) {
                QCoreApplication::processEvents();
                pane.sync();
            }
        };
        settlePane();
        // contentIdentity and the column width are recorded so the drag can be shown to leave both
        // untouched.
        const QString before = pane.contentIdentity();
        const int column = pane.content()->columnWidth();
        resizing.setValue(true);
        // While the flag is set, shrinking to 400 wide changes neither the identity nor the
        // column.
        pane.resize(400, 480);
        settlePane();
        QCOMPARE(pane.contentIdentity(), before);
        QCOMPARE(pane.content()->columnWidth(), column);
        // Releasing the flag lets the pane rewrap for the new width, so the identity changes and
        // the column narrows.
        resizing.setValue(false);
        settlePane();
        QVERIFY(pane.contentIdentity() != before);
        QVERIFY(pane.content()->columnWidth() < column);
    }

    void userTakeover_pausesFollowing_untilReleased_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("release");
        // Three ways of taking over, each paired with one of three ways of letting go.
        QTest::newRow("wheel, scroll-to-latest") << "wheel"
                                                 << "latest";
        QTest::newRow("wheel, submit") << "wheel"
                                       << "submit";
        QTest::newRow("wheel, tab switch") << "wheel"
                                           << "tab";
        QTest::newRow("page up, scroll-to-latest") << "pageup"
                                                   << "latest";
        QTest::newRow("scroller drag, scroll-to-latest") << "drag"
                                                         << "latest";
    }
    void userTakeover_pausesFollowing_untilReleased()
    {
        QFETCH(QString, how);
        QFETCH(QString, release);
        submitInLongChat();
        session()->appendAssistantDelta(QStringLiteral("Start of the reply."), QStringLiteral("turn-1"));
        settle();
        if (how == "wheel") {
            // A positive vertical wheel delta scrolls up, away from the growing reply.
            wheel(0, 120);
        } else if (how == "pageup") {
            area()->setFocus();
            QTest::keyClick(area(), Qt::Key_PageUp);
        } else {
            // The drag is imitated by holding the slider down around a 200-pixel move up, so the
            // change counts as a drag of the scroller.
            auto* scroller = area()->findChild<ThinScroller*>();
            QVERIFY(scroller);
            scroller->setSliderDown(true);
            scroller->setValue(scroller->value() - 200);
            scroller->setSliderDown(false);
        }
        settle();
        // Any of the three gestures pauses auto-scroll and stops the pinned offset from being
        // held.
        QVERIFY(m_pane->pinModel().userPausedTranscriptAutoScroll());
        QVERIFY(!area()->controller().shouldMaintainPinnedOffset());
        // The offset is recorded so that the twenty deltas below can be shown not to move the
        // view.
        const int where = offset();
        for (int i = 0; i < 20; ++i) {
            session()->appendAssistantDelta(QStringLiteral(" more text\n"), QStringLiteral("turn-1"));
            settle();
        }
        QCOMPARE(offset(), where); // nothing fights the user

        if (release == "latest") {
            // Scrolling to the latest clears the pin and starts following the bottom again.
            m_pane->scrollToLatest();
            settle();
            QCOMPARE(offset(), maxOffset());
            QVERIFY(!m_pane->pinModel().pinnedMessageID());
            session()->appendAssistantDelta(QStringLiteral("\nand again\nand again\n"),
                                            QStringLiteral("turn-1"));
            settle();
            QCOMPARE(offset(), maxOffset()); // following the bottom again
        } else if (release == "submit") {
            // A new submit, armed first as always, pins the new user message and ends the pause.
            session()->finishTurn(QStringLiteral("turn-1"));
            m_pane->armPinForSubmit();
            session()->beginTurn(QStringLiteral("Next"), QStringLiteral("turn-2"));
            settle();
            QCOMPARE(m_pane->pinModel().pinnedMessageID(),
                     std::optional<QUuid>(session()->messages().last().id));
        } else {
            // Opening a new chat and selecting the first one again shows it from its bottom, with
            // no pin.
            const QString id = session()->sessionID();
            m_sessions->newSession(m_workspace);
            settle();
            m_sessions->selectSession(id, m_workspace);
            settle();
            QCOMPARE(offset(), maxOffset());
            QVERIFY(!m_pane->pinModel().pinnedMessageID());
        }
        // Whichever way it was released, the pause is over.
        QVERIFY(!m_pane->pinModel().userPausedTranscriptAutoScroll());
    }

    void scrollAfterTurn_doesNotPause_horizontalWheelDoesNotCount()
    {
        session()->setMessages(history(30));
        settle();
        wheel(120, 120); // equal: not vertical
        settle();
        // A wheel with equal horizontal and vertical parts does not bump the user scroll epoch.
        QCOMPARE(area()->controller().userScrollEpoch(), 0);
        wheel(0, 120);
        settle();
        // A vertical wheel bumps the epoch to 1, yet with no turn running it does not pause
        // following.
        QCOMPARE(area()->controller().userScrollEpoch(), 1);
        QVERIFY(!m_pane->pinModel().userPausedTranscriptAutoScroll());
    }

    void expandingGroup_keepsItsHeaderInPlace_data()
    {
        QTest::addColumn<int>("headerY");
        QTest::newRow("near the top") << 40;
        QTest::newRow("mid-screen") << 200;
    }
    void expandingGroup_keepsItsHeaderInPlace()
    {
        QFETCH(int, headerY);
        session()->setMessages(history(30));
        settle();
        // The group after the 15th reply.
        const TranscriptItem* group = nullptr;
        for (const TranscriptItem& item : m_pane->items()) {
            // The search takes the first tool group whose first message index is above 30.
            if (item.kind == TranscriptItem::Kind::toolGroup && item.first > 30) {
                group = &item;
                break;
            }
        }
        QVERIFY(group);
        const QUuid id = group->id;
        // Scrolling is set so that the group's header sits headerY pixels below the top of the
        // viewport.
        area()->verticalScrollBar()->setValue(*m_pane->rowTop(id) - headerY);
        settle();
        QCOMPARE(viewportY(id), headerY);
        // The first button found in the group's row is taken as its header.
        auto* header = m_pane->rowForID(id)->findChild<QAbstractButton*>();
        QVERIFY(header);
        const int height = m_pane->rowForID(id)->height();
        // Two clicks expand and then collapse the group, and after each one the header stays
        // within a pixel of headerY.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(header, Qt::LeftButton);
            settle();
            QVERIFY(std::abs(viewportY(id) - headerY) <= 1);
        }
        // After the two toggles the row is back to its original height.
        QCOMPARE(m_pane->rowForID(id)->height(), height);
        // Each toggle moves the layout preservation token, so after two toggles it is at least 2.
        QVERIFY(m_pane->pinModel().transcriptLayoutPreservationToken() >= 2);
    }

    void tabSwitch_showsEachChatFromItsBottom()
    {
        session()->setMessages(history(30));
        settle();
        const QString first = session()->sessionID();
        // Scrolling to 100 leaves the first chat away from its bottom before the switch.
        area()->verticalScrollBar()->setValue(100);
        settle();
        m_sessions->newSession(m_workspace);
        settle();
        QVERIFY(session()->sessionID() != first);
        // The new chat is empty, so its empty-state line shows.
        QVERIFY(!m_pane->emptyStateText().isEmpty());
        m_sessions->selectSession(first, m_workspace);
        settle();
        QVERIFY(maxOffset() > 0);
        // Back on the first chat, the view sits at its bottom again and not at 100, and the
        // scroll-to-latest button is not shown.
        QCOMPARE(offset(), maxOffset());
        QVERIFY(!m_pane->scrollToLatestButton()->isShown());
    }

    // One rule places a chat shorter than the view: at the bottom, against the composer, until a
    // submitted message is pinned, then at the top. A resize keeps the placement; switching tabs
    // releases the pin, so the chat shown again sits at the bottom.
    void shortChat_placement_followsThePinOnly_data()
    {
        QTest::addColumn<bool>("submitted");
        QTest::newRow("one message") << false;
        QTest::newRow("message and reply") << false;
        QTest::newRow("submitted, pinned") << true;
    }
    void shortChat_placement_followsThePinOnly()
    {
        QFETCH(bool, submitted);
        // Two rows share submitted = false, so the data tag tells them apart.
        const bool oneMessage = QByteArray(QTest::currentDataTag()) == "one message";
        QList<ChatMessage> messages = exchanges(2);
        // Dropping the last message leaves the one-message case.
        if (oneMessage)
            messages.removeLast();
        session()->setMessages(messages);
        settle();
        if (submitted) {
            m_pane->armPinForSubmit();
            session()->beginTurn(QStringLiteral("Short one"), QStringLiteral("turn-1"));
            settle();
            QTRY_VERIFY(m_pane->pinModel().pinnedMessageID().has_value());
            session()->appendAssistantDelta(QStringLiteral("A reply."), QStringLiteral("turn-1"));
            session()->finishTurn(QStringLiteral("turn-1"));
        }
        const QUuid first = session()->messages().first().id;
        // At the bottom means the first row starts below a third of the viewport and the last row
        // ends less than 60 pixels above the viewport's bottom.
        const auto atBottom = [&] {
            settle();
            const int h = area()->viewport()->height();
            QWidget* last = m_pane->rowForID(session()->messages().last().id);
            const int lastBottom = viewportY(session()->messages().last().id) + last->height();
            return viewportY(first) > h / 3 && h - lastBottom < 60;
        };
        const auto atTop = [&] {
            settle();
            // At the top means the first row sits exactly at the content view's top padding.
            return viewportY(first) == TranscriptContentView::paddingTop;
        };

        QVERIFY(submitted ? atTop() : atBottom());
        // The placement is checked at a larger size and again back at the original one.
        m_pane->resize(700, 560);
        QVERIFY(submitted ? atTop() : atBottom());
        m_pane->resize(640, 480);
        QVERIFY(submitted ? atTop() : atBottom());

        const QString shown = session()->sessionID();
        // Opening and then closing another chat returns to this one with its pin released.
        ChatSession* other = m_sessions->newSession(m_workspace);
        settle();
        m_sessions->closeSession(other->sessionID(), m_workspace);
        settle();
        QCOMPARE(session()->sessionID(), shown);
        QVERIFY(!m_pane->pinModel().pinnedMessageID());
        QVERIFY(atBottom());
        m_pane->resize(700, 560);
        QVERIFY(atBottom());
    }

    void newMessageWithoutPin_followsBottomWhileNear()
    {
        session()->setMessages(history(30));
        settle();
        QCOMPARE(offset(), maxOffset());
        // No pin is armed, so the pane follows the bottom after every delta.
        session()->beginTurn(QStringLiteral("no pin armed"), QStringLiteral("t"));
        for (int i = 0; i < 10; ++i) {
            session()->appendAssistantDelta(QStringLiteral("line %1\n").arg(i), QStringLiteral("t"));
            settle();
            QCOMPARE(offset(), maxOffset());
        }
        QVERIFY(!m_pane->pinModel().pinnedMessageID());
    }

    void documentWithoutBottomRestore_opensAtTop_conversationAtEnd_data()
    {
        QTest::addColumn<bool>("conversation");
        QTest::newRow("document") << false;
        QTest::newRow("conversation") << true;
    }
    void documentWithoutBottomRestore_opensAtTop_conversationAtEnd()
    {
        QFETCH(bool, conversation);
        TranscriptScrollInputs in;
        // Only the conversation row sets a bottom-restore identity, and that decides whether the
        // view opens at its end.
        in.contentIdentity = QStringLiteral("readme|w40");
        if (conversation)
            in.bottomRestoreIdentity = QStringLiteral("session");
        TranscriptScrollArea view(in);
        // Two hundred wrapped lines make the document much taller than the 300-pixel view, which
        // the check on the maximum confirms.
        auto* label = new QLabel(QStringLiteral("A long document.\n").repeated(200));
        label->setWordWrap(true);
        view.setDocument(label);
        view.update(in);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QVERIFY(view.verticalScrollBar()->maximum() > 1000);
        // Without a bottom-restore identity the view opens at offset 0, and with one at the
        // maximum.
        QCOMPARE(view.offset(), conversation ? view.verticalScrollBar()->maximum() : 0);
    }

    // A turn of hundreds of tool calls, one arriving at a time: the group is handed the session's own
    // run (never a copy of it) and told which call is new, so each call costs the same however long
    // the run has grown.
    void toolRunGrowing_handsTheGroupItsRunInPlace_andNamesTheNewCall()
    {
        session()->beginTurn(QStringLiteral("go"), QStringLiteral("t"));
        // The first call, c0, creates the group that the later calls grow.
        session()->applyToolCall(QStringLiteral("c0"), QStringLiteral("read"), QStringLiteral("{}"),
                                 std::nullopt, std::nullopt, QStringLiteral("t"));
        settle();
        for (int i = 1; i < 300; ++i) {
            // Updates are cleared before each call, so only the updates caused by that call are
            // checked.
            m_factory->groupUpdates.clear();
            session()->applyToolCall(QStringLiteral("c%1").arg(i), QStringLiteral("read"),
                                     QStringLiteral("{}"), std::nullopt, std::nullopt, QStringLiteral("t"));
            settle();
            QVERIFY(!m_factory->groupUpdates.isEmpty());
            for (const RecordingFactory::GroupUpdate& update : std::as_const(m_factory->groupUpdates)) {
                // The data pointer must be the address of the session's second message, so the
                // group reads the run in place.
                QCOMPARE(update.data, session()->messages().constData() + 1);
                // The count covers every call so far: i + 1 after call c<i>.
                QCOMPARE(update.count, i + 1);
                // The changed index names either the newest call or the one before it.
                QVERIFY2(update.changedIndex == i || update.changedIndex == i - 1,
                         qPrintable(QString::number(update.changedIndex)));
            }
        }
        QCOMPARE(m_pane->items().size(), 2); // the question and one group
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the class with Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestTranscriptPane)
#include "tst_transcriptpane.moc"
