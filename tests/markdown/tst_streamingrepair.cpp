/*
 * Tests the repair that makes a partly streamed reply well formed, and the fence and reply-block
 * helpers beside it. repairStreamingMarkdown closes an open fence with a line of its own marker
 * and length. It also closes the last open inline code run and drops an open link bracket when no
 * line feed follows it. fenceMarker and fencedCodeRanges find fence lines and the spans that
 * fences cover, and ReplyBlocks::split cuts text into prose and code blocks with each fence's
 * language. Most cases are data rows that pair an input with the output it must give.
 */
#include "markdown/ReplyBlocks.h"
#include "markdown/StreamingMarkdownRepair.h"

#include <QTest>

using namespace StreamingMarkdownRepair;

class TestStreamingRepair : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot adds rows that its test slot runs once per row.
    void repair_data();
    void repair();
    void fenceMarker_data();
    void fenceMarker();
    void fencedRanges_coverWholeLinesOfFences();
    void repair_isNotIdempotent();
    void replyBlocks_data();
    void replyBlocks();
    void fenceLine_keepsLanguageCase();
};

void TestStreamingRepair::repair_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain text unchanged") << "Hello world.\nSecond line"
                                          << "Hello world.\nSecond line";
    QTest::newRow("empty") << ""
                           << "";
    // The closing fence always goes on a line of its own; a line feed is added first only when the
    // text does not already end with one.
    QTest::newRow("open fence without final LF") << "Intro\n```swift\nlet a = 1"
                                                 << "Intro\n```swift\nlet a = 1\n```";
    QTest::newRow("open fence with final LF") << "```swift\nlet a = 1\n"
                                              << "```swift\nlet a = 1\n```";
    // A closing run must be at least as long as the opener, so three tildes leave a five-tilde
    // fence open and five tildes are appended.
    QTest::newRow("five tildes then three stays open") << "~~~~~\ncode\n~~~\nmore"
                                                       << "~~~~~\ncode\n~~~\nmore\n~~~~~";
    // The opener is found under four spaces of indentation, but the appended closer has none.
    QTest::newRow("indented opener, unindented close") << "- item\n    ```\n    x"
                                                       << "- item\n    ```\n    x\n```";
    QTest::newRow("closed fence unchanged") << "```\na\n```\nafter"
                                            << "```\na\n```\nafter";
    // A closer must use the opener's character, so backticks inside a tilde fence are content.
    QTest::newRow("backtick close needs backticks") << "~~~\na\n```\n"
                                                    << "~~~\na\n```\n~~~";
    QTest::newRow("one open backtick") << "Use `foo"
                                       << "Use `foo`";
    QTest::newRow("two open backticks") << "Use ``foo"
                                        << "Use ``foo``";
    // Only the most recent open run is closed: the single backtick gets its partner and the double
    // run stays open (see repair_isNotIdempotent).
    QTest::newRow("two then one closes inner") << "a ``b `c"
                                               << "a ``b `c`";
    QTest::newRow("balanced runs") << "a `b` and ``c``"
                                   << "a `b` and ``c``";
    QTest::newRow("escaped backtick ignored") << "a \\`b"
                                              << "a \\`b";
    // The first backslash escapes the second, so the backtick is live and gets closed.
    QTest::newRow("double backslash counts") << "a \\\\`b"
                                             << "a \\\\`b`";
    // A three-backtick run after text on the line is not a fence opener, and it is not closed as
    // inline code either.
    QTest::newRow("triple in prose ignored") << "a ```b c"
                                             << "a ```b c";
    QTest::newRow("backticks in fence ignored") << "```\n`x\n```\ntext"
                                                << "```\n`x\n```\ntext";
    // The "`x" inside the open fence is code, so only the fence closer is appended.
    QTest::newRow("appended fence not counted") << "```\n`x"
                                                << "```\n`x\n```";
    QTest::newRow("dangling bracket dropped") << "See [the docs"
                                              << "See the docs";
    QTest::newRow("complete link kept, last dangling dropped") << "[a](u) and [b"
                                                               << "[a](u) and b";
    QTest::newRow("bracket before LF kept") << "[a\nmore"
                                            << "[a\nmore";
    QTest::newRow("bracket closed kept") << "[a] b"
                                         << "[a] b";
    // The bracket is dropped even inside the open code run, and the run is then closed.
    QTest::newRow("inline code holding bracket") << "Run `a[0"
                                                 << "Run `a0`";
    QTest::newRow("CRLF fence line closes at CR") << "```\r\ncode"
                                                  << "```\r\ncode\n```";
    // A CR ends the fence line, but the text does not end in a line feed, so one is added before
    // the closer.
    QTest::newRow("CRLF end is no line feed") << "```\r\ncode\r\n"
                                              << "```\r\ncode\r\n\n```";
    QTest::newRow("bracket before CRLF dropped") << "[a\r\n"
                                                 << "a\r\n";
    // U+2028 counts as a line end for the fence line.
    QTest::newRow("line separator ends fence line")
        << QString::fromUtf8("```\u2028x") << QString::fromUtf8("```\u2028x\n```");
    QTest::newRow("non-BMP text kept") << QString::fromUtf8("😀 `x") << QString::fromUtf8("😀 `x`");
}

void TestStreamingRepair::repair()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(repairStreamingMarkdown(text), expected);
}

void TestStreamingRepair::fenceMarker_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<int>("length");
    QTest::newRow("three backticks") << "```"
                                     << "`" << 3;
    // Tabs and spaces of any depth may precede the marker (see also the sixteen-space row); the
    // run length is counted and the info after it is ignored.
    QTest::newRow("tabs and spaces before") << "\t  ~~~~ info"
                                            << "~" << 4;
    QTest::newRow("two is no fence") << "``"
                                     << "" << 0;
    QTest::newRow("text first") << "a```"
                                << "" << 0;
    QTest::newRow("blank") << "   "
                           << "" << 0;
    QTest::newRow("deep indentation") << "                ```"
                                      << "`" << 3;
}

void TestStreamingRepair::fenceMarker()
{
    QFETCH(QString, line);
    QFETCH(QString, marker);
    QFETCH(int, length);
    const auto fence = StreamingMarkdownRepair::fenceMarker(line);
    // An empty marker column means the row expects no fence at all.
    QCOMPARE(fence.has_value(), !marker.isEmpty());
    if (fence) {
        QCOMPARE(QString(fence->marker), marker);
        QCOMPARE(fence->length, length);
    }
}

void TestStreamingRepair::fencedRanges_coverWholeLinesOfFences()
{
    const QString text = QStringLiteral("a\n```\nb\n```\nc\n~~~\nd");
    const auto ranges = fencedCodeRanges(text);
    // Ranges are half-open and each one covers a fenced line including its line feed: the opener
    // [2,6), the content "b\n" [6,8) and the closer [8,12). The tilde fence never closes, so it
    // runs to the end, and the prose lines "a" and "c" are not covered.
    const std::vector<std::pair<qsizetype, qsizetype>> expected{{2, 6}, {6, 8}, {8, 12}, {14, 18}, {18, 19}};
    QCOMPARE(ranges, expected);
}

void TestStreamingRepair::repair_isNotIdempotent()
{
    // After the first pass, the single backticks pair off and the double run is still open, so a
    // second pass appends two more backticks.
    const QString once = repairStreamingMarkdown(QStringLiteral("a ``b `c"));
    QCOMPARE(once, QStringLiteral("a ``b `c`"));
    QCOMPARE(repairStreamingMarkdown(once), QStringLiteral("a ``b `c```"));
    // Each pass drops only the last open bracket, so "[x [y" loses one bracket per pass.
    const QString brackets = repairStreamingMarkdown(QStringLiteral("[x [y"));
    QCOMPARE(brackets, QStringLiteral("[x y"));
    QCOMPARE(repairStreamingMarkdown(brackets), QStringLiteral("x y"));
}

using Blocks = std::vector<ReplyBlocks::Block>;
// Registering the vector type lets it serve as a QTest data column.
Q_DECLARE_METATYPE(Blocks)

namespace {
ReplyBlocks::Block prose(const char* text)
{
    // Fields in order: kind, text, and language, which is empty for prose.
    return {ReplyBlocks::Block::Kind::markdown, QString::fromUtf8(text), std::nullopt};
}
ReplyBlocks::Block code(const char* text, std::optional<QString> language = std::nullopt)
{
    return {ReplyBlocks::Block::Kind::code, QString::fromUtf8(text), std::move(language)};
}
} // namespace

void TestStreamingRepair::replyBlocks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Blocks>("blocks");
    // Prose always ends in a line feed, so empty input still gives a single "\n" block.
    QTest::newRow("empty gives one empty line of prose") << "" << Blocks{prose("\n")};
    QTest::newRow("prose keeps final LF") << "a\nb" << Blocks{prose("a\nb\n")};
    // The language is the first word of the info string, so "py x" gives "py"; code text drops the
    // line feed before its closer.
    QTest::newRow("prose code prose")
        << "a\n```py x\nprint(1)\n```\nb"
        << Blocks{prose("a\n"), code("print(1)", QStringLiteral("py")), prose("b\n")};
    QTest::newRow("four backticks need four") << "````\n```\nx\n````" << Blocks{code("```\nx")};
    QTest::newRow("tilde not closed by backticks") << "~~~\nx\n```\ny" << Blocks{code("x\n```\ny")};
    // A closing run followed by a word still closes the block.
    QTest::newRow("closing line with word") << "```\nx\n``` end\nz" << Blocks{code("x"), prose("z\n")};
    // Content lines of an indented fence keep their indentation.
    QTest::newRow("indented fence in list")
        << "- a\n  ```\n  b\n  ```" << Blocks{prose("- a\n"), code("  b")};
    // An unclosed block keeps its final line feed.
    QTest::newRow("unterminated runs to end") << "```\nx\n" << Blocks{code("x\n")};
    QTest::newRow("empty code line") << "```\n\n```" << Blocks{code("")};
    QTest::newRow("two blocks no prose") << "```\na\n```\n```\nb\n```" << Blocks{code("a"), code("b")};
    QTest::newRow("CRLF does not split") << "```js\r\nx\r\n```" << Blocks{code("", QStringLiteral("js"))};
}

void TestStreamingRepair::replyBlocks()
{
    QFETCH(QString, text);
    QFETCH(Blocks, blocks);
    const Blocks actual = ReplyBlocks::split(text);
    QCOMPARE(actual.size(), blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Kind is compared as an int because QCOMPARE has no printer for the enum.
        QCOMPARE(int(actual[i].kind), int(blocks[i].kind));
        QCOMPARE(actual[i].text, blocks[i].text);
        QCOMPARE(actual[i].language, blocks[i].language);
    }
}

void TestStreamingRepair::fenceLine_keepsLanguageCase()
{
    // Leading and trailing spaces are skipped, and the language is the first word with its case
    // unchanged.
    const auto fence = ReplyBlocks::fenceLine(u"  ```Python3 extra words  ");
    QVERIFY(fence);
    QCOMPARE(fence->language, QStringLiteral("Python3"));
    // Spaces alone after the run give no language.
    QVERIFY(!ReplyBlocks::fenceLine(u"```   ")->language);
    QVERIFY(ReplyBlocks::isBlank(QStringLiteral(" \n\t\n")));
}

QTEST_APPLESS_MAIN(TestStreamingRepair)
#include "tst_streamingrepair.moc"
