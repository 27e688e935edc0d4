// Text too long to lay out whole, in every kind of transcript row: what is shown is a bounded head
// in pieces no longer than a piece, a line says so, and copying takes the whole text.
#include "markdown/LongTextCut.h"
#include "markdown/MarkdownTextBlock.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/CopyActionButton.h"
#include "transcript/MessageRow.h"
#include "transcript/TranscriptText.h"
#include "transcript/TranscriptTextCut.h"
#include "transcript/UserMessageBubble.h"
#include "transcript/code/ChatCodeBlock.h"
#include "transcript/tools/ToolDataText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

using Role = ChatMessage::Role;

namespace {

// 256 K characters with no break opportunity (a pasted base64 blob), or of words.
QString longText(bool words)
{
    const QString unit = words ? QStringLiteral("word ") : QStringLiteral("QUJD");
    return unit.repeated((256 * 1024) / unit.size());
}

struct Shown
{
    qsizetype characters = 0;
    qsizetype longestBlock = 0;
};

// What the row's text views hold: the characters of every document and the longest text block.
Shown shownIn(const QWidget& row)
{
    Shown shown;
    QList<QTextDocument*> documents;
    for (const QTextEdit* edit : row.findChildren<QTextEdit*>())
        documents << edit->document();
    for (const QPlainTextEdit* edit : row.findChildren<QPlainTextEdit*>())
        documents << edit->document();
    for (const QTextDocument* document : std::as_const(documents)) {
        shown.characters += document->characterCount();
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            shown.longestBlock = std::max<qsizetype>(shown.longestBlock, b.length());
    }
    return shown;
}

// Lays a row out at a width as the transcript does.
void layOut(QWidget& row, int width)
{
    row.resize(width, row.heightForWidth(width));
    row.show();
    QCoreApplication::processEvents();
}

// Selects the whole of a text view (head and the line under it) and copies, as Ctrl+A, Ctrl+C do.
QString copyAll(QTextEdit* edit)
{
    QGuiApplication::clipboard()->clear();
    edit->selectAll();
    edit->copy();
    return QGuiApplication::clipboard()->text();
}

} // namespace

class TestLongRowText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRowKind_showsABoundedHeadInPieces_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("fenced");
        for (bool words : {false, true}) {
            const char* shape = words ? "words" : "one word";
            const QString text = longText(words);
            QTest::addRow("user, %s", shape) << int(Role::user) << text << false;
            QTest::addRow("error, %s", shape) << int(Role::error) << text << false;
            QTest::addRow("system, %s", shape) << int(Role::system) << text << false;
            QTest::addRow("tool fallback, %s", shape) << int(Role::toolResult) << text << false;
            QTest::addRow("reply prose, %s", shape) << int(Role::assistant) << text << false;
            QTest::addRow("reply code, %s", shape) << int(Role::assistant) << text << true;
        }
    }

    void everyRowKind_showsABoundedHeadInPieces()
    {
        QFETCH(int, role);
        QFETCH(QString, content);
        QFETCH(bool, fenced);
        if (fenced)
            content = QStringLiteral("```\n") + content + QStringLiteral("\n```\n");
        MessageRow row(ChatMessage::make(Role(role), content), false);
        layOut(row, 900);
        const Shown shown = shownIn(row);
        // The head and the line under it, not the megabyte.
        QVERIFY2(shown.characters <= LongTextCut::shownChars + 1024,
                 qPrintable(QString::number(shown.characters)));
        QVERIFY(shown.characters > TranscriptText::shownChars / 2);
        QVERIFY2(shown.longestBlock <= LongTextCut::pieceChars + 1,
                 qPrintable(QString::number(shown.longestBlock)));
        // The line under it says how much is shown.
        // (A row of plain text shows less than a reply: it is laid out twice.)
        const QStringList notices = {
            TranscriptTextCut::notice(LongTextCut::headLength(content), content.size()),
            TranscriptTextCut::notice(LongTextCut::headLength(content, TranscriptText::shownChars),
                                      content.size())};
        bool said = false;
        for (const QLabel* label : row.findChildren<QLabel*>())
            said = said || (label->isVisibleTo(&row) && notices.contains(label->text()));
        for (const QTextEdit* edit : row.findChildren<QTextEdit*>())
            said = said || notices.contains(edit->document()->lastBlock().text());
        QVERIFY(said);
    }

    void selectingAllOfACutText_copiesTheWholeText_data()
    {
        QTest::addColumn<int>("role");
        QTest::newRow("user") << int(Role::user);
        QTest::newRow("error") << int(Role::error);
        QTest::newRow("system") << int(Role::system);
        QTest::newRow("tool fallback") << int(Role::toolCall);
    }

    void selectingAllOfACutText_copiesTheWholeText()
    {
        QFETCH(int, role);
        const QString content = QStringLiteral("head line\n") + longText(false);
        MessageRow row(ChatMessage::make(Role(role), content), false);
        layOut(row, 900);
        TranscriptText* text = row.userBubble() ? row.userBubble()->textView() : row.bodyText();
        QVERIFY(text);
        QCOMPARE(copyAll(text), content);
        // A part of the head copies the text's own characters, no break the cut put in.
        QTextCursor cursor(text->document());
        cursor.setPosition(5);
        cursor.setPosition(int(TranscriptText::longestLaidOutLine) + 500, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
        text->copy();
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY(content.startsWith(content.left(5) + copied));
        QCOMPARE(copied.count(u'\n'), 1); // the text's own line end only
    }

    void cutReply_copyActionsCopyTheWholeReply()
    {
        const QString content = QStringLiteral("Here it is:\n\n") + longText(false);
        AssistantMarkdownResponse reply(content, false);
        layOut(reply, 800);
        QVERIFY(reply.cutNotice()->isVisibleTo(&reply));
        QVERIFY(!reply.shownHead().isEmpty() && content.startsWith(reply.shownHead()));
        QGuiApplication::clipboard()->clear();
        reply.copyResponseButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), content);
        reply.copyRawMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), content);
        reply.copyDisplayMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text().size(), content.size());
    }

    // Wrapping the head of a long reply is what showing it costs: a row placed as the transcript places
    // it (given its width, shown, then measured) wraps that text to the width it gets and to no other,
    // neither the made-up width of a view not yet placed nor the width the line under it prefers.
    void cutReply_wrapsItsHeadOnlyAtTheWidthItGets()
    {
        MessageRow row(ChatMessage::make(Role::assistant, longText(false)), false);
        auto* reply = row.findChild<AssistantMarkdownResponse*>();
        QVERIFY(reply && reply->cutNotice()->text().size() > 0);
        const QList<MarkdownTextBlock*> texts = reply->findChildren<MarkdownTextBlock*>();
        QCOMPARE(texts.size(), 1);
        QSignalSpy wrapped(texts.first()->document()->documentLayout(),
                           &QAbstractTextDocumentLayout::documentSizeChanged);
        row.setGeometry(0, 0, 900, 0);
        row.show();
        row.resize(900, row.heightForWidth(900));
        QCoreApplication::processEvents();
        row.update();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!wrapped.isEmpty());
        for (const QList<QVariant>& arguments : std::as_const(wrapped))
            QCOMPARE(arguments.at(0).toSizeF().width(), qreal(texts.first()->viewport()->width()));
    }

    // A code block the head cuts short copies its whole code, however the reply came in.
    void cutReply_copyCodeCopiesTheWholeBlock_data()
    {
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("closed");
        QTest::newRow("finished, fence closed") << false << true;
        QTest::newRow("finished, fence left open") << false << false;
        QTest::newRow("streamed, then finished") << true << true;
    }
    void cutReply_copyCodeCopiesTheWholeBlock()
    {
        QFETCH(bool, streamed);
        QFETCH(bool, closed);
        QString code;
        for (int i = 0; code.size() < 100 * 1024; ++i)
            code += QStringLiteral("row %1 of the generated table [x]\n").arg(i);
        code.chop(1);
        const QString content = QStringLiteral("The dump:\n\n```text\n") + code +
                                (closed ? QStringLiteral("\n```\nThat is all.\n") : QString());
        AssistantMarkdownResponse reply(streamed ? content.left(1000) : content, streamed);
        if (streamed) {
            for (qsizetype at = 1000; at < content.size(); at += 7000)
                reply.setContent(content.left(at), true);
            reply.setContent(content, false);
        }
        layOut(reply, 800);
        QVERIFY(reply.cutNotice()->isVisibleTo(&reply));
        auto* block = qobject_cast<ChatCodeBlock*>(reply.blockWidgets().last());
        QVERIFY(block && block->copyButton());
        QVERIFY(block->code().size() < code.size());
        QGuiApplication::clipboard()->clear();
        block->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), code);
    }

    // While a long reply streams the row holds only what it shows: sharing the session's text would make
    // the session copy all of it with its next delta. A copy asked for meanwhile goes to the transcript.
    void streamingCutReply_sharesNoTextWithTheSession()
    {
        ChatMessage message = ChatMessage::make(Role::assistant, longText(true));
        MessageRow row(message, true);
        QVERIFY(message.content.isDetached());
        message.content += QStringLiteral("more words beyond the head ");
        row.setMessage(message, true);
        QVERIFY(message.content.isDetached());
        AssistantMarkdownResponse* reply = row.assistantResponse();
        QCOMPARE(reply->cutNotice()->text(),
                 TranscriptTextCut::notice(reply->shownHead().size(), message.content.size()));

        QSignalSpy wanted(&row, &MessageRow::copyWholeReply);
        QGuiApplication::clipboard()->clear();
        reply->copyRawMarkdown();
        reply->copyDisplayMarkdown();
        QCOMPARE(wanted.count(), 2);
        QCOMPARE(wanted.at(0).at(0).toUuid(), message.id);
        QCOMPARE(wanted.at(0).at(1).toBool(), false);
        QCOMPARE(wanted.at(1).at(1).toBool(), true);
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

        // Finished, it holds the whole reply and copies it itself.
        row.setMessage(message, false);
        reply->copyRawMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), message.content);
        QCOMPARE(wanted.count(), 2);
    }

    void streamedReply_pastTheHead_keepsItsBlocks()
    {
        QString content = longText(true);
        AssistantMarkdownResponse reply(content, true);
        layOut(reply, 800);
        const QList<QWidget*> blocks = reply.blockWidgets();
        const QString head = reply.shownHead();
        content += QStringLiteral("more words beyond the head ");
        reply.setContent(content, true);
        QCoreApplication::processEvents();
        QCOMPARE(reply.blockWidgets(), blocks);
        QCOMPARE(reply.shownHead(), head);
        QCOMPARE(reply.cutNotice()->text(), TranscriptTextCut::notice(head.size(), content.size()));
        reply.setContent(QStringLiteral("Short again."), false);
        QVERIFY(!reply.cutNotice()->isVisibleTo(&reply));
        QVERIFY(reply.shownHead().isEmpty());
    }

    void toolData_showsAHeadInShortLines_andCopiesAll()
    {
        const QString output =
            QStringLiteral("start\n") + longText(false).repeated(5) + QStringLiteral("\nend\n");
        ToolDataText text;
        text.setText(output);
        text.resize(600, text.sizeHint().height());
        text.show();
        QTRY_VERIFY(!text.isFilling()); // a piece per turn
        const Shown shown = shownIn(text);
        QVERIFY(shown.characters <= ToolDataText::shownChars + 1024);
        QVERIFY(shown.longestBlock <= ToolDataText::longestShownLine + 1);
        QCOMPARE(text.document()->lastBlock().text(),
                 TranscriptTextCut::notice(text.cut().headLength(), output.size()));
        QGuiApplication::clipboard()->clear();
        text.selectAll();
        text.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), output);
    }

    // The cut itself: what is shown, and how positions in it map back to the text.
    void cut_mapsShownPositionsBackToTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("headLimit");
        QTest::addColumn<int>("lineLimit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << "abc\ndef" << 100 << 10 << "abc\ndef";
        QTest::newRow("long line") << "abcdefghij\nxy" << 100 << 4 << "abcd\nefgh\nij\nxy";
        QTest::newRow("head only") << "abcdefghij" << 6 << 100 << "abcdef";
        QTest::newRow("both") << "abcdefghij" << 6 << 4 << "abcd\nef";
        QTest::newRow("spaces") << "aa bb cc dd" << 100 << 6 << "aa bb \ncc dd";
    }

    void cut_mapsShownPositionsBackToTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, headLimit);
        QFETCH(int, lineLimit);
        QFETCH(QString, shown);
        const TranscriptTextCut cut(text, headLimit, lineLimit);
        QCOMPARE(cut.shown(), shown);
        QCOMPARE(cut.isCut(), shown != text);
        // Every shown character that is not a break the cut put in maps to the same character.
        QString back;
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const qsizetype at = cut.textPosition(i);
            if (cut.textPosition(i + 1) > at)
                back += text.at(at);
        }
        QCOMPARE(back, text.left(cut.headLength()));
        for (qsizetype p = 0; p < cut.headLength(); ++p)
            QCOMPARE(shown.at(cut.shownPosition(p)), text.at(p));
        // Copying all of what is shown takes the whole text; a part, its own characters.
        QCOMPARE(cut.copied(text, 0, shown.size()), text);
        QCOMPARE(cut.copied(text, 1, shown.size() - 1).size() <= text.size(), true);
    }
};

QTEST_MAIN(TestLongRowText)
#include "tst_longrowtext.moc"
