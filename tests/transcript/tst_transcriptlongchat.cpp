#include "TranscriptPaneFixture.h"

// A long chat in the transcript pane: older rows taken in over turns, rows released far from the
// view and built again, rows built ahead while idle.
class TestTranscriptLongChat : public TranscriptPaneFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // A long chat shows its end at once and gets its older rows over the next event-loop turns; a
    // user who scrolled up meanwhile keeps what they look at when the older rows arrive above.
    void longChat_buildsOlderRowsLater_viewHoldsStill()
    {
        // Long enough for its older rows to come over several turns, and no longer: every row is
        // checked below.
        const int count = 10 * TranscriptPane::incrementalBuildThreshold;
        session()->setMessages(exchanges(count));
        QCoreApplication::processEvents();
        m_pane->sync();
        QVERIFY2(m_pane->isBuildingRows(), "a long chat's rows are not made in one turn");
        QVERIFY(m_pane->content()->rowCount() < count);
        const QUuid last = session()->messages().last().id;
        QVERIFY(m_pane->rowTop(last));
        QCOMPARE(offset(), maxOffset());

        wheel(0, 120);
        QCoreApplication::processEvents();
        m_pane->sync();
        const QUuid watched = m_pane->items().at(m_pane->items().size() - 3).id;
        const int watchedY = viewportY(watched);
        QVERIFY(offset() < maxOffset());
        while (m_pane->isBuildingRows()) {
            QCoreApplication::processEvents();
            QCOMPARE(viewportY(watched), watchedY);
        }
        settle();
        QCOMPARE(viewportY(watched), watchedY);
        // Rows far from the view are shown over idle turns, so a first trip up the chat is as
        // cheap as the next; the view does not move meanwhile.
        const auto allShown = [this] {
            for (int i = 0; i < m_pane->content()->rowCount(); ++i) {
                if (m_pane->content()->rowAt(i)->isHidden())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allShown(), 20000);
        QCOMPARE(viewportY(watched), watchedY);
        verifyAllRowsBuilt();
    }

    // Streaming goes on while the older rows are still being made: the reply's row follows the
    // deltas, the view stays at the end, and the build still ends with every row once, in order.
    void longChat_streamsWhileRowsAreBuilt()
    {
        const int count = 10 * TranscriptPane::incrementalBuildThreshold;
        session()->setMessages(exchanges(count));
        QCoreApplication::processEvents();
        m_pane->sync();
        QVERIFY(m_pane->isBuildingRows());
        session()->beginTurn(QStringLiteral("A question during the build"), QStringLiteral("t"));
        int deltas = 0;
        for (; m_pane->isBuildingRows() || deltas < 20; ++deltas) {
            session()->appendAssistantDelta(QStringLiteral("word%1 ").arg(deltas), QStringLiteral("t"));
            QCoreApplication::processEvents();
            m_pane->sync();
            if (deltas % 5 == 0)
                QVERIFY2(offset() == maxOffset(),
                         qPrintable(QStringLiteral("%1 of %2").arg(offset()).arg(maxOffset())));
        }
        session()->finishTurn(QStringLiteral("t"));
        settle();
        QCOMPARE(offset(), maxOffset());
        const ChatMessage& reply = session()->messages().last();
        QVERIFY(reply.content.endsWith(QStringLiteral("word%1 ").arg(deltas - 1)));
        QString shown;
        for (QLabel* label : m_pane->rowForID(reply.id)->findChildren<QLabel*>())
            shown += label->text();
        QVERIFY2(shown.contains(QStringLiteral("word%1").arg(deltas - 1)), qPrintable(shown.right(80)));
        QCOMPARE(int(m_pane->items().size()), count + 2);
        verifyAllRowsBuilt();
    }

    // The messages the older rows come from can go away mid-build (another chat, a shorter reload):
    // the build stops and the new messages are shown whole, whatever turn comes first.
    void longChat_messagesReplacedDuringBuild_showsTheNewOnes_data()
    {
        QTest::addColumn<bool>("otherSession");
        QTest::newRow("another chat") << true;
        QTest::newRow("same chat, fewer messages") << false;
    }
    void longChat_messagesReplacedDuringBuild_showsTheNewOnes()
    {
        QFETCH(bool, otherSession);
        session()->setMessages(exchanges(2000));
        QCoreApplication::processEvents();
        m_pane->sync();
        QVERIFY(m_pane->isBuildingRows());
        if (otherSession)
            m_sessions->newSession(m_workspace);
        session()->setMessages(exchanges(12));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        settle();
        QVERIFY(!m_pane->isBuildingRows());
        QCOMPARE(m_pane->content()->rowCount(), int(m_pane->items().size()));
        QCOMPARE(int(m_pane->items().size()), int(TranscriptItem::build(session()->messages()).size()));
        verifyAllRowsBuilt();
    }

    // Leaving a long chat: its rows vanish from the view at once and are deleted over the turns that
    // follow, not all in the turn that switched (which froze the window for seconds).
    void longChatLeft_rowsHiddenAtOnceDeletedOverTurns()
    {
        session()->setMessages(exchanges(2000));
        settle();
        QVERIFY(!m_pane->isBuildingRows());
        const int oldRows = m_pane->content()->rowCount();
        QVERIFY(oldRows > 1000);
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < oldRows; ++i)
            old << m_pane->content()->rowAt(i);

        session()->setMessages(exchanges(4));
        m_pane->sync();
        QCOMPARE(m_pane->content()->rowCount(), int(m_pane->items().size()));
        QSet<QWidget*> current;
        for (int i = 0; i < m_pane->content()->rowCount(); ++i)
            current.insert(m_pane->content()->rowAt(i));
        const auto leftAlive = [&] {
            return int(std::count_if(old.cbegin(), old.cend(), [&](const QPointer<QWidget>& row) {
                return row && !current.contains(row.data());
            }));
        };
        for (const QPointer<QWidget>& row : std::as_const(old)) {
            if (row && !current.contains(row.data()))
                QVERIFY(row->isHidden());
        }
        // One more turn, deferred deletions included.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QVERIFY2(leftAlive() > oldRows / 2, "the left rows were deleted together in one turn");
        QTRY_COMPARE(leftAlive(), 0);
        verifyAllRowsBuilt();
    }

    // A long chat keeps rows only near what is shown: a trip from its end to its start and back
    // builds each row again as the view reaches it, in order, and a group the user opened is open
    // again when the view comes back to it, as is the "copied" feedback of a reply copied just
    // before, which still returns to idle when its time is up.
    void longChat_scrolledEndToStartAndBack_rowsRebuiltInOrderWithTheirState()
    {
        session()->setMessages(history(834));
        QCOMPARE(session()->messages().size(), 2000);
        settle();
        QCOMPARE(offset(), maxOffset());
        const QList<TranscriptItem>& items = m_pane->items();
        QHash<QUuid, int> position;
        for (int i = 0; i < items.size(); ++i)
            position.insert(items.at(i).id, i);
        QUuid groupID;
        for (const TranscriptItem& item : items) {
            if (item.kind == TranscriptItem::Kind::toolGroup)
                groupID = item.id;
        }
        area()->verticalScrollBar()->setValue(*m_pane->rowTop(groupID) - 40);
        settle();
        auto* header = m_pane->rowForID(groupID)->findChild<QAbstractButton*>();
        QVERIFY(header->text().startsWith(QStringLiteral("▸")));
        QTest::mouseClick(header, Qt::LeftButton);
        settle();
        QVERIFY(header->text().startsWith(QStringLiteral("▾")));
        const QUuid replyID = items.at(position.value(groupID) - 1).id;
        const auto copyButton = [this, replyID] {
            QWidget* row = m_pane->rowForID(replyID);
            return row ? row->findChild<CopyActionButton*>() : nullptr;
        };
        const QPointer<CopyActionButton> copied = copyButton();
        QVERIFY(copied);
        QTest::mouseClick(copied, Qt::LeftButton);
        QCOMPARE(copied->state(), CopyActionButton::CopyState::copied);
        const QUuid otherReplyID = items.at(position.value(groupID) - 3).id;
        QCOMPARE(m_pane->rowForID(otherReplyID)->findChild<CopyActionButton*>()->state(),
                 CopyActionButton::CopyState::idle);

        // One step of a user dragging the scroller: the rows built in it, as item positions.
        const int step = area()->viewport()->height() / 2;
        const auto scrollBy = [&](int dy) {
            m_factory->order.clear();
            area()->verticalScrollBar()->setValue(offset() + dy);
            QCoreApplication::processEvents();
            m_pane->sync();
            QList<int> built;
            for (const QUuid& id : std::as_const(m_factory->order))
                built << position.value(id);
            return built;
        };
        QSet<int> rebuilt;
        int previousLowest = int(items.size());
        while (offset() > 0) {
            const QList<int> built = scrollBy(-step);
            verifyBuiltRowsInView();
            QVERIFY2(m_pane->content()->column().builtCount() < 100,
                     qPrintable(QString::number(m_pane->content()->column().builtCount())));
            for (int i : built) {
                QVERIFY2(i < previousLowest,
                         qPrintable(QStringLiteral("%1 after %2").arg(i).arg(previousLowest)));
                QVERIFY(!rebuilt.contains(i));
                rebuilt.insert(i);
            }
            if (!built.isEmpty())
                previousLowest = *std::min_element(built.cbegin(), built.cend());
        }
        QVERIFY(m_pane->rowForID(items.first().id));
        QCOMPARE(m_pane->rowForID(items.first().id)->y(), *m_pane->rowTop(items.first().id));
        QVERIFY(!m_pane->rowForID(groupID));
        QTRY_VERIFY(!copied); // released rows are deleted over the turns that follow

        int previousHighest = -1;
        while (offset() < maxOffset()) {
            const QList<int> built = scrollBy(step);
            verifyBuiltRowsInView();
            for (int i : built) {
                QVERIFY2(i > previousHighest,
                         qPrintable(QStringLiteral("%1 after %2").arg(i).arg(previousHighest)));
                previousHighest = std::max(previousHighest, i);
            }
        }
        QCOMPARE(previousHighest, int(items.size()) - 1);
        QVERIFY(m_pane->rowForID(groupID));
        QVERIFY(
            m_pane->rowForID(groupID)->findChild<QAbstractButton*>()->text().startsWith(QStringLiteral("▾")));
        QCOMPARE(offset(), maxOffset());
        QVERIFY(copyButton());
        QCOMPARE(copyButton()->state(), CopyActionButton::CopyState::copied);
        QCOMPARE(copyButton()->toolTip(), QStringLiteral("Copied"));
        QCOMPARE(m_pane->rowForID(otherReplyID)->findChild<CopyActionButton*>()->state(),
                 CopyActionButton::CopyState::idle);
        // The press's own return to idle, scheduled before its row went.
        m_factory->runPendingResets();
        QCOMPARE(copyButton()->state(), CopyActionButton::CopyState::idle);
        QCOMPARE(copyButton()->toolTip(), QStringLiteral("Copy response"));
    }

    // Rows ahead of the view, both ways, are built while the window is idle: a step of the view
    // (here three viewport heights, down and then up) finds the rows it shows built and placed, and
    // what is built stays bounded.
    void longChat_rowsAheadBuiltWhileIdle_stepFindsThemBuilt()
    {
        session()->setMessages(history(834));
        settle();
        area()->verticalScrollBar()->setValue(maxOffset() / 2);
        settle();
        const int h = area()->viewport()->height();
        for (const int dy : {3 * h, -3 * h}) {
            QTRY_VERIFY(!m_pane->isBuildingAhead());
            m_factory->order.clear();
            area()->verticalScrollBar()->setValue(offset() + dy);
            QVERIFY2(m_factory->order.isEmpty(),
                     qPrintable(QStringLiteral("%1 rows built by the step").arg(m_factory->order.size())));
            verifyBuiltRowsInView();
        }
        QTRY_VERIFY(!m_pane->isBuildingAhead());
        QVERIFY2(m_pane->content()->column().builtCount() < 100,
                 qPrintable(QString::number(m_pane->content()->column().builtCount())));
    }

    // The reply streaming into the last row keeps that row wherever the user scrolls meanwhile.
    void streamedReply_neverReleasesItsRow()
    {
        // Long enough for the rows near its start to be far from its end.
        session()->setMessages(exchanges(10 * TranscriptPane::incrementalBuildThreshold));
        settle();
        session()->beginTurn(QStringLiteral("A question"), QStringLiteral("t"));
        session()->appendAssistantDelta(QStringLiteral("first "), QStringLiteral("t"));
        settle();
        const QUuid replyID = session()->messages().last().id;
        const QPointer<QWidget> row = m_pane->rowForID(replyID);
        QVERIFY(row);
        wheel(0, 120);
        for (int i = 0; offset() > 0; ++i) {
            area()->verticalScrollBar()->setValue(offset() - area()->viewport()->height());
            session()->appendAssistantDelta(QStringLiteral("word%1 ").arg(i), QStringLiteral("t"));
            settle();
            QVERIFY(row);
            QCOMPARE(m_pane->rowForID(replyID), row.data());
        }
        QCOMPARE(m_factory->created.value(replyID), 1);
        QVERIFY(m_pane->content()->column().builtCount() < 100);
        session()->finishTurn(QStringLiteral("t"));
        settle();
        // Finished, it is a row like the others: far from the view, it goes.
        QTRY_VERIFY(!row);
    }
};

QTEST_MAIN(TestTranscriptLongChat)
#include "tst_transcriptlongchat.moc"
