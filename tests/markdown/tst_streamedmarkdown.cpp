// A streamed reply must end as the whole reply reads: the text fed in pieces, however it is cut, gives
// the block model that parsing the whole text gives, and every update names truthfully the first block
// that may have changed (the views rebuild only from there).
#include "markdown/IncrementalMarkdown.h"
#include "markdown/IncrementalReplyBlocks.h"
#include "markdown/MarkdownParser.h"
#include "markdown/ReplyBlocks.h"
#include "markdown/StreamingMarkdownRepair.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// One line per block, enough to see where two models part.
QString outline(const std::vector<MarkdownBlock>& blocks)
{
    QStringList lines;
    for (const MarkdownBlock& block : blocks) {
        QString line = QString::number(int(block.kind));
        if (!block.inlines.empty())
            line += QLatin1Char(' ') + MarkdownParser::plainText(block.inlines);
        if (!block.rows.empty())
            line += QStringLiteral(" rows=%1").arg(block.rows.size());
        if (!block.children.empty())
            line += QStringLiteral(" [") + outline(block.children) + QLatin1Char(']');
        if (!block.code.isEmpty())
            line += QStringLiteral(" code=") + block.code;
        lines << line;
    }
    return lines.join(QStringLiteral(" / "));
}

// Feeds `pieces` one after the other to an incremental model and checks every step against a whole
// parse of the text so far, and that the blocks before the reported first change are the ones before.
QString feed(const QString& text, const QList<qsizetype>& cuts)
{
    IncrementalMarkdown model;
    std::vector<MarkdownBlock> before;
    for (const qsizetype cut : cuts) {
        const QString prefix = text.left(cut);
        const int firstChanged = model.update(prefix);
        const std::vector<MarkdownBlock> whole = MarkdownParser::parse(prefix);
        if (model.blocks() != whole)
            return QStringLiteral("after %1 characters the model reads\n  %2\nbut the whole text reads\n  %3")
                .arg(cut)
                .arg(outline(model.blocks()), outline(whole));
        const size_t kept = size_t(qMax(0, firstChanged));
        for (size_t i = 0; i < kept && i < before.size(); ++i) {
            if (i >= whole.size() || !(before[i] == whole[i]))
                return QStringLiteral("after %1 characters block %2 changed but the update named %3 first")
                    .arg(cut)
                    .arg(i)
                    .arg(firstChanged);
        }
        before = whole;
    }
    return {};
}

// Cuts after every line (rows and lines arriving one delta each).
QList<qsizetype> lineCuts(const QString& text)
{
    QList<qsizetype> cuts;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            cuts << i + 1;
    }
    cuts << text.size();
    return cuts;
}

// Cuts of random length (1 to 12 characters), the same every run.
QList<qsizetype> randomCuts(const QString& text, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<qsizetype> cuts;
    for (qsizetype at = 0; at < text.size();) {
        at = qMin(text.size(), at + random.bounded(1, 13));
        cuts << at;
    }
    return cuts;
}

// Line ends made "\n", as a reply is read for display.
QString normalized(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// A whole reading of a reply's prose and code blocks.
std::vector<ReplyBlocks::Block> wholeBlocks(const QString& text)
{
    return text.isEmpty() ? std::vector<ReplyBlocks::Block>{}
                          : ReplyBlocks::split(repairStreamingMarkdown(normalized(text)));
}

QString outline(const std::vector<ReplyBlocks::Block>& blocks)
{
    QStringList parts;
    for (const ReplyBlocks::Block& block : blocks)
        parts << (block.kind == ReplyBlocks::Block::Kind::code
                      ? QStringLiteral("code(%1): ").arg(block.language.value_or("-"))
                      : QStringLiteral("prose: ")) +
                     QString(block.text).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return parts.join(QStringLiteral(" / "));
}

// Feeds `pieces` to the reply's incremental blocks and checks every step against a whole reading of the
// text so far, and that the blocks before the reported first change are the ones before.
QString feedReply(const QString& text, const QList<qsizetype>& cuts)
{
    IncrementalReplyBlocks reply;
    std::vector<ReplyBlocks::Block> before;
    for (const qsizetype cut : cuts) {
        const QString prefix = text.left(cut);
        const int firstChanged = reply.update(prefix);
        const std::vector<ReplyBlocks::Block> whole = wholeBlocks(prefix);
        if (reply.blocks() != whole)
            return QStringLiteral("after %1 characters the blocks read\n  %2\nbut the whole text reads\n  %3")
                .arg(cut)
                .arg(outline(reply.blocks()), outline(whole));
        for (size_t i = 0; i < size_t(qMax(0, firstChanged)) && i < before.size(); ++i) {
            if (i >= whole.size() || !(before[i] == whole[i]))
                return QStringLiteral("after %1 characters block %2 changed but the update named %3 first")
                    .arg(cut)
                    .arg(i)
                    .arg(firstChanged);
        }
        before = whole;
    }
    return {};
}

// The reply's own path: each streamed text is split into prose and code as it grows; each prose block
// keeps its incremental model while the block at its position stays prose. Returns the models' blocks.
std::vector<std::vector<MarkdownBlock>> streamReply(const QString& text, const QList<qsizetype>& cuts)
{
    IncrementalReplyBlocks reply;
    std::vector<ReplyBlocks::Block> shown;
    std::vector<IncrementalMarkdown> models;
    for (const qsizetype cut : cuts) {
        const size_t first = size_t(reply.update(text.left(cut)));
        const std::vector<ReplyBlocks::Block>& blocks = reply.blocks();
        models.resize(blocks.size());
        for (size_t i = first; i < blocks.size(); ++i) {
            if (i >= shown.size() || shown[i].kind != blocks[i].kind)
                models[i] = IncrementalMarkdown();
            if (blocks[i].kind == ReplyBlocks::Block::Kind::markdown)
                models[i].update(blocks[i].text);
        }
        shown = blocks;
    }
    std::vector<std::vector<MarkdownBlock>> out;
    for (size_t i = 0; i < shown.size(); ++i)
        out.push_back(shown[i].kind == ReplyBlocks::Block::Kind::markdown ? models[i].blocks()
                                                                          : std::vector<MarkdownBlock>{});
    return out;
}

std::vector<std::vector<MarkdownBlock>> wholeReply(const QString& text)
{
    std::vector<std::vector<MarkdownBlock>> out;
    for (const ReplyBlocks::Block& block : wholeBlocks(text))
        out.push_back(block.kind == ReplyBlocks::Block::Kind::markdown ? MarkdownParser::parse(block.text)
                                                                       : std::vector<MarkdownBlock>{});
    return out;
}

} // namespace

class TestStreamedMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cases_data();

    void streamed_atEverySplitPoint_equalsWhole_data() { cases_data(); }
    void streamed_atEverySplitPoint_equalsWhole()
    {
        QFETCH(QString, text);
        for (qsizetype at = 0; at <= text.size(); ++at) {
            const QString fault = feed(text, {at, text.size()});
            if (!fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("split at %1: ").arg(at) + fault));
        }
        QCOMPARE(feed(text, lineCuts(text)), QString());
    }

    void streamed_inRandomDeltas_equalsWhole_data() { cases_data(); }
    void streamed_inRandomDeltas_equalsWhole()
    {
        QFETCH(QString, text);
        for (quint32 seed = 1; seed <= 40; ++seed) {
            const QString fault = feed(text, randomCuts(text, seed));
            if (!fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1: ").arg(seed) + fault));
        }
    }

    // The reply's prose and code blocks, read as the text grows, are at every step those of the whole
    // text so far, and the blocks before the first one named changed stay as they were.
    void replyBlocks_streamed_equalWhole_data()
    {
        cases_data();
        QTest::newRow("line end cut between CR and LF") << QStringLiteral("a\r\n```\r\nx\r\n```\r\nb\rc\r");
        QTest::newRow("line separators around fences")
            << QStringLiteral("p\u2028```js\nlet a;\u2029```\n``\u0085x\n```\ndone");
        QTest::newRow("inline code across lines and fences")
            << QStringLiteral("a `b\nc `` d\n```\n` in code\n```\ne \\` f ``g` h\n~~~~\nx\n~~~\n");
        QTest::newRow("dangling link brackets")
            << QStringLiteral("see [a](b) and [c\nthen [d] [e\n```\n[f\n");
        QTest::newRow("fence info and closing runs")
            << QStringLiteral("````py extra\n```\nstill code\n`````\n~~~\n  ~~~~ \n    ```sh\nls\n");
    }
    void replyBlocks_streamed_equalWhole()
    {
        QFETCH(QString, text);
        QList<QList<qsizetype>> feeds{lineCuts(text)};
        for (quint32 seed = 1; seed <= 20; ++seed)
            feeds << randomCuts(text, seed);
        for (qsizetype at = 0; at <= text.size(); ++at)
            feeds << QList<qsizetype>{at, text.size()};
        QList<qsizetype> everyCharacter;
        for (qsizetype at = 0; at <= text.size(); ++at)
            everyCharacter << at;
        feeds << everyCharacter;
        for (const QList<qsizetype>& cuts : std::as_const(feeds)) {
            const QString fault = feedReply(text, cuts);
            if (!fault.isEmpty())
                QFAIL(qPrintable(QStringLiteral("fed in %1 pieces: ").arg(cuts.size()) + fault));
        }
    }

    // A text that is not the previous one grown is read whole.
    void replyBlocks_textNotGrown_isReadWhole()
    {
        IncrementalReplyBlocks reply;
        reply.update(QStringLiteral("one\n```c\nint a;\n"));
        QCOMPARE(reply.update(QStringLiteral("two\n")), 0);
        QCOMPARE(reply.blocks(), wholeBlocks(QStringLiteral("two\n")));
        QCOMPARE(reply.update(QString()), 0);
        QVERIFY(reply.blocks().empty());
    }

    // The same through the reply's repair and prose/code split, as the transcript shows it.
    void reply_streamedEqualsWhole_data() { cases_data(); }
    void reply_streamedEqualsWhole()
    {
        QFETCH(QString, text);
        const auto whole = wholeReply(text);
        QList<QList<qsizetype>> feeds{lineCuts(text)};
        for (quint32 seed = 1; seed <= 20; ++seed)
            feeds << randomCuts(text, seed);
        for (qsizetype at = 0; at <= text.size(); ++at)
            feeds << QList<qsizetype>{at, text.size()};
        for (const QList<qsizetype>& cuts : feeds) {
            const auto streamed = streamReply(text, cuts);
            if (streamed != whole) {
                QString detail;
                for (size_t i = 0; i < qMax(streamed.size(), whole.size()); ++i)
                    detail += QStringLiteral("\n  block %1: %2\n       whole: %3")
                                  .arg(i)
                                  .arg(i < streamed.size() ? outline(streamed[i]) : QStringLiteral("-"),
                                       i < whole.size() ? outline(whole[i]) : QStringLiteral("-"));
                QFAIL(qPrintable(QStringLiteral("fed in %1 pieces:").arg(cuts.size()) + detail));
            }
        }
    }
};

void TestStreamedMarkdown::cases_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("table row by row") << QStringLiteral(
        "Results:\n\n| name | n |\n|------|---|\n| a | 1 |\n| <b>b</b> | 2 |\n| c | x |\n\nDone.\n");
    QTest::newRow("aligned table, no trailing pipes") << QStringLiteral(
        "| left | mid | right |\n|:--|:-:|--:|\n| 1 | **2** | `3` |\n| [x](http://a) | ~~y~~ | z\nafter\n");
    QTest::newRow("paragraph turning into a table")
        << QStringLiteral("Some text\nmore text\n| a | b |\n| - | - |\n| 1 | 2 |\n");
    QTest::newRow("table ended by a blank line and a paragraph")
        << QStringLiteral("| a |\n|---|\n| 1 |\n\n| not | a table\n");
    QTest::newRow("list continuing after a blank line")
        << QStringLiteral("- one\n- two\n\n  still two\n\n- three\n  1. inner\n\n  2. inner two\n\nafter\n");
    QTest::newRow("ordered list with a late start") << QStringLiteral("3. c\n4. d\n\n\n5. e\n");
    QTest::newRow("nested quotes") << QStringLiteral(
        "> outer\n> > inner\n> > more inner\n> back out\nlazy line\n\n> > deep\n>\n> shallow\n");
    QTest::newRow("fence with CRLF") << QStringLiteral(
        "Code:\r\n\r\n```js\r\nlet a = 1;\r\n\r\n```\r\nafter\r\n");
    QTest::newRow("fence cut mid-marker")
        << QStringLiteral("text\n``\n```py\nx = 1\n``\n```\nafter\n~~~~\ny\n~~~\n~~~~\n");
    QTest::newRow("setext headings") << QStringLiteral(
        "Title\n=====\n\nSub\ntitle\n---\n\npara\n-\n\n- item\n---\n");
    QTest::newRow("HTML blocks") << QStringLiteral(
        "<div>\n<b>bold</b>\n\n</div>\n\n<!-- a\ncomment "
        "-->\nafter\n\n<details>\n<summary>s</summary>\n</details>\n");
    QTest::newRow("link reference definitions")
        << QStringLiteral("See [x] and [y][].\n\n[x]: http://a\n[y]: http://b \"t\"\n\nAfter [x].\n");
    QTest::newRow("definition that is not one") << QStringLiteral("[a]: \n\n[b]:http://c\ntext [b]\n");
    QTest::newRow("mixed reply") << QStringLiteral("# Plan\n\n1. read\n2. write\n\n```bash\nls -la\n```\n\n| "
                                                   "k | v |\n|---|---|\n| a | 1 |\n\n> note\n\n---\nend");
}

QTEST_APPLESS_MAIN(TestStreamedMarkdown)
#include "tst_streamedmarkdown.moc"
