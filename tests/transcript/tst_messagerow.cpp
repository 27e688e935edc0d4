// Message rows: each role drawn in its style, outside text shown literally, bubble sizes.
#include "markdown/MarkdownTextBlock.h"
#include "support/ColourContrast.h"
#include "theme/AppPalette.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/MessageRow.h"
#include "transcript/TranscriptContentView.h"
#include "transcript/TranscriptRowEvents.h"
#include "transcript/TranscriptRowWidgets.h"
#include "transcript/TranscriptText.h"
#include "transcript/UserMessageBubble.h"
#include "transcript/tools/ToolInvocationView.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTest>

using Role = ChatMessage::Role;

namespace {

// Lays a row out at a width as a column would: its height for that width.
void layOut(MessageRow& row, int width)
{
    // Gives the row exactly the height it reports for the width, so tests can compare the two.
    row.resize(width, row.heightForWidth(width));
    row.show();
    // Lets pending layout and show events run before geometry is read.
    QCoreApplication::processEvents();
}

} // namespace

class TestMessageRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void userText_isShownLiterally_data()
    {
        QTest::addColumn<QString>("text");
        // Markdown, HTML and an entity with a script-like attribute must all come back as the same
        // literal text.
        QTest::newRow("markdown") << "**x**";
        QTest::newRow("html") << "<b>x</b>";
        QTest::newRow("html entity") << "&lt;tag&gt; <img src=x onerror=alert(1)>";
    }

    void userText_isShownLiterally()
    {
        QFETCH(QString, text);
        MessageRow row(ChatMessage::make(Role::user, text), false);
        QVERIFY(row.userBubble());
        // Plain text equal to the input shows that nothing was taken as markup.
        QCOMPARE(row.userBubble()->textView()->toPlainText(), text);
    }

    void userBubble_hugsShortTextAndWrapsLongText()
    {
        MessageRow shortRow(ChatMessage::make(Role::user, QStringLiteral("Hi")), false);
        layOut(shortRow, 900);
        UserMessageBubble* bubble = shortRow.userBubble();
        const int textWidth = bubble->textView()->fontMetrics().horizontalAdvance(QStringLiteral("Hi"));
        // The bubble may be at most 28 px wider than the advance of "Hi": it hugs short text
        // instead of stretching to the row's 900 px.
        QVERIFY(bubble->width() <= textWidth + 24 + 4);
        // Both right edges match: the bubble sits against the row's trailing edge.
        QCOMPARE(bubble->geometry().right(), shortRow.rect().right()); // hugs the trailing edge

        // Eight 60-character words, each followed by a space: 488 characters, too long for one
        // line at any width here.
        MessageRow longRow(ChatMessage::make(Role::user, QString(60, u'w').append(' ').repeated(8)), false);
        layOut(longRow, 900);
        // At 900 the long text is capped at the bubble's maximum width.
        QCOMPARE(longRow.userBubble()->width(), UserMessageBubble::maximumBubbleWidth);
        layOut(longRow, 500);
        // At 500 the bubble still leaves at least the minimum space on its leading side.
        QVERIFY(longRow.userBubble()->x() >= MessageRow::minimumUserLeadingSpace);
        // More than three line heights tall, so the long text wrapped onto several lines.
        QVERIFY(longRow.userBubble()->height() >
                3 * longRow.userBubble()->textView()->fontMetrics().height());
        // The height reported for the width is the height the row uses.
        QCOMPARE(longRow.height(), longRow.heightForWidth(500));
    }

    void userMessageWithInvocation_staysABubble()
    {
        ToolInvocation inv;
        inv.id = QStringLiteral("c");
        // A user message that carries an invocation is still drawn as a bubble, not as a tool
        // card.
        MessageRow row(ChatMessage::make(Role::user, QStringLiteral("hi"), inv), false);
        QVERIFY(row.userBubble());
        QVERIFY(!row.toolCard());
    }

    void roles_showTheirSymbolsAndCaptions_data()
    {
        QTest::addColumn<Role>("role");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("caption");
        // A system row has no caption, only its symbol.
        QTest::newRow("system") << Role::system << "info.circle"
                                << "";
        QTest::newRow("error") << Role::error << "exclamationmark.triangle"
                               << "error";
        QTest::newRow("tool call fallback") << Role::toolCall << "terminal"
                                            << "tool call";
        QTest::newRow("tool result fallback") << Role::toolResult << "arrow.turn.down.right"
                                              << "tool result";
    }

    void roles_showTheirSymbolsAndCaptions()
    {
        QFETCH(Role, role);
        QFETCH(QString, symbol);
        QFETCH(QString, caption);
        const QString text = QStringLiteral("<i>plain</i> text");
        MessageRow row(ChatMessage::make(role, text), false);
        // Each role's fallback row names its own symbol and caption.
        QCOMPARE(row.symbolName(), symbol);
        QCOMPARE(row.caption(), caption);
        QVERIFY(row.bodyText());
        // The italic tags come back as literal text, as in the user bubble.
        QCOMPARE(row.bodyText()->toPlainText(), text);
        // Body text must stay selectable with the mouse.
        QVERIFY(row.bodyText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // An error row ("Interrupted: …") reads at 4.5:1 on the page in light as in dark.
    void errorRow_textReadsOnThePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void errorRow_textReadsOnThePage()
    {
        QFETCH(bool, dark);
        QWidget page;
        // The palette is set on the parent page, so the row reads its colours from the page it
        // sits on.
        page.setPalette(AppPalette::applicationPalette(dark));
        auto* row = new MessageRow(ChatMessage::make(Role::error, QStringLiteral("Interrupted: stopped")),
                                   false, &page);
        // Reads the text colour the body actually ended up with, inherited from the page.
        const QColor text = row->bodyText()->palette().color(QPalette::Text);
        const QColor background = AppPalette::background().variant(dark);
        // On failure, the colour's name is printed to show which shade failed to reach 4.5:1.
        QVERIFY2(TestSupport::contrastRatio(text, background) >= 4.5, qPrintable(text.name()));
    }

    void toolMessageWithInvocation_showsACollapsedCardAtMost720Wide()
    {
        ToolInvocation inv;
        inv.id = QStringLiteral("call");
        inv.name = QStringLiteral("bash");
        inv.state = ToolInvocation::State::awaitingApproval;
        // With an invocation, a tool-result message becomes a card, and its text content is not
        // shown.
        MessageRow row(ChatMessage::make(Role::toolResult, QStringLiteral("ignored"), inv), false);
        QVERIFY(row.toolCard());
        // A new card starts collapsed.
        QVERIFY(!row.toolCard()->isExpanded());
        layOut(row, 1200);
        // At 1200 the card is capped at its maximum width and sits flush with the row's leading
        // edge.
        QCOMPARE(row.toolCard()->width(), ToolInvocationView::maximumCardWidth);
        QCOMPARE(row.toolCard()->x(), 0);
    }

    void assistantRow_updatesInPlaceWhileStreaming()
    {
        ChatMessage message = ChatMessage::make(Role::assistant, QString());
        MessageRow row(message, true);
        QVERIFY(row.assistantResponse());
        layOut(row, 700);
        // An empty streaming reply is 12 px tall: only the row's space above and below.
        QCOMPARE(row.height(), 12); // an empty reply: only the space above and below
        auto* response = row.assistantResponse();
        message.content = QStringLiteral("Hello **there**");
        row.setMessage(message, true);
        // A new delta updates the same response widget in place; the row does not rebuild it.
        QCOMPARE(row.assistantResponse(), response);
        QCOMPARE(response->content(), message.content);
        QVERIFY(row.heightForWidth(700) > 12);
        row.setMessage(message, false);
        // Once the message is marked finished, the response has a copy button.
        QVERIFY(response->copyResponseButton());
    }

    // The column sizes a row by its height for the column's width; that height must be the one the
    // row's parts take at that width, its own space above and below included, whatever the role.
    void heightForWidth_isExactForEveryRole_data()
    {
        QTest::addColumn<ChatMessage>("message");
        // The space each role leaves below its parts: 2 for a user bubble, 6 for a reply, 4 for
        // the rest.
        QTest::addColumn<int>("spaceBelow");
        ToolInvocation inv;
        inv.id = QStringLiteral("call");
        inv.name = QStringLiteral("bash");
        inv.state = ToolInvocation::State::completed;
        const QString text =
            QStringLiteral("A line of text long enough to wrap in a narrow row. ").repeated(4);
        QTest::newRow("user") << ChatMessage::make(Role::user, text) << 2;
        QTest::newRow("assistant") << ChatMessage::make(Role::assistant, QStringLiteral("# Title\n\n") + text)
                                   << 6;
        QTest::newRow("system") << ChatMessage::make(Role::system, text) << 4;
        QTest::newRow("error") << ChatMessage::make(Role::error, text) << 4;
        // A tool call with an invocation, so this row is a card with no text of its own.
        QTest::newRow("tool card") << ChatMessage::make(Role::toolCall, QString(), inv) << 4;
        QTest::newRow("tool fallback") << ChatMessage::make(Role::toolResult, text) << 4;
    }

    void heightForWidth_isExactForEveryRole()
    {
        QFETCH(ChatMessage, message);
        QFETCH(int, spaceBelow);
        MessageRow row(message, false);
        // The column sizes rows through heightForWidth, so each row must take part in it.
        QVERIFY(row.hasHeightForWidth());
        // A narrow and a wide width, so the height must hold whether the text wraps a lot or a
        // little.
        for (const int width : {360, 900}) {
            const int height = row.heightForWidth(width);
            layOut(row, width);
            QCOMPARE(row.height(), height);
            // childrenRect().bottom() is inclusive, hence the +1. For example, children ending at
            // y=99 with 4 below give a height of 104.
            QCOMPARE(row.childrenRect().bottom() + 1 + spaceBelow, height);
        }
    }

    // A row made for the column's width wraps its reply's text once, at the width the text gets
    // there: not first unwrapped or at a made-up width and again when the row is placed. Its height
    // is the one a row made without knowing its width measures.
    void assistantRowMadeForItsWidth_wrapsItsTextOnlyAtThatWidth_data()
    {
        QTest::addColumn<QString>("content");
        const QString prose =
            QStringLiteral("A paragraph long enough to wrap at the row's width, with **bold** words. ")
                .repeated(6);
        QTest::newRow("prose") << prose + QStringLiteral("\n\nA second paragraph.");
        QTest::newRow("list and heading")
            << QStringLiteral("## Plan\n\n- one ") + prose + QStringLiteral("\n- two\n\n> quoted ") + prose;
        QTest::newRow("prose around code")
            << prose + QStringLiteral("\n\n```cpp\nint x = 1;\n```\n\nAfter the code, ") + prose;
    }

    void assistantRowMadeForItsWidth_wrapsItsTextOnlyAtThatWidth()
    {
        QFETCH(QString, content);
        const ChatMessage message = ChatMessage::make(Role::assistant, content);
        constexpr int width = 900;
        // The width passed at construction lets the row lay its text out before it is ever placed.
        MessageRow row(message, false, nullptr, width);
        // Prose gets the row's width minus the space a reply leaves on its trailing side.
        const int proseWidth = width - MessageRow::minimumAssistantTrailingSpace;
        QList<MarkdownTextBlock*> texts;
        for (MarkdownTextBlock* text : row.findChildren<MarkdownTextBlock*>())
            if (text->hasHeightForWidth())
                texts << text;
        // A reply with a code fence must have prose both before and after the code, so at least
        // two such blocks.
        QVERIFY(texts.size() >= 2 || !content.contains(QStringLiteral("```")));
        QVERIFY(!texts.isEmpty());
        std::vector<std::unique_ptr<QSignalSpy>> relayouts;
        for (MarkdownTextBlock* text : texts) {
            // The text width is already the prose width straight after construction, before any
            // layout pass.
            QCOMPARE(text->document()->textWidth(), proseWidth);
            // Counts each document layout's updates, so any relayout during placing shows up.
            relayouts.push_back(std::make_unique<QSignalSpy>(text->document()->documentLayout(),
                                                             &QAbstractTextDocumentLayout::update));
        }

        const int height = row.heightForWidth(width);
        layOut(row, width);
        for (const auto& spy : relayouts)
            QCOMPARE(spy->count(), 0);
        MessageRow unknowing(message, false);
        // A row built without knowing its width must measure the same height for 900.
        QCOMPARE(unknowing.heightForWidth(width), height);
        QCOMPARE(row.height(), height);
        // The reply's 6 px below its parts, as in the table above.
        QCOMPARE(row.childrenRect().bottom() + 1 + 6, height);
    }

    // The transcript makes a row for the width of the column it goes into.
    void rowMadeForTheTranscript_isMadeForItsColumnWidth()
    {
        TranscriptContentView content(nullptr);
        // Measuring the view at a height gives it the column width that rows are made for.
        content.fittingHeight(700);
        QVERIFY(content.columnWidth() > MessageRow::minimumAssistantTrailingSpace);
        TranscriptRowEvents events;
        TranscriptRowWidgets rows;
        QWidget* row = rows.createMessageRow(
            ChatMessage::make(Role::assistant, QStringLiteral("Some words that wrap. ").repeated(30)), false,
            events, &content);
        const auto texts = row->findChildren<MarkdownTextBlock*>();
        QCOMPARE(texts.size(), 1);
        // The reply's single text block is wrapped at the column width minus the reply's trailing
        // space.
        QCOMPARE(texts.first()->document()->textWidth(),
                 content.columnWidth() - MessageRow::minimumAssistantTrailingSpace);
    }

    void changedRole_rebuildsTheRow()
    {
        ChatMessage message = ChatMessage::make(Role::toolCall, QStringLiteral("x"));
        MessageRow row(message, false);
        // A tool call with no invocation falls back to a plain row, so there is no card.
        QVERIFY(!row.toolCard());
        ToolInvocation inv;
        inv.id = QStringLiteral("c1");
        message.toolInvocation = inv;
        // Adding an invocation to the same message makes setMessage rebuild the row as a card,
        // which has no caption.
        row.setMessage(message, false);
        QVERIFY(row.toolCard());
        QVERIFY(row.caption().isEmpty());
    }
};

// QTEST_MAIN creates the application object these widgets need.
QTEST_MAIN(TestMessageRow)
#include "tst_messagerow.moc"
