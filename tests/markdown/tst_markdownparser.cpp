/*
 * Tests for the markdown parser and its incremental model. Parsed block trees and inline runs are
 * reduced to compact strings by outline and runs, so each data row can state its expected result
 * in one line. The tests cover block and inline syntax, the nesting cap, inputs that could blow up
 * time or stack, very long lines, and agreement between IncrementalMarkdown and a whole parse at
 * every prefix. They also check that parses running on several threads at once stay independent.
 */
#include "markdown/IncrementalMarkdown.h"
#include "markdown/MarkdownParser.h"

#include <QTest>

#include <thread>
#include <vector>

namespace {

// A compact outline of a block list: one token per block, children in brackets.
QString outline(const std::vector<MarkdownBlock>& blocks)
{
    // Tokens are joined with spaces. Headings carry their level and lists and items put their
    // children in brackets, so nested structure reads as, for example, ul[li[p(b)]].
    QStringList parts;
    for (const MarkdownBlock& b : blocks) {
        QString s;
        switch (b.kind) {
        case MarkdownBlock::Kind::paragraph:
            s = QStringLiteral("p(%1)").arg(MarkdownParser::plainText(b.inlines));
            break;
        case MarkdownBlock::Kind::heading:
            s = QStringLiteral("h%1(%2)").arg(b.level).arg(MarkdownParser::plainText(b.inlines));
            break;
        case MarkdownBlock::Kind::quote:
            s = QStringLiteral("quote[%1]").arg(outline(b.children));
            break;
        case MarkdownBlock::Kind::list:
            // The start number is shown only for ordered lists that do not start at 1, so "3. a"
            // gives ol3 while "1. a" gives plain ol.
            s = QStringLiteral("%1%2[%3]")
                    .arg(b.ordered ? QStringLiteral("ol") : QStringLiteral("ul"))
                    .arg(b.ordered && b.start != 1 ? QString::number(b.start) : QString(),
                         outline(b.children));
            break;
        case MarkdownBlock::Kind::item:
            // Checked tasks show x, unchecked show o, and plain items show nothing, giving lix,
            // lio and li.
            s = QStringLiteral("li%1[%2]")
                    .arg(b.task == MarkdownBlock::Task::checked     ? QStringLiteral("x")
                         : b.task == MarkdownBlock::Task::unchecked ? QStringLiteral("o")
                                                                    : QString(),
                         outline(b.children));
            break;
        case MarkdownBlock::Kind::code:
            // Newlines in code become '|', so the fenced "x = 1" with its trailing newline
            // outlines as code:py(x = 1|).
            s = QStringLiteral("code:%1(%2)")
                    .arg(b.language, QString(b.code).replace(QLatin1Char('\n'), QLatin1Char('|')));
            break;
        case MarkdownBlock::Kind::table: {
            QStringList aligns;
            // Each alignment's enum value indexes "-lcr", so the delimiter row ---, :--, :-:, --:
            // outlines as -lcr.
            for (MarkdownAlignment a : b.alignments)
                aligns << QString(QLatin1Char("-lcr"[int(a)]));
            QStringList rows;
            for (const auto& row : b.rows) {
                QStringList cells;
                for (const auto& cell : row)
                    cells << MarkdownParser::plainText(cell);
                // Cells within a row are joined by commas and rows by semicolons.
                rows << cells.join(QLatin1Char(','));
            }
            s = QStringLiteral("table:%1(%2)").arg(aligns.join(QString()), rows.join(QLatin1Char(';')));
            break;
        }
        case MarkdownBlock::Kind::thematicBreak:
            s = QStringLiteral("hr");
            break;
        case MarkdownBlock::Kind::html:
            s = QStringLiteral("html(%1)").arg(b.code.trimmed());
            break;
        }
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// Each run is written as kind/flags:text@url. The flags always come in the order i, b, s, so
// "***bi***" yields text/ib whichever marker opened first.
QString runs(const std::vector<MarkdownInline>& inlines)
{
    QStringList parts;
    for (const MarkdownInline& r : inlines) {
        QString flags;
        if (r.styles & MarkdownInline::emphasis)
            flags += QLatin1Char('i');
        if (r.styles & MarkdownInline::strong)
            flags += QLatin1Char('b');
        if (r.styles & MarkdownInline::strikethrough)
            flags += QLatin1Char('s');
        // This array is indexed by the run kind's enum value, so its order must follow that enum.
        static const char* kinds[] = {"text", "code", "image", "soft", "hard", "html"};
        parts << QStringLiteral("%1%2:%3%4")
                     .arg(QString::fromLatin1(kinds[int(r.kind)]),
                          flags.isEmpty() ? QString() : QLatin1Char('/') + flags, r.text,
                          r.url.isEmpty() ? QString() : QLatin1Char('@') + r.url);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestMarkdownParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data();
    void blocks();
    void inlines_data();
    void inlines();
    void nesting_isCappedNotLost();
    void pathological_data();
    void pathological();
    void longLines_showAsWritten();
    void longLines_sameWhicheverWayMarkupIsCarried_data();
    void longLines_sameWhicheverWayMarkupIsCarried();
    void longLines_webAddressesShowAsWritten();
    void incremental_equalsWholeParse_data();
    void incremental_equalsWholeParse();
    void incremental_parsesOnlyTheTail();
    void parse_onThreadsAtOnce_eachGetsItsOwnBlocks();
};

void TestMarkdownParser::blocks_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("outline");
    QTest::newRow("atx and setext headings") << "# One\n\nTwo\n---\n\nThree\n==="
                                             << "h1(One) h2(Two) h1(Three)";
    QTest::newRow("table with alignments") << "| a | b | c | d |\n|---|:--|:-:|--:|\n| 1 | 2 | 3 | 4 |"
                                           << "table:-lcr(a,b,c,d;1,2,3,4)";
    QTest::newRow("task items") << "- [ ] open\n- [x] done\n- plain"
                                << "ul[lio[p(open)] lix[p(done)] li[p(plain)]]";
    QTest::newRow("nested lists") << "1. a\n   - b\n     - c\n2. d"
                                  << "ol[li[p(a) ul[li[p(b) ul[li[p(c)]]]]] li[p(d)]]";
    QTest::newRow("ordered start kept") << "3. a\n4. b"
                                        << "ol3[li[p(a)] li[p(b)]]";
    QTest::newRow("fence inside list") << "- item\n  ```py\n  x = 1\n  ```"
                                       << "ul[li[p(item) code:py(x = 1|)]]";
    QTest::newRow("indented code") << "    a\n    b"
                                   << "code:(a|b|)";
    QTest::newRow("fence info first word") << "~~~ Rust  extra\nfn\n~~~"
                                           << "code:Rust(fn|)";
    QTest::newRow("quote with list") << "> a\n> - b"
                                     << "quote[p(a) ul[li[p(b)]]]";
    QTest::newRow("thematic break") << "a\n\n***\n\nb"
                                    << "p(a) hr p(b)";
    QTest::newRow("html block kept as text") << "<div onclick=\"x()\">\nhi\n</div>"
                                             << "html(<div onclick=\"x()\">\nhi\n</div>)";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMarkdownParser::blocks()
{
    QFETCH(QString, markdown);
    QFETCH(QString, outline);
    // The :: prefix is needed because the fetched local named outline hides the helper function.
    QCOMPARE(::outline(MarkdownParser::parse(markdown)), outline);
}

void TestMarkdownParser::inlines_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("runs");
    QTest::newRow("styles") << "*i* **b** ~~s~~ `c`"
                            << "text/i:i text:  text/b:b text:  text/s:s text:  code:c";
    QTest::newRow("nested styles flatten") << "***bi***"
                                           << "text/ib:bi";
    QTest::newRow("link") << "[t](http://a.b/c)"
                          << "text:t@http://a.b/c";
    QTest::newRow("autolink") << "see www.example.com"
                              << "text:see  text:www.example.com@http://www.example.com";
    QTest::newRow("image alt only") << "![alt *x*](img.png)"
                                    << "image:alt x@img.png";
    QTest::newRow("breaks") << "a\nb  \nc"
                            << "text:a soft:  text:b hard:\n text:c";
    QTest::newRow("inline html stays a raw run") << "a <img src=x onerror=y> b"
                                                 << "text:a  html:<img src=x onerror=y> text: b";
    QTest::newRow("entity decoded as text") << "&lt;script&gt;"
                                            << "text:<script>";
}

void TestMarkdownParser::inlines()
{
    QFETCH(QString, markdown);
    QFETCH(QString, runs);
    const auto blocks = MarkdownParser::parse(markdown);
    // Every inline row is one paragraph, so anything other than a single block means the block
    // parse split or lost it.
    QCOMPARE(blocks.size(), size_t(1));
    QCOMPARE(::runs(blocks[0].inlines), runs);
}

void TestMarkdownParser::nesting_isCappedNotLost()
{
    // 200 '>' markers go past maxDepth. The loop counts how many single-quote levels wrap each
    // other before reaching something else.
    const QString deep = QString(200, QLatin1Char('>')) + QStringLiteral(" bottom");
    auto blocks = MarkdownParser::parse(deep);
    int depth = 0;
    const std::vector<MarkdownBlock>* level = &blocks;
    while (level->size() == 1 && (*level)[0].kind == MarkdownBlock::Kind::quote) {
        ++depth;
        level = &(*level)[0].children;
    }
    QCOMPARE(depth, MarkdownParser::maxDepth);
    // The innermost level must still hold the paragraph, so text past the cap is kept rather than
    // dropped.
    QCOMPARE(outline(*level), QStringLiteral("p(bottom)"));
}

void TestMarkdownParser::pathological_data()
{
    QTest::addColumn<QString>("markdown");
    // These rows target recursion depth, unmatched openers and backtracking.
    QTest::newRow("10000 nested quotes") << QString(10000, QLatin1Char('>')) + QStringLiteral(" x");
    QTest::newRow("10000 nested items") << QStringLiteral("- ").repeated(10000) + QStringLiteral("x");
    QTest::newRow("10000 nested ordered items")
        << QStringLiteral("1. ").repeated(10000) + QStringLiteral("x");
    QTest::newRow("100000 [") << QString(100000, QLatin1Char('['));
    QTest::newRow("100000 *") << QString(100000, QLatin1Char('*'));
    // Four characters repeated 25000 times gives 100000 characters of mismatched backtick runs.
    QTest::newRow("100000 backticks alternating") << QStringLiteral("` ``").repeated(25000);
    // The repeated string is 20 characters, so 262144 repeats make 5 MiB of characters on one
    // line.
    QTest::newRow("5 MB single line")
        << QStringLiteral("word *em* `c` ~~s~~ ").repeated(5 * 1024 * 1024 / 20);
    // The repeated string is 11 characters, so 5 MiB / 11 repeats give about the same size.
    QTest::newRow("5 MB line of emphasis and links")
        << QStringLiteral("*e* [l](u) ").repeated(5 * 1024 * 1024 / 11);
}

// Each must finish without crashing; the ctest time-out is the bound.
void TestMarkdownParser::pathological()
{
    QFETCH(QString, markdown);
    const auto blocks = MarkdownParser::parse(markdown);
    // Every row is non-empty, so an empty result would mean the input was lost.
    QVERIFY(!blocks.empty());
}

void TestMarkdownParser::longLines_showAsWritten()
{
    // Inline markup of a line past the limit is not interpreted; shorter lines and code keep theirs.
    const QString line = QStringLiteral("*e* [l](u) ").repeated(7000);
    const auto blocks = MarkdownParser::parse(QStringLiteral("*short*\n\n") + line +
                                              QStringLiteral("\n\n```\n") + line + QStringLiteral("\n```\n"));
    QCOMPARE(blocks.size(), size_t(3));
    QCOMPARE(blocks[0].inlines.front().styles, std::uint8_t(MarkdownInline::emphasis));
    // The plain text keeps the literal '*', '[' and "(u)" characters, which shows that none of the
    // markup became styles or links.
    QCOMPARE(MarkdownParser::plainText(blocks[1].inlines), line.trimmed());
    // The code block keeps the long line unchanged, plus the newline that ended it inside the
    // fence.
    QCOMPARE(blocks[2].code, line + QLatin1Char('\n'));
}

void TestMarkdownParser::longLines_sameWhicheverWayMarkupIsCarried_data()
{
    QTest::addColumn<QString>("markdown");
    // Each repeat is 48 characters, so 2000 repeats give 96000 characters. The rows then wrap that
    // line in each kind of block container.
    const QString markup = QStringLiteral("*e* _u_ [l](u) `c` <b> &amp; ~~s~~ | \\* ![i](p) ").repeated(2000);
    QTest::newRow("paragraph") << markup;
    QTest::newRow("quote marker") << QStringLiteral("> ") + markup;
    QTest::newRow("list item") << QStringLiteral("- a\n- ") + markup + QStringLiteral("\n- b");
    QTest::newRow("task item") << QStringLiteral("- [x] ") + markup;
    QTest::newRow("heading") << QStringLiteral("## ") + markup;
    QTest::newRow("html start") << QStringLiteral("<div>") + markup;
    QTest::newRow("table row") << QStringLiteral("| a | b |\n|---|---|\n| ") + markup + QStringLiteral(" |");
    QTest::newRow("breaks around it")
        << QStringLiteral("*open\n") + markup + QStringLiteral("  \nclose* \\\nend");
}

// A long line goes through the parser either with its markup carried as stand-ins or, when the text
// holds private use characters of its own, escaped: both show the same blocks.
void TestMarkdownParser::longLines_sameWhicheverWayMarkupIsCarried()
{
    QFETCH(QString, markdown);
    const auto carried = MarkdownParser::parse(markdown);
    // Appending a paragraph holding that character sends the whole text down the escaped path. It
    // must come back as its own final paragraph, which is then removed before comparing.
    auto escaped = MarkdownParser::parse(markdown + QStringLiteral("\n\n") + QChar(0xF8E0));
    QVERIFY(!escaped.empty());
    // The braces build a one-element vector so that outline can render just the last block.
    QCOMPARE(outline({escaped.back()}), QStringLiteral("p(") + QChar(0xF8E0) + QLatin1Char(')'));
    escaped.pop_back();
    QCOMPARE(outline(carried), outline(escaped));
    // Outlines can match while details differ, so the full block trees are also compared with
    // operator==.
    QVERIFY(carried == escaped);
}

void TestMarkdownParser::longLines_webAddressesShowAsWritten()
{
    // Web addresses still become links there; their text keeps its characters, with no escapes showing.
    const QString line = QStringLiteral("see https://example.com/a_b?c=d&e www.x.org ").repeated(2000);
    const auto blocks = MarkdownParser::parse(line);
    QCOMPARE(blocks.size(), size_t(1));
    // Plain text equal to the input shows that characters such as '_' and '&' inside the addresses
    // come through unchanged.
    QCOMPARE(MarkdownParser::plainText(blocks[0].inlines), line.trimmed());
}

void TestMarkdownParser::incremental_equalsWholeParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("mixed reply") << QStringLiteral(
        "# Title\n\nSome *text* with `code` and a [link](http://x).\n\n- one\n- two\n\n  more\n\n"
        "| a | b |\n|---|--:|\n| 1 | 2 |\n\n> quote\nlazy\n\nSetext\n---\n\n    indented\n\n```js\nlet "
        "a;\n```\nend");
    QTest::newRow("lists and breaks")
        << QStringLiteral("1. a\n2. b\n\n***\n\n- [ ] t\n- [x] u\n\npara\ntwo\n\n~~~\nx\n~~~\n");
    QTest::newRow("table after paragraph")
        << QStringLiteral("text\n| a | b |\n| - | - |\n| c | d |\n\nafter\n");
    QTest::newRow("reference definitions")
        << QStringLiteral("See [x] here.\n\nMore text.\n\n[x]: http://a\n\nAfter [x].\n");
    // Here the text first looks like a table start and then fails to become one. The incremental
    // model must undo blocks it had already shown.
    QTest::newRow("table that stops being one") << QStringLiteral("# T\n\nSome text\n| b |\n|:-|-:| 2 |\n");
    // Lone \r and \r\n line ends are mixed to check that both count as line breaks.
    QTest::newRow("CR line ends") << QStringLiteral("a\r\n\r\n# b\r\rc\r\n- d\r\n");
}

// Feeding a text one character at a time gives, at every step, the blocks of parsing that prefix whole.
void TestMarkdownParser::incremental_equalsWholeParse()
{
    QFETCH(QString, text);
    IncrementalMarkdown model;
    // The bound is inclusive, so both the empty prefix and the full text are checked.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QString prefix = text.left(i);
        const int firstChanged = model.update(prefix);
        const auto whole = MarkdownParser::parse(prefix);
        // Any difference fails with the prefix length and both outlines, pointing to the first
        // character that diverged.
        if (model.blocks() != whole)
            QFAIL(qPrintable(QStringLiteral("differs at %1: %2 vs %3")
                                 .arg(i)
                                 .arg(outline(model.blocks()), outline(whole))));
        // update returns the index of the first block that changed, which must never be negative.
        QVERIFY(firstChanged >= 0);
    }
}

void TestMarkdownParser::incremental_parsesOnlyTheTail()
{
    IncrementalMarkdown model;
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 with some words.\n\n").arg(i);
    model.update(text);
    QCOMPARE(model.blocks().size(), size_t(200));
    // Appending "Tail" adds one block after the existing ones, so the first changed index is 200
    // and the count becomes 201.
    const int first = model.update(text + QStringLiteral("Tail"));
    QCOMPARE(first, 200); // the last paragraph is parsed again but comes out the same
    // The text is over 6000 characters, but the reparsed part is only "Paragraph 199 with some
    // words.\n\n" plus "Tail", which is 36 characters. That fits under 64 only if the earlier
    // paragraphs are reused.
    QVERIFY(model.lastParsedLength() < 64);
    QCOMPARE(model.blocks().size(), size_t(201));
}

// File views parse on pool threads while replies parse on the UI thread: parses running at once keep
// their trees apart. Each text is long enough for its tree to fill many slabs of the parser's memory.
void TestMarkdownParser::parse_onThreadsAtOnce_eachGetsItsOwnBlocks()
{
    constexpr int threads = 4;
    std::vector<QString> texts;
    std::vector<QString> expected;
    for (int t = 0; t < threads; ++t) {
        QString text;
        for (int i = 0; i < 1500; ++i)
            text += QStringLiteral(
                        "## Part %1.%2\n\n- *item* `%2` [link](https://e.com/%1)\n- | not | a table |\n\n"
                        "```\ncode %1\n```\n\n")
                        .arg(t)
                        .arg(i);
        texts.push_back(text);
        // Expected outlines come from a serial parse on this thread before any workers start.
        expected.push_back(outline(MarkdownParser::parse(text)));
    }
    std::vector<QString> got(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            // Three rounds per thread make it more likely that the parses overlap in time.
            for (int round = 0; round < 3; ++round)
                got[t] = outline(MarkdownParser::parse(texts[t]));
        });
    for (std::thread& thread : running)
        thread.join();
    for (int t = 0; t < threads; ++t)
        QVERIFY2(got[t] == expected[t], qPrintable(QStringLiteral("thread %1").arg(t)));
}

// The tests run without constructing a Qt application object.
QTEST_APPLESS_MAIN(TestMarkdownParser)
#include "tst_markdownparser.moc"
