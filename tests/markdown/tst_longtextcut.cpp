#include "markdown/LongTextCut.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownParser.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/PreparedMarkdown.h"

#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <array>

// Paragraphs too long to lay out whole are shown as pieces: the text is kept to the character, every
// cut lies on a grapheme boundary (and on a space where the text has one near the limit), and the
// pieces read as one paragraph.
class TestLongTextCut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void prepare_cutsALongParagraphIntoPieces_data();
    void prepare_cutsALongParagraphIntoPieces();
    void builder_boundsEveryTextBlock_data();
    void builder_boundsEveryTextBlock();
    void oneMegabyteLine_isNeverOneTextBlock_data();
    void oneMegabyteLine_isNeverOneTextBlock();
};

namespace {

QString repeated(const QString& unit, qsizetype length)
{
    QString s;
    s.reserve(length + unit.size());
    while (s.size() < length)
        s += unit;
    return s;
}

QString textOf(const std::vector<MarkdownInline>& inlines)
{
    QString s;
    for (const MarkdownInline& run : inlines)
        s += run.text;
    return s;
}

bool isGraphemeBoundary(const QString& text, qsizetype at)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

} // namespace

void TestLongTextCut::prepare_cutsALongParagraphIntoPieces_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("atSpaces");
    // The file that froze the window: a link that never closes and a million letters.
    QTest::newRow("1 MB without a space")
        << QStringLiteral("[x](") + QString(1'000'000, QLatin1Char('a')) << true << false;
    QTest::newRow("accents as combining marks")
        << repeated(QStringLiteral("e\u0301"), 90'000) << true << false;
    QTest::newRow("flags, two pairs each")
        << repeated(QStringLiteral("\U0001F1EB\U0001F1F7"), 90'000) << true << false;
    QTest::newRow("prose") << repeated(QStringLiteral("words go on "), 90'000).trimmed() << true << true;
    QTest::newRow("at the bound") << QString(LongTextCut::longBlockChars, QLatin1Char('a')) << false << false;
    QTest::newRow("one over the bound")
        << QString(LongTextCut::longBlockChars + 1, QLatin1Char('a')) << true << false;
}

void TestLongTextCut::prepare_cutsALongParagraphIntoPieces()
{
    QFETCH(QString, paragraph);
    QFETCH(bool, cut);
    QFETCH(bool, atSpaces);
    const auto prepared = PreparedMarkdown::prepare(
        QStringLiteral("# Title\n\n") + paragraph + QStringLiteral("\n\nafter\n"), nullptr);
    const std::vector<MarkdownBlock>& blocks = prepared->blocks;
    QVERIFY(blocks.size() >= 3);
    QCOMPARE(textOf(blocks.front().inlines), QStringLiteral("Title"));
    QCOMPARE(textOf(blocks.back().inlines), QStringLiteral("after"));
    QVERIFY(!blocks.front().continuesBelow && !blocks.back().continuesAbove);

    const std::vector<MarkdownBlock> pieces(blocks.begin() + 1, blocks.end() - 1);
    if (!cut) {
        QCOMPARE(pieces.size(), size_t(1));
        QVERIFY(!pieces.front().continuesAbove && !pieces.front().continuesBelow);
        return;
    }
    QVERIFY(pieces.size() >= 2);
    QString joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const MarkdownBlock& piece = pieces[i];
        const QString text = textOf(piece.inlines);
        QCOMPARE(piece.kind, MarkdownBlock::Kind::paragraph);
        QVERIFY2(text.size() <= LongTextCut::pieceChars, qPrintable(QString::number(text.size())));
        QCOMPARE(piece.continuesAbove, i > 0);
        QCOMPARE(piece.continuesBelow, i + 1 < pieces.size());
        if (i > 0) {
            QVERIFY2(isGraphemeBoundary(paragraph, joined.size()),
                     qPrintable(QString::number(joined.size())));
            if (atSpaces)
                QVERIFY(joined.endsWith(QLatin1Char(' ')));
        }
        joined += text;
    }
    QCOMPARE(joined, paragraph);
    // The view builds them a few to a piece of its own, so they are laid out a few at a time.
    QVERIFY(prepared->pieces.size() >= pieces.size() / 4);
}

void TestLongTextCut::builder_boundsEveryTextBlock_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("shown");
    const QString letters(200'000, QLatin1Char('b'));
    // Lines stay under the parser's bound for long lines (longer ones show as plain text); their soft
    // breaks show as spaces.
    const QString line(30'000, QLatin1Char('c'));
    const QString four = QStringList{line, line, line, line}.join(QLatin1Char(' '));
    // The streaming reply path and nested blocks get no pieces of their own: their text blocks are cut.
    QTest::newRow("paragraph") << letters << letters;
    QTest::newRow("in a quote") << QStringList(4, QStringLiteral("> ") + line).join(QLatin1Char('\n'))
                                << four;
    QTest::newRow("in a list item") << QStringLiteral("- ") +
                                           QStringList(4, line).join(QStringLiteral("\n  "))
                                    << four;
    QTest::newRow("styled runs") << QStringLiteral("**") + line + QStringLiteral("**\n*") + line +
                                        QStringLiteral("*\n") + line + QStringLiteral("\n") + line
                                 << four;
}

void TestLongTextCut::builder_boundsEveryTextBlock()
{
    QFETCH(QString, markdown);
    QFETCH(QString, shown);
    const MarkdownDocumentBuilder builder(MarkdownTheme::reply(), QGuiApplication::palette());
    const std::vector<MarkdownSegment> segments = builder.build(MarkdownParser::parse(markdown));
    QCOMPARE(segments.size(), size_t(1));
    const QTextDocument& document = *segments.front().document;
    QString joined;
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++count) {
        QVERIFY(block.text().size() <= LongTextCut::pieceChars);
        if (count > 0)
            QCOMPARE(block.blockFormat().topMargin(), 0.0);
        if (block.next().isValid())
            QCOMPARE(block.blockFormat().bottomMargin(), 0.0);
        joined += block.text();
    }
    QVERIFY(count > 1);
    QCOMPARE(joined, shown);
}

// A megabyte on one line wherever it stands, or a megabyte of code lines, is built into text blocks of at
// most one piece each (the layout of one such block froze the window), and none of it is lost.
void TestLongTextCut::oneMegabyteLine_isNeverOneTextBlock_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<int>("letters"); // how many 'a' the text shows
    const QString line(1'000'000, QLatin1Char('a'));
    QString lines;
    for (int i = 0; i < 20'000; ++i)
        lines += QString(49, QLatin1Char('a')) + QLatin1Char('\n');
    QTest::newRow("in a quote") << QStringLiteral("> ") + line << 1'000'000;
    QTest::newRow("in a list item") << QStringLiteral("- ") + line << 1'000'000;
    QTest::newRow("in a code block") << QStringLiteral("```\n") + line + QStringLiteral("\n```\n")
                                     << 1'000'000;
    QTest::newRow("code block of many lines")
        << QStringLiteral("```python\n") + lines + QStringLiteral("```\n") << 1'000'000 - 20'000;
    QTest::newRow("code block in a quote")
        << QStringLiteral("> ```\n> ") + line + QStringLiteral("\n> ```\n") << 1'000'000;
    QTest::newRow("in a table cell") << QStringLiteral("| x |\n|---|\n| ") + line + QStringLiteral(" |\n")
                                     << 1'000'000;
}

void TestLongTextCut::oneMegabyteLine_isNeverOneTextBlock()
{
    QFETCH(QString, markdown);
    QFETCH(int, letters);
    // The file view's path (parsed and cut, then each piece built) and the reply's (built whole).
    const MarkdownDocumentBuilder builder(MarkdownTheme::fileView(), QGuiApplication::palette());
    const auto prepared = PreparedMarkdown::prepare(markdown, nullptr);
    std::vector<MarkdownSegment> pieces;
    for (const PreparedMarkdown::Piece& piece : prepared->pieces)
        pieces.push_back(builder.buildSegment(prepared->blocks, piece.firstBlock, piece.endBlock));
    const std::vector<MarkdownSegment> whole = builder.build(MarkdownParser::parse(markdown));
    using Segments = std::vector<MarkdownSegment>;
    for (const Segments* segments : std::array<const Segments*, 2>{&pieces, &whole}) {
        qsizetype shown = 0;
        for (const MarkdownSegment& segment : *segments) {
            for (QTextBlock block = segment.document->begin(); block.isValid(); block = block.next()) {
                QVERIFY2(block.text().size() <= LongTextCut::pieceChars,
                         qPrintable(QString::number(block.text().size())));
                shown += block.text().count(QLatin1Char('a'));
            }
        }
        QCOMPARE(shown, qsizetype(letters));
    }
}

QTEST_MAIN(TestLongTextCut)
#include "tst_longtextcut.moc"
