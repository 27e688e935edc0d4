// An assistant reply: how its text is cut into prose and code, and what the reply view shows and copies.
#include "markdown/MarkdownDocumentView.h"
#include "markdown/ReplyBlocks.h"
#include "transcript/AssistantMarkdownResponse.h"
#include "transcript/CopyActionButton.h"
#include "transcript/code/ChatCodeBlock.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

using Block = ReplyBlocks::Block;
using Kind = ReplyBlocks::Block::Kind;

// Registering the block list type lets the data rows carry it as a column.
Q_DECLARE_METATYPE(QList<ReplyBlocks::Block>)

namespace {

// Prose blocks never carry a language.
Block prose(const QString& text)
{
    return {Kind::markdown, text, std::nullopt};
}

// A code block's language is optional. When absent, the row expects no info word on the fence.
Block code(const QString& text, std::optional<QString> language = std::nullopt)
{
    return {Kind::code, text, std::move(language)};
}

// Keeps only the code block widgets, in the view's block order, and skips prose widgets.
QList<ChatCodeBlock*> codeBlocks(const AssistantMarkdownResponse& view)
{
    QList<ChatCodeBlock*> result;
    for (auto* w : view.blockWidgets())
        if (auto* c = qobject_cast<ChatCodeBlock*>(w))
            result.append(c);
    return result;
}

// Hidden block widgets are still listed by blockWidgets(), so only the ones not hidden are
// counted.
int visibleBlocks(const AssistantMarkdownResponse& view)
{
    int n = 0;
    for (auto* w : view.blockWidgets())
        n += w->isHidden() ? 0 : 1;
    return n;
}

} // namespace

namespace QTest {
// Prints each block as "md:" or "code[language]:" ("-" when there is no language), with line feeds
// shown as \n, so a failed block comparison can be read on one line. QTest frees the returned
// string, so it is copied with qstrdup.
template <> char* toString(const QList<ReplyBlocks::Block>& blocks)
{
    QString s;
    for (const auto& b : blocks)
        s += (b.kind == Kind::code ? QStringLiteral("code[%1]:").arg(b.language.value_or("-"))
                                   : QStringLiteral("md:")) +
             QString(b.text).replace('\n', "\\n") + QStringLiteral(" | ");
    return qstrdup(s.toUtf8().constData());
}
} // namespace QTest

class TestAssistantReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Prose blocks end with an added line feed, as in "a\nb" becoming "a\nb\n". Code blocks drop
    // their fence lines and the line feed before the closing fence. A fence closes only on the
    // same marker with a run at least as long, and the language is the first info word, case kept.
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Block>>("expected");

        QTest::newRow("prose only keeps line feeds") << "a\nb" << QList<Block>{prose("a\nb\n")};
        QTest::newRow("prose code prose")
            << "intro\n```swift\nlet x = 1\n```\nafter"
            << QList<Block>{prose("intro\n"), code("let x = 1", "swift"), prose("after\n")};
        // The four-backtick fence stays open across the inner three-backtick lines, so they become
        // code text.
        QTest::newRow("four backticks not closed by three")
            << "````\n```\ninner\n```\n````" << QList<Block>{code("```\ninner\n```")};
        // Tilde and backtick fences never close each other, whichever one opens.
        QTest::newRow("tilde not closed by backticks") << "~~~\n```\nx\n~~~" << QList<Block>{code("```\nx")};
        QTest::newRow("backticks not closed by tildes") << "```\n~~~\nx\n```" << QList<Block>{code("~~~\nx")};
        // A closing run followed by a word still closes the fence, and the word is not shown
        // anywhere.
        QTest::newRow("closing line with trailing word")
            << "```\nx\n``` done\nafter" << QList<Block>{code("x"), prose("after\n")};
        // An indented fence line starts code even inside a list item. The code lines keep their
        // own indentation, here the four spaces before "pass".
        QTest::newRow("indented fence ends the prose")
            << "- item\n    ```py\n    pass\n    ```"
            << QList<Block>{prose("- item\n"), code("    pass", "py")};
        QTest::newRow("tab indented fence") << "\t```\nx\n\t```" << QList<Block>{code("x")};
        // Without a closing fence, the code runs to the end of the text and keeps its final line
        // feed.
        QTest::newRow("unterminated fence runs to end") << "t\n```js\na\nb\n"
                                                        << QList<Block>{prose("t\n"), code("a\nb\n", "js")};
        QTest::newRow("empty code") << "```\n```" << QList<Block>{code("")};
        // A single empty line between the fences gives empty code. With text present, empty lines
        // around it are kept.
        QTest::newRow("only empty line is empty code") << "```\n\n```" << QList<Block>{code("")};
        QTest::newRow("empty lines kept inside code") << "```\n\na\n\n```" << QList<Block>{code("\na\n")};
        QTest::newRow("adjacent fences no prose")
            << "```a\n1\n```\n```b\n2\n```" << QList<Block>{code("1", "a"), code("2", "b")};
        QTest::newRow("first info word with case")
            << "```TypeScript linenums=1\nx\n```" << QList<Block>{code("x", "TypeScript")};
        // A run of two backticks is not a fence, so all three lines stay prose.
        QTest::newRow("two backticks are no fence") << "``\nx\n``" << QList<Block>{prose("``\nx\n``\n")};
        // Even empty text yields one prose block holding a single line feed.
        QTest::newRow("empty text gives one empty line") << "" << QList<Block>{prose("\n")};
        QTest::newRow("longer closing run closes") << "```\nx\n`````" << QList<Block>{code("x")};
    }

    // split() is converted to a QList so it can be compared with the expected rows and printed by
    // toString.
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QList<Block>, expected);
        const auto blocks = ReplyBlocks::split(text);
        QCOMPARE(QList<Block>(blocks.begin(), blocks.end()), expected);
    }

    // For each line the rows give the marker character, the run length and the language found, or
    // no fence at all.
    void fenceLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isFence");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<int>("run");
        QTest::addColumn<QString>("language");

        QTest::newRow("plain") << "```" << true << "`" << 3 << "";
        QTest::newRow("tilde run of five") << "~~~~~ yaml " << true << "~" << 5 << "yaml";
        // Twelve spaces of indentation still make a fence.
        QTest::newRow("deep indent") << "            ```c" << true << "`" << 3 << "c";
        // A run of two is too short even with an info word, and text before the run stops a fence.
        QTest::newRow("two is not") << "``c" << false << "" << 0 << "";
        QTest::newRow("text first") << "a ```" << false << "" << 0 << "";
        QTest::newRow("blank") << "   " << false << "" << 0 << "";
    }

    void fenceLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isFence);
        QFETCH(QString, marker);
        QFETCH(int, run);
        QFETCH(QString, language);
        const auto fence = ReplyBlocks::fenceLine(line);
        QCOMPARE(fence.has_value(), isFence);
        // The marker, run and language are only defined when a fence is found.
        if (!fence)
            return;
        QCOMPARE(QString(fence->marker), marker);
        QCOMPARE(fence->length, run);
        QCOMPARE(fence->language.value_or(QString()), language);
    }

    // A reply written with CRLF (or lone CR) line ends is read line by line like any other: a reply
    // that starts with a fence shows its code and the prose after it.
    void crlfReply_showsCodeAndProse_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("crlf") << "```py\r\nprint(1)\r\n```\r\nDone.\r\n";
        QTest::newRow("lone cr") << "```py\rprint(1)\r```\rDone.\r";
    }

    // displayText() turns CRLF and lone CR into line feeds before split(). The final "Done." line
    // therefore ends as "Done.\n\n", because prose gets its usual extra line feed.
    void crlfReply_showsCodeAndProse()
    {
        QFETCH(QString, content);
        const auto blocks = ReplyBlocks::split(AssistantMarkdownResponse::displayText(content));
        QCOMPARE(QList<Block>(blocks.begin(), blocks.end()),
                 (QList<Block>{code("print(1)", "py"), prose("Done.\n\n")}));

        // The false argument marks the reply as finished.
        AssistantMarkdownResponse view(content, false);
        view.copyRawMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), content); // copies keep the text as received
    }

    void emptyReply_showsNothing_data()
    {
        QTest::addColumn<bool>("streaming");
        QTest::newRow("streaming") << true;
        QTest::newRow("finished") << false;
    }

    // An empty reply shows no block and no "Copy response" button, whether or not it is still
    // streaming.
    void emptyReply_showsNothing()
    {
        QFETCH(bool, streaming);
        AssistantMarkdownResponse view(QString(), streaming);
        QCOMPARE(visibleBlocks(view), 0);
        QVERIFY(!view.copyResponseButton());
    }

    // Whitespace-only text also shows no blocks, but a finished reply still offers its copy
    // button.
    void blankFinishedReply_showsOnlyCopyResponse()
    {
        AssistantMarkdownResponse view(QStringLiteral("\n\n  \n"), false);
        QCOMPARE(visibleBlocks(view), 0);
        QVERIFY(view.copyResponseButton());
        QCOMPARE(view.copyResponseButton()->accessibleName(), QStringLiteral("Copy response"));
    }

    // While streaming, code blocks are built but have no copy buttons and there is no response
    // copy. Finishing adds the buttons to the same widgets.
    void copyButtons_appearOnlyWhenFinished()
    {
        const QString text = QStringLiteral("Here:\n```sh\nls\n```\nand\n```\npwd\n```\n");
        AssistantMarkdownResponse view(text, true);
        QCOMPARE(codeBlocks(view).size(), 2);
        for (auto* block : codeBlocks(view))
            QVERIFY(!block->copyButton());
        QVERIFY(!view.copyResponseButton());

        const QList<QWidget*> before = view.blockWidgets();
        view.setContent(text, false);
        QCOMPARE(view.blockWidgets(), before); // same widgets, updated in place
        for (auto* block : codeBlocks(view))
            QVERIFY(block->copyButton());
        QVERIFY(view.copyResponseButton());
        // A code block's title is its language, or "code" when the fence has none.
        QCOMPARE(codeBlocks(view)[0]->title(), QStringLiteral("sh"));
        QCOMPARE(codeBlocks(view)[1]->title(), QStringLiteral("code"));

        // The block's button copies only the code, without fences. The response button copies the
        // reply exactly as given.
        codeBlocks(view)[0]->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ls"));
        view.copyResponseButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // A code block scrolled sideways keeps its place while its code grows, and shows other code (the
    // reply's row reused for another reply) from its lines' start.
    void codeBlockScrolledSideways_keepsItsPlaceOnlyWhileItGrows()
    {
        // Forty copies of the comment make the line far wider than 400 pixels, so the scroll bar's
        // maximum exceeds 100.
        const QString wide = QStringLiteral("x = 1  # ") + QStringLiteral("a wide comment ").repeated(40);
        // No closing fence is added, so the code is still open while the reply streams.
        const auto reply = [&](const QString& code) {
            return QStringLiteral("Run:\n```py\n") + code + u'\n';
        };
        AssistantMarkdownResponse view(reply(wide), true);
        view.resize(400, view.heightForWidth(400));
        view.show();
        // Events are processed so the layout runs and the scroll bar's range is set before it is
        // read.
        QCoreApplication::processEvents();
        auto* scroll = codeBlocks(view)[0]->findChild<QScrollArea*>();
        QVERIFY(scroll);
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 100);
        scroll->horizontalScrollBar()->setValue(100);
        // Adding a line to the same code keeps the scroll position at 100.
        view.setContent(reply(wide + QStringLiteral("\ny = 2")), true);
        QCOMPARE(scroll->horizontalScrollBar()->value(), 100);
        // Different code, now finished, reuses the same scroll area but starts again at 0.
        view.setContent(QStringLiteral("Other:\n```py\nz = 3  # ") + QStringLiteral("another ").repeated(60) +
                            QStringLiteral("\n```\n"),
                        false);
        QCOMPARE(codeBlocks(view)[0]->findChild<QScrollArea*>(), scroll);
        QCOMPARE(scroll->horizontalScrollBar()->value(), 0);
    }

    // The view splits into three widgets: the heading prose, the code and the trailing prose.
    // Later deltas only lengthen the last one.
    void streamingDelta_updatesOnlyTheTailInPlace()
    {
        AssistantMarkdownResponse view(QStringLiteral("# Title\n```c\nint a;\n```\nSome"), true);
        const QList<QWidget*> before = view.blockWidgets();
        QCOMPARE(before.size(), 3);
        view.setContent(QStringLiteral("# Title\n```c\nint a;\n```\nSome more"), true);
        view.setContent(QStringLiteral("# Title\n```c\nint a;\n```\nSome more text"), true);
        QCOMPARE(view.blockWidgets(), before);
        // The tail block gets the usual added line feed after "text".
        QCOMPARE(view.blocks().back().text, QStringLiteral("Some more text\n"));
        QCOMPARE(codeBlocks(view)[0]->code(), QStringLiteral("int a;"));
    }

    // A reply streamed a line or a few characters at a time ends showing what the whole reply shows: the
    // same blocks, the same pieces (a table stays one table) with the same text.
    void streamedReply_endsAsTheWholeReplyReads_data()
    {
        QTest::addColumn<int>("piece"); // characters per delta; 0: one line per delta; -1: the same, each
                                        // delta starting with the line end before its line
        QTest::newRow("line by line") << 0;
        QTest::newRow("line ends first") << -1;
        QTest::newRow("7 characters") << 7;
        QTest::newRow("3 characters") << 3;
    }

    // The text covers a table (with inline HTML and a non-number cell), a list item continued
    // after a blank line, and closing prose.
    void streamedReply_endsAsTheWholeReplyReads()
    {
        QFETCH(int, piece);
        const QString text =
            QStringLiteral("Results:\n\n| name | n |\n|------|---|\n| a | 1 |\n| <b>b</b> | 2 |\n"
                           "| c | x |\n\n- one\n\n  still one\n- two\n\nDone.\n");
        AssistantMarkdownResponse streamed(QString(), true);
        // With piece -1, the first delta is "Results:" without its line end. The next delta covers
        // index 8 to 9 and adds that line end. The one after runs from 9 to the line feed at 22,
        // so it starts with "\n".
        for (qsizetype at = 0; at < text.size();) {
            if (piece > 0)
                at = qMin(text.size(), at + piece);
            else if (piece == 0)
                at = text.indexOf(QLatin1Char('\n'), at) + 1;
            else
                at = at + 1 < text.size() ? text.indexOf(QLatin1Char('\n'), at + 1) : text.size();
            streamed.setContent(text.left(at), true);
            // Events run between deltas as they would in a live stream.
            QCoreApplication::processEvents();
        }
        // The last call marks the reply finished, as the whole reply is built.
        streamed.setContent(text, false);
        const AssistantMarkdownResponse whole(text, false);
        // Only the document views are compared: their count, their block lists, and each segment's
        // kind and plain text.
        const auto views = streamed.findChildren<MarkdownDocumentView*>();
        const auto wholeViews = whole.findChildren<MarkdownDocumentView*>();
        QCOMPARE(views.size(), wholeViews.size());
        for (qsizetype v = 0; v < views.size(); ++v) {
            QVERIFY(views.at(v)->blocks() == wholeViews.at(v)->blocks());
            const auto& segments = views.at(v)->segments();
            const auto& wholeSegments = wholeViews.at(v)->segments();
            QCOMPARE(segments.size(), wholeSegments.size());
            for (size_t i = 0; i < segments.size(); ++i) {
                QCOMPARE(segments[i].kind, wholeSegments[i].kind);
                QCOMPARE(segments[i].document->toPlainText(), wholeSegments[i].document->toPlainText());
            }
        }
    }

    // A streamed reply is drawn as the same text set whole would be, after every delta: lines drawn once
    // and kept (their shaped glyphs, a code block's colours) never show a stale state.
    void streamedReply_drawsAsTheWholeReply_data()
    {
        QTest::addColumn<int>("piece"); // characters per delta; 0: one line per delta
        QTest::newRow("line by line") << 0;
        QTest::newRow("5 characters") << 5;
        QTest::newRow("23 characters") << 23;
    }

    void streamedReply_drawsAsTheWholeReply()
    {
        QFETCH(int, piece);
        const QString text = QStringLiteral(
            "## Plan\n\n- Step one: the **parser** keeps `value_1`, see [the notes](https://example.com/1).\n"
            "- Step two: a longer item that wraps over more than one line at this width, with `code` in it "
            "and more words after.\n- Step three\n\n```python\ndef handler(event):\n    \"\"\"A string\n"
            "    over lines.\"\"\"\n    return {\"id\": 1}  # done\n```\n\nA closing paragraph that "
            "explains the trade-offs in plain words. And a second sentence.\n\nThe end.\n");
        constexpr int width = 420;
        // The view is resized, events are processed, and it is resized again, so a height that
        // changed once laid out is applied before the grab.
        const auto drawn = [](AssistantMarkdownResponse& view) {
            view.resize(width, view.heightForWidth(width));
            QCoreApplication::processEvents();
            view.resize(width, view.heightForWidth(width));
            return view.grab().toImage();
        };
        // Both are shown in a window whose focus stays on a field: a focused text would draw its cursor.
        QWidget window;
        // Focus is kept on the line edit so that neither reply draws a text cursor.
        auto* field = new QLineEdit(&window);
        window.show();
        field->setFocus();
        // The streamed view lives in the same window as each fresh view, so both are drawn in the
        // same setting.
        auto* streamed = new AssistantMarkdownResponse(QString(), true, &window);
        streamed->show();
        for (qsizetype at = 0; at < text.size();) {
            // A piece of 0 advances to just past the next line feed. The text ends with one, so
            // the loop stops at its end.
            at = piece > 0 ? qMin(text.size(), at + piece) : text.indexOf(QLatin1Char('\n'), at) + 1;
            streamed->setContent(text.left(at), true);
            const QImage shown = drawn(*streamed);
            // A fresh view built from the same prefix, still streaming, gives the image the
            // streamed view must match.
            AssistantMarkdownResponse whole(text.left(at), true, &window);
            whole.show();
            // A failure names how many characters had been streamed.
            if (shown != drawn(whole))
                QFAIL(qPrintable(
                    QStringLiteral("after %1 characters the streamed reply is drawn otherwise").arg(at)));
        }
    }

    // A reply that ends inside a fence shows its code closed, and the copies differ as they should.
    void openFence_isClosedForDisplay()
    {
        // The open fence is closed for display. The code holds "ls\nint" with no trailing line
        // feed.
        AssistantMarkdownResponse view(QStringLiteral("Run:\n```sh\nls\nint"), true);
        QCOMPARE(codeBlocks(view).size(), 1);
        QCOMPARE(codeBlocks(view)[0]->code(), QStringLiteral("ls\nint"));
        // The display copy adds a line feed and the closing fence to the text.
        QCOMPARE(AssistantMarkdownResponse::displayMarkdownForCopy(view.content()),
                 QStringLiteral("Run:\n```sh\nls\nint\n```"));
    }

    // The raw copy keeps the unclosed backtick, while the display copy closes it.
    void copyDisplayMarkdown_copiesTheRepairedText()
    {
        const QString content = QStringLiteral("Run `ls");
        AssistantMarkdownResponse view(content, false);
        view.copyRawMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), content);
        view.copyDisplayMarkdown();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Run `ls`"));
    }
};

// The tests build widgets and use the clipboard, so a full QApplication is needed.
QTEST_MAIN(TestAssistantReply)
#include "tst_assistantreply.moc"
