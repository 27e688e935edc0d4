#include "TranscriptPaneFixture.h"

#include <QDeadlineTimer>

// A long chat in the transcript pane: older rows taken in over turns while the view holds still or
// a reply streams, the chat replaced mid-build, and a long chat left.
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

    // A message sent right after a long chat is opened, while its older rows still come in above, is
    // what the view shows from its first move on: never content far above the end.
    void longChat_sentWhileOlderRowsComeIn_firstShowsTheSentMessage()
    {
        // Long enough that its older rows come over many turns.
        session()->setMessages(history(4000));
        QCoreApplication::processEvents();
        m_pane->sync();
        QVERIFY(m_pane->isBuildingRows());
        QCOMPARE(offset(), maxOffset());

        m_pane->armPinForSubmit();
        session()->beginTurn(QStringLiteral("A question sent at once"), QStringLiteral("turn-1"));
        const QUuid sent = session()->messages().last().id;
        // Every place the view is moved to while the older rows come in: the sent message is there,
        // once it has a row.
        struct Frame
        {
            int offset = 0;
            int max = 0;
            std::optional<int> sentTop;
        };
        QList<Frame> frames;
        QObject watcher;
        connect(area()->verticalScrollBar(), &QScrollBar::valueChanged, &watcher, [&] {
            frames.append({offset(), maxOffset(), m_pane->rowTop(sent)});
        });
        // However many turns the build takes on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(!m_pane->isBuildingRows() && m_pane->pinModel().pinnedMessageID(), 60000);
        QCOMPARE(m_pane->pinModel().pinnedMessageID(), std::optional<QUuid>(sent));
        QVERIFY(!frames.isEmpty());
        const int height = area()->viewport()->height();
        for (int i = 0; i < frames.size(); ++i) {
            const Frame& f = frames.at(i);
            const QString where = QStringLiteral("frame %1: offset %2 of %3, sent at %4")
                                      .arg(i)
                                      .arg(f.offset)
                                      .arg(f.max)
                                      .arg(f.sentTop ? QString::number(*f.sentTop) : QStringLiteral("-"));
            if (f.sentTop)
                QVERIFY2(*f.sentTop - f.offset >= 0 && *f.sentTop - f.offset < height, qPrintable(where));
            else
                QVERIFY2(f.offset == f.max, qPrintable(where));
        }
        settle();
        QVERIFY(viewportY(sent) >= 0 && viewportY(sent) < height);
    }

    // The same with the transcript's own rows (their heights guessed until built), when the long chat
    // is a tab just switched to and its messages arrive after the switch (read off the UI thread).
    void longChatTab_sentWhileOlderRowsComeIn_firstShowsTheSentMessage()
    {
        // The transcript's own rows, whose heights are guessed until they are built.
        m_pane = std::make_unique<TranscriptPane>([] { return true; });
        m_pane->resize(640, 480);
        connect(m_sessions.get(), &SessionManager::currentSessionChanged, m_pane.get(),
                [this] { m_pane->setSession(m_sessions->ensureCurrentSession(m_workspace)); });
        m_pane->setSession(m_sessions->ensureCurrentSession(m_workspace));
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
        session()->setMessages(history(3));
        settle();
        ChatSession* tab = m_sessions->newSession(m_workspace);
        QCOMPARE(m_pane->session(), tab);
        QCoreApplication::processEvents();
        tab->setMessages(history(4000));
        QCoreApplication::processEvents();
        m_pane->armPinForSubmit();
        tab->beginTurn(QStringLiteral("A question sent at once"), QStringLiteral("turn-1"));
        const QUuid sent = tab->messages().last().id;
        QList<QString> wrong;
        QObject watcher;
        connect(area()->verticalScrollBar(), &QScrollBar::valueChanged, &watcher, [&] {
            const std::optional<int> top = m_pane->rowTop(sent);
            const int height = area()->viewport()->height();
            const bool shown =
                top ? *top - offset() >= 0 && *top - offset() < height : offset() == maxOffset();
            if (!shown)
                wrong << QStringLiteral("offset %1 of %2, sent at %3")
                             .arg(offset())
                             .arg(maxOffset())
                             .arg(top ? *top : -1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!m_pane->isBuildingRows() && m_pane->pinModel().pinnedMessageID(), 60000);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QCOMPARE(m_pane->pinModel().pinnedMessageID(), std::optional<QUuid>(sent));
    }

    // A long chat opened in a new tab (as from the recent chats, its messages there from the start),
    // a message sent a few turns later, with the motion on: the pin waits for its spacer to grow
    // while the view is at the end, and the older rows come in above meanwhile. The view is checked
    // after every turn, as it would be painted, not only when it moves: what went wrong was a view
    // that did not move while ten thousands of pixels of rows came in above it.
    void longChatOpened_sentWhileOlderRowsComeIn_everyTurnShowsTheSentMessage_data()
    {
        QTest::addColumn<int>("turnsBeforeSend");
        QTest::newRow("in the turn it opens") << 0;
        QTest::newRow("one turn after opening") << 1;
        QTest::newRow("three turns after opening") << 3;
    }
    void longChatOpened_sentWhileOlderRowsComeIn_everyTurnShowsTheSentMessage()
    {
        QFETCH(int, turnsBeforeSend);
        m_reduceMotion = false;
        session()->setMessages(history(3));
        settle();
        ChatSession* tab =
            m_sessions->openSession(QStringLiteral("saved-long-chat"), m_workspace, history(4000));
        QCOMPARE(m_pane->session(), tab);
        for (int turn = 0; turn < turnsBeforeSend; ++turn)
            QCoreApplication::processEvents();
        if (turnsBeforeSend > 0) {
            QVERIFY(m_pane->isBuildingRows());
            QCOMPARE(offset(), maxOffset());
        }

        m_pane->armPinForSubmit();
        tab->beginTurn(QStringLiteral("A question sent at once"), QStringLiteral("turn-1"));
        const QUuid sent = tab->messages().last().id;
        const int height = area()->viewport()->height();
        QStringList wrong;
        // Until the rows are all in and the pin is placed (its spacer grown), a turn at a time.
        QDeadlineTimer giveUp(20000);
        for (int turns = 0;
             (m_pane->isBuildingRows() || !area()->controller().shouldMaintainPinnedOffset()) &&
             !giveUp.hasExpired();
             ++turns) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const std::optional<int> top = m_pane->rowTop(sent);
            const bool shown =
                top ? *top - offset() >= 0 && *top - offset() < height : offset() == maxOffset();
            if (!shown)
                wrong << QStringLiteral("turn %1: offset %2 of %3, sent at %4")
                             .arg(turns)
                             .arg(offset())
                             .arg(maxOffset())
                             .arg(top ? *top : -1);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY(!m_pane->isBuildingRows());
        QCOMPARE(m_pane->pinModel().pinnedMessageID(), std::optional<QUuid>(sent));
        QVERIFY(area()->controller().shouldMaintainPinnedOffset());
        const int y = viewportY(sent);
        QVERIFY2(y >= 0 && y < height, qPrintable(QString::number(y)));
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
};

QTEST_MAIN(TestTranscriptLongChat)
#include "tst_transcriptlongchat.moc"
