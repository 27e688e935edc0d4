#include "components/ThinScroller.h"
#include "components/TranscriptScrollArea.h"
#include "components/ViewFlag.h"
#include "engine/ChatSession.h"
#include "engine/SessionManager.h"
#include "platform/AppSettings.h"
#include "theme/UiFont.h"
#include "transcript/CopyActionButton.h"
#include "transcript/PlainTranscriptRowFactory.h"
#include "transcript/ScrollToBottomButton.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptItem.h"
#include "transcript/TranscriptPane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

// Plain rows that remember the streaming flag each message row was last given. A reply's row has a
// "Copy response" button whose returns to idle wait until the test runs them.
class RecordingFactory final : public TranscriptRowFactory
{
public:
    PlainTranscriptRowFactory plain;
    QHash<QUuid, bool> streaming;
    QHash<QUuid, int> created;
    QList<QUuid> order;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> pendingResets;

    void runPendingResets()
    {
        for (auto& [context, job] : std::exchange(pendingResets, {})) {
            if (context)
                job();
        }
    }

    QWidget* createMessageRow(const ChatMessage& m, bool s, const TranscriptRowCallbacks& c,
                              QWidget* p) override
    {
        streaming[m.id] = s;
        ++created[m.id];
        order << m.id;
        QWidget* row = plain.createMessageRow(m, s, c, p);
        if (m.role == ChatMessage::Role::assistant) {
            auto* copy = new CopyActionButton(m.content, QStringLiteral("Copy response"),
                                              QStringLiteral("Copy response"), 2.0, 12, row);
            copy->setObjectName(QStringLiteral("copyResponse"));
            copy->setCopier([](const QString&) { return std::optional<PasteboardCopy::Error>(); });
            copy->setScheduler([this](int, QObject* context, std::function<void()> job) {
                pendingResets.append({QPointer<QObject>(context), std::move(job)});
            });
        }
        return row;
    }
    void updateMessageRow(QWidget* row, const ChatMessage& m, bool s) override
    {
        streaming[m.id] = s;
        plain.updateMessageRow(row, m, s);
    }
    QWidget* createToolGroup(const QList<ChatMessage>& m, const TranscriptRowCallbacks& c,
                             QWidget* p) override
    {
        order << m.first().id;
        return plain.createToolGroup(m, c, p);
    }
    void updateToolGroup(QWidget* row, const QList<ChatMessage>& m) override
    {
        plain.updateToolGroup(row, m);
    }
    QWidget* createActivityIndicator(const QString& t, QWidget* p) override
    {
        return plain.createActivityIndicator(t, p);
    }
    void updateActivityIndicator(QWidget* i, const QString& t) override
    {
        plain.updateActivityIndicator(i, t);
    }
    int estimateMessageRow(const ChatMessage& m, int w) const override
    {
        return plain.estimateMessageRow(m, w);
    }
    int estimateToolGroup(const QList<ChatMessage>& m, bool e, int w) const override
    {
        return plain.estimateToolGroup(m, e, w);
    }
};

ChatMessage tool(const QString& name)
{
    return ChatMessage::make(ChatMessage::Role::toolCall, QString(),
                             ToolInvocation{name, name, ToolInvocation::State::completed,
                                            QStringLiteral("{}"), QStringLiteral("done"), std::nullopt,
                                            std::nullopt});
}

// `pairs` user/assistant exchanges, each assistant reply a few lines long, with a two-call tool group
// after every fifth reply.
QList<ChatMessage> history(int pairs)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << ChatMessage::make(ChatMessage::Role::user, QStringLiteral("Question %1").arg(i));
        messages << ChatMessage::make(
            ChatMessage::Role::assistant,
            QStringLiteral("Answer %1, first line.\nSecond line of the answer.\nThird.").arg(i));
        if (i % 5 == 4)
            messages << tool(QStringLiteral("read-%1").arg(i)) << tool(QStringLiteral("grep-%1").arg(i));
    }
    return messages;
}

} // namespace

class TestTranscriptPane : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<SessionManager> m_sessions;
    std::shared_ptr<RecordingFactory> m_factory;
    std::unique_ptr<TranscriptPane> m_pane;
    Workspace m_workspace;
    bool m_reduceMotion = true;

    ChatSession* session() const { return m_pane->session(); }
    TranscriptScrollArea* area() const { return m_pane->scrollArea(); }
    int offset() const { return area()->verticalScrollBar()->value(); }
    int maxOffset() const { return area()->verticalScrollBar()->maximum(); }

    // Lets deferred work run and the pane sync until nothing is left to do (a long transcript's
    // rows included).
    void settle()
    {
        for (int i = 0; i < 6 || m_pane->isBuildingRows(); ++i) {
            QCoreApplication::processEvents();
            m_pane->sync();
        }
    }
    // Plain exchanges: `count` messages, a user's question and a reply in turn.
    static QList<ChatMessage> exchanges(int count)
    {
        QList<ChatMessage> messages;
        for (int i = 0; i < count; ++i)
            messages << ChatMessage::make(i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
                                          QStringLiteral("Message %1\nwith a second line.").arg(i));
        return messages;
    }
    // Every row in or near the view is shown (the others may wait until the view comes near).
    void verifyRowsNearViewShown()
    {
        const int h = area()->viewport()->height();
        for (int i = 0; i < m_pane->content()->rowCount(); ++i) {
            QWidget* row = m_pane->content()->rowAt(i);
            const int y = *m_pane->content()->rowTop(row) - offset();
            if (y + row->height() >= 0 && y < h)
                QVERIFY2(!row->isHidden(), qPrintable(QStringLiteral("row %1 at %2").arg(i).arg(y)));
        }
    }
    // Every item has exactly one row, made once, in the items' order, top to bottom; those in view
    // are shown, also once the view moves to the top.
    void verifyAllRowsBuilt()
    {
        const QList<TranscriptItem>& items = m_pane->items();
        QCOMPARE(m_pane->content()->rowCount(), int(items.size()));
        int previousTop = -1;
        for (int i = 0; i < items.size(); ++i) {
            QWidget* row = m_pane->content()->rowAt(i);
            QCOMPARE(row, m_pane->rowForID(items.at(i).id));
            QCOMPARE(m_factory->created.value(items.at(i).id), 1);
            QVERIFY(*m_pane->rowTop(items.at(i).id) > previousTop);
            previousTop = *m_pane->rowTop(items.at(i).id);
        }
        verifyRowsNearViewShown();
        area()->verticalScrollBar()->setValue(0);
        verifyRowsNearViewShown();
        area()->verticalScrollBar()->setValue(maxOffset() / 2);
        verifyRowsNearViewShown();
    }
    int viewportY(const QUuid& id) const { return *m_pane->rowTop(id) - offset(); }
    // Every item the viewport shows has its row, shown where the item is; nothing else is asked for.
    void verifyBuiltRowsInView()
    {
        const int h = area()->viewport()->height();
        for (const TranscriptItem& item : m_pane->items()) {
            const int y = viewportY(item.id);
            if (y >= h)
                break;
            QWidget* row = m_pane->rowForID(item.id);
            if (y + (row ? row->height() : 0) < 0)
                continue;
            QVERIFY2(row && !row->isHidden(), qPrintable(QStringLiteral("item at %1").arg(y)));
            QCOMPARE(row->y(), *m_pane->rowTop(item.id));
        }
    }

    void wheel(int dx, int dy)
    {
        QWidget* vp = area()->viewport();
        const QPointF pos(vp->width() / 2.0, vp->height() / 2.0);
        QWheelEvent event(pos, vp->mapToGlobal(pos), QPoint(), QPoint(dx, dy), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &event);
    }

    // A long chat, then the user sends a message: it ends pinned. Returns the user message's id.
    QUuid submitInLongChat()
    {
        session()->setMessages(history(30));
        settle();
        m_pane->armPinForSubmit();
        session()->beginTurn(QStringLiteral("A new question"), QStringLiteral("turn-1"));
        settle();
        return session()->messages().last().id;
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<AppSettings>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_sessions = std::make_unique<SessionManager>(*m_settings);
        m_factory = std::make_shared<RecordingFactory>();
        m_workspace = Workspace::forFolder(QUrl::fromLocalFile(m_dir.path()));
        m_reduceMotion = true;
        m_pane = std::make_unique<TranscriptPane>([this] { return m_reduceMotion; }, m_factory);
        m_pane->resize(640, 480);
        // The pane shows the workspace's current tab, told of every change as the chat tells it.
        const auto showCurrent = [this] {
            m_pane->setSession(m_sessions->ensureCurrentSession(m_workspace));
        };
        connect(m_sessions.get(), &SessionManager::currentSessionChanged, m_pane.get(), showCurrent);
        connect(m_sessions.get(), &SessionManager::sessionsChanged, m_pane.get(), showCurrent);
        showCurrent();
        m_pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
        settle();
    }
    void cleanup()
    {
        m_pane.reset();
        m_sessions.reset();
        m_settings.reset();
    }

    void emptyChat_showsLine_noButton_clickActivatesComposer()
    {
        QCOMPARE(m_pane->emptyStateText(),
                 QStringLiteral("New chat with %1. Type below.").arg(m_workspace.name));
        // In the body font, the composer's.
        QCOMPARE(m_pane->content()->emptyState()->font().pixelSize(), UiFont::system(13).pixelSize());
        QVERIFY(!m_pane->scrollToLatestButton()->isVisible());
        QSignalSpy activate(m_pane.get(), &TranscriptPane::activateComposer);
        QTest::mouseClick(m_pane->content(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(activate.count(), 1);
    }

    void activityLine_followsTurnStatus()
    {
        QCOMPARE(m_pane->activityText(), QString());
        session()->beginTurn(QStringLiteral("hi"), QStringLiteral("t"));
        settle();
        QCOMPARE(m_pane->activityText(), QStringLiteral("Thinking"));
        QVERIFY(m_pane->emptyStateText().isEmpty());
        session()->appendAssistantDelta(QStringLiteral("Hel"), QStringLiteral("t"));
        settle();
        QCOMPARE(m_pane->activityText(), QStringLiteral("Thinking"));
        session()->beginCancel();
        settle();
        QCOMPARE(m_pane->activityText(), QStringLiteral("Stopping"));
        session()->finishTurn(QStringLiteral("t"));
        settle();
        QCOMPARE(m_pane->activityText(), QString());
    }

    void onlyLastStreamingAssistant_isStreaming()
    {
        session()->beginTurn(QStringLiteral("hi"), QStringLiteral("t"));
        session()->appendAssistantDelta(QStringLiteral("first"), QStringLiteral("t"));
        settle();
        const QUuid first = session()->messages().last().id;
        QVERIFY(m_factory->streaming.value(first));
        session()->applyToolCall(QStringLiteral("c1"), QStringLiteral("read"), QStringLiteral("{}"),
                                 std::nullopt, std::nullopt, QStringLiteral("t"));
        settle();
        QVERIFY(!m_factory->streaming.value(first)); // a tool group follows it now
        session()->appendAssistantDelta(QStringLiteral("second"), QStringLiteral("t"));
        settle();
        const QUuid second = session()->messages().last().id;
        QVERIFY(second != first);
        QVERIFY(m_factory->streaming.value(second));
        session()->finishTurn(QStringLiteral("t"));
        settle();
        QVERIFY(!m_factory->streaming.value(second));
        QCOMPARE(m_pane->items().size(), 4); // user, reply, group, reply
    }

    void submittedMessage_isPinned_andStaysPutWhileReplyStreams()
    {
        const QUuid user = submitInLongChat();
        QCOMPARE(m_pane->pinModel().pinnedMessageID(), std::optional<QUuid>(user));
        const int h = area()->viewport()->height();
        // Submitted at the bottom of a long chat: the row lay low, so it is pinned at 34 percent.
        const int pinnedY = viewportY(user);
        QVERIFY2(std::abs(pinnedY - int(std::lround(0.34 * h))) <= 1, qPrintable(QString::number(pinnedY)));
        QVERIFY(area()->controller().shouldMaintainPinnedOffset());

        for (int i = 0; i < 50; ++i) {
            session()->appendAssistantDelta(
                QStringLiteral("word %1 of a reply that keeps on growing ").arg(i), QStringLiteral("turn-1"));
            if (i % 7 == 0)
                session()->appendAssistantDelta(QStringLiteral("\n\nA new paragraph.\n"),
                                                QStringLiteral("turn-1"));
            settle();
            QCOMPARE(viewportY(user), pinnedY);
        }
        // The reply now runs far below the visible area: the button offers the way down.
        QTRY_VERIFY(m_pane->scrollToLatestButton()->isVisible());
        session()->finishTurn(QStringLiteral("turn-1"));
        settle();
        QCOMPARE(viewportY(user), pinnedY); // the pin outlives the turn
    }

    // With motion: the spacer grows from 0 to its height; a pin that the short document cannot reach
    // yet takes hold as soon as the spacer makes room, and then holds.
    void pinInShortChat_waitsForSpacer_thenHolds_data()
    {
        QTest::addColumn<int>("pairs");
        QTest::newRow("content shorter than the viewport") << 1;
        QTest::newRow("content a little taller") << 6;
    }
    void pinInShortChat_waitsForSpacer_thenHolds()
    {
        QFETCH(int, pairs);
        m_reduceMotion = false;
        session()->setMessages(history(pairs));
        settle();
        m_pane->armPinForSubmit();
        session()->beginTurn(QStringLiteral("Short one"), QStringLiteral("turn-1"));
        settle();
        const QUuid user = session()->messages().last().id;
        QTRY_VERIFY(m_pane->pinModel().pinnedMessageID() == std::optional<QUuid>(user));
        const double h = area()->viewport()->height();
        const int top = *m_pane->rowTop(user);
        // The line it is held at: 34 percent, or higher when the document cannot scroll that far up.
        const int expectedY = std::min(top, int(std::lround(0.34 * h)));
        // The spacer grows to fill the viewport below the anchor line that the content does not.
        const int below = m_pane->content()->tailY() - *m_pane->rowTop(user);
        const int expectedSpacer = std::max(0, int(std::lround(h - m_pane->pinModel().pinAnchorY())) - below);
        QVERIFY(expectedSpacer > 0);
        // Its last frame may come late on a busy machine: the height it ends at is what holds.
        QTRY_VERIFY(!m_pane->isAnimatingSpacer() &&
                    std::abs(m_pane->content()->spacerHeight() - expectedSpacer) <= 1);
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
        ViewFlag resizing;
        TranscriptPane pane([] { return true; }, nullptr, &resizing);
        pane.resize(640, 480);
        pane.setSession(session());
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        session()->setMessages(history(5));
        auto settlePane = [&] {
            for (int i = 0; i < 6; ++i) {
                QCoreApplication::processEvents();
                pane.sync();
            }
        };
        settlePane();
        const QString before = pane.contentIdentity();
        const int column = pane.content()->columnWidth();
        resizing.setValue(true);
        pane.resize(400, 480);
        settlePane();
        QCOMPARE(pane.contentIdentity(), before);
        QCOMPARE(pane.content()->columnWidth(), column);
        resizing.setValue(false);
        settlePane();
        QVERIFY(pane.contentIdentity() != before);
        QVERIFY(pane.content()->columnWidth() < column);
    }

    void userTakeover_pausesFollowing_untilReleased_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("release");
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
            wheel(0, 120);
        } else if (how == "pageup") {
            area()->setFocus();
            QTest::keyClick(area(), Qt::Key_PageUp);
        } else {
            auto* scroller = area()->findChild<ThinScroller*>();
            QVERIFY(scroller);
            scroller->setSliderDown(true);
            scroller->setValue(scroller->value() - 200);
            scroller->setSliderDown(false);
        }
        settle();
        QVERIFY(m_pane->pinModel().userPausedTranscriptAutoScroll());
        QVERIFY(!area()->controller().shouldMaintainPinnedOffset());
        const int where = offset();
        for (int i = 0; i < 20; ++i) {
            session()->appendAssistantDelta(QStringLiteral(" more text\n"), QStringLiteral("turn-1"));
            settle();
        }
        QCOMPARE(offset(), where); // nothing fights the user

        if (release == "latest") {
            m_pane->scrollToLatest();
            settle();
            QCOMPARE(offset(), maxOffset());
            QVERIFY(!m_pane->pinModel().pinnedMessageID());
            session()->appendAssistantDelta(QStringLiteral("\nand again\nand again\n"),
                                            QStringLiteral("turn-1"));
            settle();
            QCOMPARE(offset(), maxOffset()); // following the bottom again
        } else if (release == "submit") {
            session()->finishTurn(QStringLiteral("turn-1"));
            m_pane->armPinForSubmit();
            session()->beginTurn(QStringLiteral("Next"), QStringLiteral("turn-2"));
            settle();
            QCOMPARE(m_pane->pinModel().pinnedMessageID(),
                     std::optional<QUuid>(session()->messages().last().id));
        } else {
            const QString id = session()->sessionID();
            m_sessions->newSession(m_workspace);
            settle();
            m_sessions->selectSession(id, m_workspace);
            settle();
            QCOMPARE(offset(), maxOffset());
            QVERIFY(!m_pane->pinModel().pinnedMessageID());
        }
        QVERIFY(!m_pane->pinModel().userPausedTranscriptAutoScroll());
    }

    void scrollAfterTurn_doesNotPause_horizontalWheelDoesNotCount()
    {
        session()->setMessages(history(30));
        settle();
        wheel(120, 120); // equal: not vertical
        settle();
        QCOMPARE(area()->controller().userScrollEpoch(), 0);
        wheel(0, 120);
        settle();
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
            if (item.kind == TranscriptItem::Kind::toolGroup && item.first > 30) {
                group = &item;
                break;
            }
        }
        QVERIFY(group);
        const QUuid id = group->id;
        area()->verticalScrollBar()->setValue(*m_pane->rowTop(id) - headerY);
        settle();
        QCOMPARE(viewportY(id), headerY);
        auto* header = m_pane->rowForID(id)->findChild<QAbstractButton*>();
        QVERIFY(header);
        const int height = m_pane->rowForID(id)->height();
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(header, Qt::LeftButton);
            settle();
            QVERIFY(std::abs(viewportY(id) - headerY) <= 1);
        }
        QCOMPARE(m_pane->rowForID(id)->height(), height);
        QVERIFY(m_pane->pinModel().transcriptLayoutPreservationToken() >= 2);
    }

    void tabSwitch_showsEachChatFromItsBottom()
    {
        session()->setMessages(history(30));
        settle();
        const QString first = session()->sessionID();
        area()->verticalScrollBar()->setValue(100);
        settle();
        m_sessions->newSession(m_workspace);
        settle();
        QVERIFY(session()->sessionID() != first);
        QVERIFY(!m_pane->emptyStateText().isEmpty());
        m_sessions->selectSession(first, m_workspace);
        settle();
        QVERIFY(maxOffset() > 0);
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
        const bool oneMessage = QByteArray(QTest::currentDataTag()) == "one message";
        QList<ChatMessage> messages = exchanges(2);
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
        const auto atBottom = [&] {
            settle();
            const int h = area()->viewport()->height();
            QWidget* last = m_pane->rowForID(session()->messages().last().id);
            const int lastBottom = viewportY(session()->messages().last().id) + last->height();
            return viewportY(first) > h / 3 && h - lastBottom < 60;
        };
        const auto atTop = [&] {
            settle();
            return viewportY(first) == TranscriptContentView::paddingTop;
        };

        QVERIFY(submitted ? atTop() : atBottom());
        m_pane->resize(700, 560);
        QVERIFY(submitted ? atTop() : atBottom());
        m_pane->resize(640, 480);
        QVERIFY(submitted ? atTop() : atBottom());

        const QString shown = session()->sessionID();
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
        session()->beginTurn(QStringLiteral("no pin armed"), QStringLiteral("t"));
        for (int i = 0; i < 10; ++i) {
            session()->appendAssistantDelta(QStringLiteral("line %1\n").arg(i), QStringLiteral("t"));
            settle();
            QCOMPARE(offset(), maxOffset());
        }
        QVERIFY(!m_pane->pinModel().pinnedMessageID());
    }

    // A long chat shows its end at once and gets its older rows over the next event-loop turns; a
    // user who scrolled up meanwhile keeps what they look at when the older rows arrive above.
    void longChat_buildsOlderRowsLater_viewHoldsStill()
    {
        session()->setMessages(exchanges(2000));
        QCoreApplication::processEvents();
        m_pane->sync();
        QVERIFY2(m_pane->isBuildingRows(), "2,000 rows are not made in one turn");
        QVERIFY(m_pane->content()->rowCount() < 2000);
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
        session()->setMessages(exchanges(2000));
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
        QCOMPARE(m_pane->items().size(), 2002);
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
        session()->setMessages(exchanges(2000));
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
        in.contentIdentity = QStringLiteral("readme|w40");
        if (conversation)
            in.bottomRestoreIdentity = QStringLiteral("session");
        TranscriptScrollArea view(in);
        auto* label = new QLabel(QStringLiteral("A long document.\n").repeated(200));
        label->setWordWrap(true);
        view.setDocument(label);
        view.update(in);
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCoreApplication::processEvents();
        QVERIFY(view.verticalScrollBar()->maximum() > 1000);
        QCOMPARE(view.offset(), conversation ? view.verticalScrollBar()->maximum() : 0);
    }
};

QTEST_MAIN(TestTranscriptPane)
#include "tst_transcriptpane.moc"
