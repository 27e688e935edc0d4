/*
 * Tests PreparedMarkdown::prepare, which parses markdown into blocks and groups them into pieces
 * of kind text, code or table, each covering a half-open range [firstBlock, endBlock) of block
 * indexes. The first test checks the piece shapes under a prose cap and that the pieces tile the
 * blocks in order. The second prepares a changed text against an earlier result as its basis and
 * checks how many leading and trailing pieces it reports as kept. The third checks that very long
 * lists come out as several list blocks of bounded size whose items, joined, are the list a whole
 * parse gives.
 */
#include "markdown/LongTextCut.h"
#include "markdown/MarkdownParser.h"
#include "markdown/PreparedMarkdown.h"

#include <QTest>

// The cut a progressive view builds by: the renderer's pieces, with long runs of prose cut again at
// top-level block boundaries, and the pieces a changed text keeps from the one before.
class TestPreparedMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each test slot once per row that its matching _data slot adds, fetching that
    // row's columns with QFETCH.
    void cut_followsTheRendererAndCapsProse_data();
    void cut_followsTheRendererAndCapsProse();
    void prepare_keepsPiecesBeforeTheFirstChange_data();
    void prepare_keepsPiecesBeforeTheFirstChange();
    void longList_isCutIntoPiecesOfFewItems_data();
    void longList_isCutIntoPiecesOfFewItems();
};

namespace {

// Each paragraph is `length` copies of one letter, cycling from 'a' through 'z', followed by a
// blank line, so every paragraph parses as a block of its own.
QString paragraphs(int count, int length)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += QString(length, QLatin1Char('a' + i % 26)) + QStringLiteral("\n\n");
    return s;
}

// "t3" is a prose piece of three blocks, "c" a code block, "T" a table.
QString shape(const std::vector<PreparedMarkdown::Piece>& pieces)
{
    QStringList parts;
    for (const auto& piece : pieces) {
        switch (piece.kind) {
        case PreparedMarkdown::Piece::Kind::text:
            // endBlock is exclusive, so a text piece over blocks 0, 1 and 2 prints as "t3".
            parts << QStringLiteral("t%1").arg(piece.endBlock - piece.firstBlock);
            break;
        case PreparedMarkdown::Piece::Kind::code:
            parts << QStringLiteral("c");
            break;
        case PreparedMarkdown::Piece::Kind::table:
            parts << QStringLiteral("T");
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

// `count` items of one list, each written by `item` (%1: its number from 1).
QString list(int count, const QString& item)
{
    QString s;
    for (int i = 1; i <= count; ++i)
        s += item.arg(i);
    return s;
}

// Counts item blocks at every depth, so an item with two inner items counts 3; a list block itself
// adds nothing, only its items do.
int itemsIn(const MarkdownBlock& block)
{
    int n = block.kind == MarkdownBlock::Kind::item ? 1 : 0;
    for (const MarkdownBlock& child : block.children)
        n += itemsIn(child);
    return n;
}

} // namespace

void TestPreparedMarkdown::cut_followsTheRendererAndCapsProse_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QString>("shape");
    QTest::newRow("empty") << QString() << 100 << QString();
    // Heading and paragraph make "t2", the fence "c", the table "T", and the quote with the list
    // "t2".
    QTest::newRow("prose, code, table, prose")
        << QStringLiteral("# T\n\npara\n\n```\nx\n```\n\n| a |\n|---|\n| 1 |\n\n> q\n\n- i\n") << 100
        << QStringLiteral("t2 c T t2");
    // 10 blocks of 31 characters: a piece closes once it holds 100 or more.
    QTest::newRow("long prose is cut at blocks") << paragraphs(10, 30) << 100 << QStringLiteral("t4 t4 t2");
    // Each 500-character paragraph passes the cap on its own, so every piece closes after one
    // block.
    QTest::newRow("one block longer than the cap stays whole")
        << paragraphs(3, 500) << 100 << QStringLiteral("t1 t1 t1");
    // Even with a cap of 1, the four-item list stays one block and so one piece.
    QTest::newRow("a list is one block")
        << QStringLiteral("- a\n- b\n- c\n- d\n") << 1 << QStringLiteral("t1");
}

void TestPreparedMarkdown::cut_followsTheRendererAndCapsProse()
{
    QFETCH(QString, markdown);
    QFETCH(int, cap);
    QFETCH(QString, shape);
    // A null basis prepares from nothing, so no pieces are reused.
    const auto prepared = PreparedMarkdown::prepare(markdown, nullptr, cap);
    QCOMPARE(::shape(prepared->pieces), shape);
    // The pieces cover every block once, in order.
    int next = 0;
    for (const auto& piece : prepared->pieces) {
        QCOMPARE(piece.firstBlock, next);
        QVERIFY(piece.endBlock > piece.firstBlock);
        next = piece.endBlock;
    }
    // The last piece must end at the block count, so no block is left uncovered; with no pieces
    // this requires no blocks.
    QCOMPARE(next, int(prepared->blocks.size()));
}

void TestPreparedMarkdown::prepare_keepsPiecesBeforeTheFirstChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("keptTail");
    // The base text cuts into five pieces: heading and "one" (t2), the code (c), "two" (t1), the
    // table (T), and "three" (t1). In "a piece inserted in the middle", the first three pieces
    // stay the same and the table and "three" come after the new code, so 3 are kept from the
    // front and 2 from the end.
    const QString base =
        QStringLiteral("# A\n\none\n\n```\ncode\n```\n\ntwo\n\n| x |\n|---|\n| 1 |\n\nthree\n");
    QTest::newRow("same text") << base << base << 5 << 0;
    QTest::newRow("change in the last piece")
        << base << QString(base).replace(QStringLiteral("three"), QStringLiteral("3")) << 4 << 0;
    QTest::newRow("change in the code")
        << base << QString(base).replace(QStringLiteral("code"), QStringLiteral("edoc")) << 1 << 3;
    QTest::newRow("change at the top")
        << base << QString(base).replace(QStringLiteral("# A"), QStringLiteral("# B")) << 0 << 4;
    QTest::newRow("code appended") << base << base + QStringLiteral("\n```\nmore\n```\n") << 5 << 0;
    QTest::newRow("prose appended: the last piece grows")
        << base << base + QStringLiteral("\nfour\n") << 4 << 0;
    QTest::newRow("a piece inserted in the middle")
        << base << QString(base).replace(QStringLiteral("two\n"), QStringLiteral("two\n\n```\nnew\n```\n"))
        << 3 << 2;
}

void TestPreparedMarkdown::prepare_keepsPiecesBeforeTheFirstChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, kept);
    QFETCH(int, keptTail);
    const auto first = PreparedMarkdown::prepare(before, nullptr);
    QCOMPARE(first->keptPieces, 0);
    const auto second = PreparedMarkdown::prepare(after, first);
    QCOMPARE(second->keptPieces, kept);
    QCOMPARE(second->keptTailPieces, keptTail);
    // The basis is held weakly; lock() must give back the same object as `first`, which is still
    // alive here.
    QVERIFY(second->basis.lock() == first);
}

void TestPreparedMarkdown::longList_isCutIntoPiecesOfFewItems_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::newRow("bullets") << QStringLiteral("# Links\n\n") + list(20000, QStringLiteral("- added %1\n"));
    QTest::newRow("numbered from 1") << list(3000, QStringLiteral("%1. item\n"));
    QTest::newRow("numbered from 7") << QStringLiteral("7. first\n") +
                                            list(3000, QStringLiteral("1. item %1\n"));
    QTest::newRow("tasks") << list(3000, QStringLiteral("- [ ] open %1\n- [x] done\n"));
    QTest::newRow("loose") << list(3000, QStringLiteral("- item %1\n\n"));
    QTest::newRow("nested") << list(3000, QStringLiteral("- item %1\n  - inner a\n  - inner b\n"));
    QTest::newRow("long items") << list(3000,
                                        QStringLiteral("- %1 ") + QString(300, QLatin1Char('x')) + "\n");
}

// A list of thousands of items is not one piece: each piece holds a few hundred items at most, so
// building one is work bounded by what is on screen. The parts, read in order, are the list as parsed,
// numbered on from each other.
void TestPreparedMarkdown::longList_isCutIntoPiecesOfFewItems()
{
    QFETCH(QString, markdown);
    const auto prepared = PreparedMarkdown::prepare(markdown, nullptr);
    // Lists of the nested row hold three items per top-level entry, one item plus two inner ones,
    // hence the factor of three on listPartItems.
    const int bound = PreparedMarkdown::textPieceUnits + 3 * LongTextCut::listPartItems;
    for (const auto& piece : prepared->pieces) {
        int items = 0;
        for (int b = piece.firstBlock; b < piece.endBlock; ++b)
            items += itemsIn(prepared->blocks[size_t(b)]);
        QVERIFY2(items <= bound, qPrintable(QStringLiteral("a piece of %1 items").arg(items)));
    }
    // The whole parse ends with the list. Blocks before it, such as the heading in "bullets", are
    // the same in both, so the list's parts start at that same index.
    const std::vector<MarkdownBlock> whole = MarkdownParser::parse(markdown);
    const MarkdownBlock& parsed = whole.back();
    QCOMPARE(parsed.kind, MarkdownBlock::Kind::list);
    std::vector<MarkdownBlock> items;
    int next = parsed.start;
    const size_t firstPart = whole.size() - 1;
    for (size_t b = firstPart; b < prepared->blocks.size(); ++b) {
        const MarkdownBlock& part = prepared->blocks[b];
        QCOMPARE(part.kind, MarkdownBlock::Kind::list);
        QCOMPARE(part.ordered, parsed.ordered);
        QCOMPARE(part.tight, parsed.tight);
        // Ordered parts number on: in "numbered from 7", the first part starts at 7 and, if it
        // holds 200 items, the next starts at 207.
        if (parsed.ordered)
            QCOMPARE(part.start, next);
        // Only the first part has no part above it, and only the last has none below it.
        QCOMPARE(part.continuesAbove, b > firstPart);
        QCOMPARE(part.continuesBelow, b + 1 < prepared->blocks.size());
        next += int(part.children.size());
        items.insert(items.end(), part.children.begin(), part.children.end());
    }
    // Joined in order, the parts' items must equal the parsed list's items, so the cut neither
    // drops nor repeats any item.
    QVERIFY(items == parsed.children);
}

QTEST_GUILESS_MAIN(TestPreparedMarkdown)
#include "tst_preparedmarkdown.moc"
