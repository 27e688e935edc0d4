#include "TranscriptPaneFixture.h"
#include "markdown/MarkdownTextBlock.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/MessageRow.h"
#include "transcript/TranscriptText.h"
#include "transcript/UserMessageBubble.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Questions and replies of several shapes (prose, a list, code between prose), so that a row made for
// one reply and shown for another has blocks to add, drop and change.
QList<ChatMessage> mixedReplies(int pairs)
{
    QList<ChatMessage> messages;
    for (int i = 0; i < pairs; ++i) {
        messages << ChatMessage::make(ChatMessage::Role::user,
                                      QStringLiteral("Question %1: why?").arg(i).repeated(1 + i % 3));
        QString reply;
        switch (i % 3) {
        case 0:
            reply = QStringLiteral("Reply %1 in **plain** prose. ").arg(i).repeated(12);
            break;
        case 1:
            reply = QStringLiteral("Reply %1:\n\n- first\n- second, longer than the first\n\nDone.").arg(i);
            break;
        case 2:
            reply =
                QStringLiteral("Reply %1 runs code:\n\n```sh\nmake -j4 target_%1\n```\n\nThen it is built.")
                    .arg(i);
            break;
        }
        messages << ChatMessage::make(ChatMessage::Role::assistant, reply);
    }
    return messages;
}

// What a message row shows, as text: the user's bubble, or the reply's text pieces in order.
QString shownText(QWidget* row)
{
    auto* message = qobject_cast<MessageRow*>(row);
    if (!message)
        return {};
    if (message->userBubble())
        return message->userBubble()->findChild<TranscriptText*>()->toPlainText();
    QStringList pieces;
    for (const QTextEdit* text : message->findChildren<QTextEdit*>())
        if (text->isVisibleTo(message))
            pieces << text->document()->toPlainText();
    return pieces.join(u'|');
}

} // namespace

// Rows of a long chat released far from the view and built again as it comes back, rows built ahead
// of the view while idle, and the streaming reply's row that is never released.
class TestTranscriptRowRelease : public TranscriptPaneFixture
{
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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

    void selection_survivesItsRowsRelease_data()
    {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("dragged forwards") << false;
        QTest::newRow("dragged backwards") << true;
    }
    // Text selected in a reply is still selected, anchor and extent, when the view leaves the reply
    // far behind and comes back to it: its row was released meanwhile and is built anew.
    void selection_survivesItsRowsRelease()
    {
        QFETCH(bool, backwards);
        ChatSession* chat = session();
        // The transcript's own rows, whose texts are text views.
        QVERIFY(showWithOwnRows(chat));
        chat->setMessages(history(400));
        settle();
        QUuid replyID;
        for (const ChatMessage& m : chat->messages()) {
            if (m.role == ChatMessage::Role::assistant)
                replyID = m.id;
        }
        const auto replyText = [this, replyID]() -> QTextEdit* {
            QWidget* row = m_pane->rowForID(replyID);
            return row ? row->findChild<QTextEdit*>() : nullptr;
        };
        QPointer<QTextEdit> text = replyText();
        QVERIFY(text);
        const int from = backwards ? 17 : 7, to = backwards ? 7 : 17;
        QTextCursor cursor(text->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        const QString selected = text->textCursor().selectedText();
        QCOMPARE(selected.size(), 10);

        area()->verticalScrollBar()->setValue(0);
        settle();
        QTRY_VERIFY(!text);
        area()->verticalScrollBar()->setValue(maxOffset());
        settle();
        QVERIFY(replyText());
        QCOMPARE(replyText()->textCursor().anchor(), from);
        QCOMPARE(replyText()->textCursor().position(), to);
        QCOMPARE(replyText()->textCursor().selectedText(), selected);

        // A selection the user cleared stays cleared the next time.
        cursor = replyText()->textCursor();
        cursor.clearSelection();
        replyText()->setTextCursor(cursor);
        area()->verticalScrollBar()->setValue(0);
        settle();
        QTRY_VERIFY(!m_pane->rowForID(replyID));
        area()->verticalScrollBar()->setValue(maxOffset());
        settle();
        QVERIFY(!replyText()->textCursor().hasSelection());
    }

    // A jump of the view far down a long chat lands on rows it has not built; rows let go of at the
    // previous place become them, updated in place, and show exactly what rows made anew for those
    // messages would, at the same height. The "copied" feedback of a reply stays with that reply,
    // not with its row.
    void rowsLetGo_becomeTheRowsTheViewJumpsTo_showingWhatNewRowsWould()
    {
        ChatSession* chat = session();
        QVERIFY(showWithOwnRows(chat));
        chat->setMessages(mixedReplies(300));
        settle();
        const auto builtRows = [this] {
            QHash<QWidget*, QUuid> rows;
            const VirtualColumn& column = m_pane->content()->column();
            for (int i = 0; i < column.count(); ++i)
                if (QWidget* row = column.row(i))
                    rows.insert(row, m_pane->items().at(i).id);
            return rows;
        };
        // Every reply built at the end copied: its feedback must not be shown by whatever its row becomes.
        const QUuid copiedID = chat->messages().last().id;
        for (QWidget* row : builtRows().keys()) {
            auto* reply = qobject_cast<MessageRow*>(row);
            CopyActionButton* copy = reply && reply->assistantResponse()
                                         ? reply->assistantResponse()->copyResponseButton()
                                         : nullptr;
            if (!copy)
                continue;
            QTest::mouseClick(copy, Qt::LeftButton);
            QCOMPARE(copy->state(), CopyActionButton::CopyState::copied);
        }

        const int width = m_pane->content()->columnWidth();
        // Every row seen so far and the item it was built for.
        QList<std::pair<QPointer<QWidget>, QUuid>> seen;
        const auto lastItemOf = [&seen](QWidget* row) {
            std::optional<QUuid> item;
            for (const auto& [widget, id] : std::as_const(seen))
                if (widget == row)
                    item = id;
            return item;
        };
        int reused = 0;
        for (const int target : {maxOffset() / 4, maxOffset() / 2, maxOffset() / 4 * 3, 0}) {
            const QHash<QWidget*, QUuid> before = builtRows();
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                seen.append({it.key(), it.value()});
            area()->verticalScrollBar()->setValue(target);
            m_pane->sync();
            const QHash<QWidget*, QUuid> after = builtRows();
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                QWidget* row = it.key();
                const std::optional<QUuid> before = lastItemOf(row);
                if (!before || *before == it.value())
                    continue;
                ++reused;
                auto* messageRow = qobject_cast<MessageRow*>(row);
                QVERIFY(messageRow);
                const ChatMessage message = messageRow->message();
                QCOMPARE(message.id, it.value());
                MessageRow fresh(message, false, nullptr, width);
                QCOMPARE(shownText(row), shownText(&fresh));
                QCOMPARE(row->heightForWidth(width), fresh.heightForWidth(width));
                QCOMPARE(row->height(), fresh.heightForWidth(width));
                QVERIFY(!row->isHidden());
                for (const CopyActionButton* button : row->findChildren<CopyActionButton*>())
                    QCOMPARE(button->state(), CopyActionButton::CopyState::idle);
            }
        }
        QVERIFY2(reused > 0, "no row was reused");

        area()->verticalScrollBar()->setValue(maxOffset());
        settle();
        auto* back = qobject_cast<MessageRow*>(m_pane->rowForID(copiedID));
        QVERIFY(back);
        QCOMPARE(back->assistantResponse()->copyResponseButton()->state(),
                 CopyActionButton::CopyState::copied);
        // Rows kept for reuse and not taken go once the view rests.
        QTRY_VERIFY(std::all_of(seen.cbegin(), seen.cend(), [&](const auto& row) {
            return !row.first || builtRows().contains(row.first);
        }));
    }
};

QTEST_MAIN(TestTranscriptRowRelease)
#include "tst_transcriptrowrelease.moc"
