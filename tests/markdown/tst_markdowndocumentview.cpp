/*
 * Tests the markdown view: which links may open, that raw HTML, images and links from the text
 * stay inert, that no resource is loaded, how content splits into text, code and table segments,
 * that feeding a reply piece by piece matches building it at once, how long lists are held, and
 * how neighbouring pieces share margins. The helpers in the anonymous namespace flatten a view's
 * segments into strings or counts: plain text, one line of format per block, image and anchor
 * formats, and list markers. Most tests build a second view from the same text in one go and
 * compare the two.
 */
#include "components/HorizontalOverflowIndicator.h"
#include "components/WheelForwardingHorizontalScrollView.h"
#include "markdown/MarkdownCodeBlock.h"
#include "markdown/MarkdownDocumentView.h"
#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownTableBlock.h"
#include "markdown/MarkdownTextBlock.h"
#include "markdown/PreparedMarkdown.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace {

QString shownText(const MarkdownDocumentView& view)
{
    // Each segment's document text is joined with a newline between segments, so code and table
    // segments count as well as prose.
    QStringList parts;
    for (const MarkdownSegment& s : view.segments())
        parts << s.document->toPlainText();
    return parts.join(QLatin1Char('\n'));
}

// Each shown block: its text, its list (numbered in order of appearance), style, indent and number in
// it, its own indent, margins and marker.
QString structureOf(const MarkdownDocumentView& view)
{
    QStringList lines;
    for (const MarkdownSegment& s : view.segments()) {
        // One hash per document, so list ids restart at 0 in each segment and name list objects by
        // the order of their first block rather than by pointer, which differs between two views.
        QHash<const QTextList*, int> lists;
        for (QTextBlock b = s.document->begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            QString list = QStringLiteral("-");
            if (const QTextList* l = b.textList()) {
                // A list seen before keeps its id; a new one takes the current size, so the first
                // list is 0, the second 1, and inserting again only rewrites the same id.
                const int id = lists.contains(l) ? lists.value(l) : int(lists.size());
                lists.insert(l, id);
                // Reads as id:style:indent:item, e.g. "1:-4:1:0" for the first block of the second
                // list when it is decimal (ListDecimal is -4) at indent 1; the item number counts
                // from zero.
                list = QStringLiteral("%1:%2:%3:%4")
                           .arg(id)
                           .arg(int(l->format().style()))
                           .arg(l->format().indent())
                           .arg(l->itemNumber(b));
            }
            // One line per block: text, list or "-" when it stands in none, its own indent, top
            // and bottom margins, and marker type, so a change in any of them makes two views
            // differ.
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(b.text(), list)
                         .arg(f.indent())
                         .arg(f.topMargin())
                         .arg(f.bottomMargin())
                         .arg(int(f.marker()));
        }
        // Marks the end of a segment, so a block that moves into a neighbouring segment changes
        // the string even if the order of blocks does not.
        lines << QStringLiteral("--");
    }
    return lines.join(QLatin1Char('\n'));
}

// Every format in the shown documents: no image may be asked for, every anchor is as written.
struct Formats
{
    // Fragments with an image format; every test expects zero, since images show as their alt
    // text.
    int images = 0;
    // One entry per fragment, in document order, so a link split into differently styled runs
    // would be listed once for each run.
    QStringList anchors;
};

Formats formatsOf(const MarkdownDocumentView& view)
{
    Formats f;
    for (const MarkdownSegment& s : view.segments()) {
        for (QTextBlock b = s.document->begin(); b.isValid(); b = b.next()) {
            // Walks the fragments, each a run of text with a single char format.
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat())
                    ++f.images;
                if (format.isAnchor())
                    f.anchors << format.anchorHref();
            }
        }
    }
    return f;
}

// What the items of a list show across the documents of its pieces: the numbers of its numbered items
// (counted by a list object or written by hand), how many blocks stand in a list object or are ticked,
// and the most items any one list object holds.
struct ListMarkers
{
    // Item numbers in order of appearance, from list objects or from text typed by hand.
    QList<int> numbers;
    // Blocks in list objects indented once; the next field counts all other indents.
    int inOuterLists = 0;
    int inInnerLists = 0;
    int checked = 0;
    // The largest count() of any list object, across all the documents given.
    int largestListObject = 0;
};

ListMarkers listMarkersOf(const std::vector<std::shared_ptr<QTextDocument>>& documents)
{
    // A number written into the block's own text, e.g. "7. item" captures 7; used for blocks that
    // stand in no list object.
    static const QRegularExpression ownNumber(QStringLiteral("^(\\d+)\\. "));
    ListMarkers m;
    for (const auto& document : documents) {
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            // Ticks are counted for every block, in a list object or not.
            if (b.blockFormat().marker() == QTextBlockFormat::MarkerType::Checked)
                ++m.checked;
            if (const QTextList* l = b.textList()) {
                m.largestListObject = std::max(m.largestListObject, l->count());
                (l->format().indent() == 1 ? m.inOuterLists : m.inInnerLists) += 1;
                if (l->format().style() == QTextListFormat::ListDecimal)
                    m.numbers << l->itemNumber(b) + 1;
                // A block in a list object is not also read for a typed number, so its number is
                // counted once.
                continue;
            }
            const QRegularExpressionMatch number = ownNumber.match(b.text());
            // Only blocks indented once are read, so text at other indents that starts with digits
            // and a dot adds no number.
            if (b.blockFormat().indent() == 1 && number.hasMatch())
                m.numbers << number.captured(1).toInt();
        }
    }
    return m;
}

} // namespace

class TestMarkdownDocumentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void links_data();
    void links();
    void outsideInput_isNeverActive_data();
    void outsideInput_isNeverActive();
    void resources_areNeverLoaded();
    void segments_splitAtCodeAndTables();
    void streaming_equalsBuildingAtOnce_data();
    void streaming_equalsBuildingAtOnce();
    void streaming_keepsEarlierWidgets();
    void streamedList_equalsBuildingAtOnce_data();
    void streamedList_equalsBuildingAtOnce();
    void streamedList_redrawsOnlyFromItsChangedItem();
    void deepNesting_rendersFlat();
    void longList_keepsItsMarkersInSmallListObjects_data();
    void longList_keepsItsMarkersInSmallListObjects();
    void onScreen_newContentIsMeasuredAtOnce();
    void neighbouringPieces_shareTheLargerMargin();
    void wideTable_indicatorNeverCoversTheLastRow();
};

void TestMarkdownDocumentView::links_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    // Only http and https with a host, and mailto, open, whatever the case of the scheme; local
    // files, scripts, data, other schemes and relative paths do not.
    QTest::newRow("http") << "http://example.com/a" << true;
    QTest::newRow("https") << "https://example.com" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("app scheme") << "kavri://open?x" << false;
    QTest::newRow("relative") << "docs/readme.md" << false;
    QTest::newRow("http without host") << "http:foo" << false;
}

void TestMarkdownDocumentView::links()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    // The static check and the view's activation must agree for each URL.
    QCOMPARE(MarkdownLinks::isOpenable(QUrl(url)), opens);
    MarkdownDocumentView view(MarkdownTheme::reply());
    QSignalSpy activated(&view, &MarkdownDocumentView::linkActivated);
    view.activateLink(QUrl(url));
    // A refused URL emits nothing; an accepted one emits exactly once.
    QCOMPARE(activated.size(), opens ? 1 : 0);
}

void TestMarkdownDocumentView::outsideInput_isNeverActive_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("replyText"); // shown in replies (empty: nothing to look for)
    QTest::addColumn<QString>("fileViewText");
    QTest::addColumn<QStringList>("anchors");
    // Replies show raw HTML as literal text; the file view drops HTML blocks and inline tags,
    // which is why "inline img" leaves two spaces there.
    QTest::newRow("script block") << "<script>alert(1)</script>\n"
                                  << "<script>alert(1)</script>"
                                  << "" << QStringList();
    QTest::newRow("inline img") << "a <img src=\"http://x/y.png\" onerror=\"z\"> b"
                                << "a <img src=\"http://x/y.png\" onerror=\"z\"> b"
                                << "a  b" << QStringList();
    QTest::newRow("iframe") << "<iframe src=\"http://evil\"></iframe>"
                            << "<iframe src=\"http://evil\"></iframe>"
                            << "" << QStringList();
    // Entities decode to plain characters, so the angle brackets show as text and build no tag.
    QTest::newRow("entity trick") << "&lt;img src=x&gt;"
                                  << "<img src=x>"
                                  << "<img src=x>" << QStringList();
    // The href is kept as written in the format; whether it opens is decided on activation, which
    // refuses it.
    QTest::newRow("javascript link is an inert anchor")
        << "[x](javascript:alert(1))"
        << "x"
        << "x" << QStringList{QStringLiteral("javascript:alert(1)")};
    QTest::newRow("autolink") << "<http://a.b>"
                              << "http://a.b"
                              << "http://a.b" << QStringList{QStringLiteral("http://a.b")};
    QTest::newRow("image shows alt") << "![the alt](file:///etc/passwd)"
                                     << "the alt"
                                     << "the alt" << QStringList();
}

void TestMarkdownDocumentView::outsideInput_isNeverActive()
{
    QFETCH(QString, markdown);
    QFETCH(QString, replyText);
    QFETCH(QString, fileViewText);
    QFETCH(QStringList, anchors);
    // Each row runs under both themes; trimmed so trailing newlines are not compared.
    for (const bool reply : {true, false}) {
        MarkdownDocumentView view(reply ? MarkdownTheme::reply() : MarkdownTheme::fileView());
        view.setMarkdown(markdown);
        QCOMPARE(shownText(view).trimmed(), reply ? replyText : fileViewText);
        const Formats formats = formatsOf(view);
        QCOMPARE(formats.images, 0);
        QCOMPARE(formats.anchors, anchors);
    }
}

void TestMarkdownDocumentView::resources_areNeverLoaded()
{
    MarkdownDocumentView view(MarkdownTheme::fileView());
    view.setMarkdown(QStringLiteral("![a](img.png)\n\ntext"));
    // The image and the paragraph after it form one text segment, so widget 0 is a text block.
    auto* text = qobject_cast<MarkdownTextBlock*>(view.segmentWidget(0));
    QVERIFY(text);
    // Relative, remote and local file URLs all give an invalid QVariant, for images and for style
    // sheets alike.
    QVERIFY(!text->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("img.png"))).isValid());
    QVERIFY(
        !text->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("https://x/y.png"))).isValid());
    QVERIFY(!text->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("file:///etc/passwd")))
                 .isValid());
}

void TestMarkdownDocumentView::segments_splitAtCodeAndTables()
{
    MarkdownDocumentView view(MarkdownTheme::fileView());
    // Parsed blocks are a, b, the code, the table and the quote; the quote joins a new text
    // segment after the table.
    view.setMarkdown(QStringLiteral("a\n\nb\n\n```py\nx = 1\n```\n\n| h |\n|---|\n| c |\n\n> q"));
    const auto& s = view.segments();
    QCOMPARE(s.size(), size_t(4));
    QCOMPARE(int(s[0].kind), int(MarkdownSegment::Kind::text));
    // The first segment holds blocks 0 and 1, so its end is the index past its last block.
    QCOMPARE(s[0].endBlock, 2);
    QCOMPARE(int(s[1].kind), int(MarkdownSegment::Kind::code));
    // The code is held without fences and its language comes from the info string.
    QCOMPARE(s[1].code, QStringLiteral("x = 1"));
    QCOMPARE(s[1].language, QStringLiteral("py"));
    QCOMPARE(int(s[2].kind), int(MarkdownSegment::Kind::table));
    QCOMPARE(int(s[3].kind), int(MarkdownSegment::Kind::text));
}

void TestMarkdownDocumentView::streaming_equalsBuildingAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("reply") << QStringLiteral("Intro with **bold** and `code`.\n\n- one\n- two\n\n| a | b "
                                             "|\n|---|---|\n| 1 | 2 |\n\n    indented\n\n"
                                             "> quote\n\n# Head\n\nEnd [link](http://x).");
    QTest::newRow("lists and tasks") << QStringLiteral("1. a\n2. b\n   - [x] c\n\n***\n\npara\ntwo lines\n");
}

// A reply fed delta by delta shows, at each step, the same text as a view built from that text at once.
void TestMarkdownDocumentView::streaming_equalsBuildingAtOnce()
{
    QFETCH(QString, text);
    MarkdownDocumentView streamed(MarkdownTheme::reply());
    // Every prefix from one character to the whole text, each against a new view built from that
    // prefix alone.
    for (qsizetype i = 1; i <= text.size(); ++i) {
        const QString prefix = text.left(i);
        streamed.setMarkdown(prefix);
        MarkdownDocumentView once(MarkdownTheme::reply());
        once.setMarkdown(prefix);
        if (shownText(streamed) != shownText(once))
            QFAIL(qPrintable(QStringLiteral("differs at %1:\n%2\n---\n%3")
                                 .arg(i)
                                 .arg(shownText(streamed), shownText(once))));
        // Text alone could match while segments split differently, so their counts are compared
        // too.
        QCOMPARE(streamed.segments().size(), once.segments().size());
    }
}

void TestMarkdownDocumentView::streaming_keepsEarlierWidgets()
{
    MarkdownDocumentView view(MarkdownTheme::reply());
    // Ends in an open paragraph, giving three segments: prose, code and the unfinished tail.
    QString text = QStringLiteral("First paragraph.\n\n```js\nlet a = 1;\n```\n\nSecond ");
    view.setMarkdown(text);
    QCOMPARE(view.segments().size(), size_t(3));
    QWidget* prose = view.segmentWidget(0);
    QWidget* code = view.segmentWidget(1);
    QWidget* tail = view.segmentWidget(2);
    const QTextDocument* tailDocument = view.segments()[2].document.get();
    // Deltas extend the tail paragraph and then start a new one, which still falls in the same
    // tail segment.
    for (const char* delta : {"para", "graph ", "grows.", "\n\nThird one"}) {
        text += QString::fromLatin1(delta);
        view.setMarkdown(text);
        // Closed segments keep their widgets, so content before the open tail is not rebuilt.
        QVERIFY(view.segmentWidget(0) == prose);
        QVERIFY(view.segmentWidget(1) == code);
        QVERIFY(view.segmentWidget(2) == tail); // the open prose segment is rebuilt in place
        QVERIFY(view.segments()[2].document.get() == tailDocument);
    }
    // Two paragraphs in one document show as two blocks, hence the single newline between them.
    QCOMPARE(view.segments()[2].document->toPlainText(),
             QStringLiteral("Second paragraph grows.\nThird one"));
}

void TestMarkdownDocumentView::streamedList_equalsBuildingAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bullets, nested") << QStringLiteral(
        "Steps:\n\n- one **bold**\n- two [link](http://a)\n  - inner a\n  - inner b\n- three `code`\n");
    QTest::newRow("numbered from 1") << QStringLiteral("1. a\n2. b\n3. c\n4. d\n");
    QTest::newRow("numbered from 3") << QStringLiteral("3. c\n4. d\n5. e\n\nafter\n");
    QTest::newRow("tasks") << QStringLiteral("- [ ] a\n- [x] b\n- [ ] c\n");
    QTest::newRow("loose, with paragraphs") << QStringLiteral("- one\n\n  more one\n\n- two\n\n- three\n");
    QTest::newRow("item starting with a list") << QStringLiteral("- - a\n  - b\n- c\n- - d\n");
    QTest::newRow("list, then another kind") << QStringLiteral("- a\n- b\n* c\n1. d\n\n> e\n");
    QString bullets, numbered;
    // Three items more than one list object takes, so each list spills into a second object.
    for (int i = 0; i < MarkdownDocumentBuilder::listObjectItems + 3; ++i) {
        bullets += QStringLiteral("- %1\n").arg(i % 10);
        numbered += QStringLiteral("%1. x\n").arg(i + 1);
    }
    QTest::newRow("bullets past one list object") << bullets;
    QTest::newRow("numbered past one list object") << numbered;
}

// A list fed delta by delta is, at each step, drawn as a view built from that text at once draws it:
// the same blocks in the same lists, numbered, indented and spaced alike.
void TestMarkdownDocumentView::streamedList_equalsBuildingAtOnce()
{
    QFETCH(QString, text);
    MarkdownDocumentView streamed(MarkdownTheme::reply());
    for (qsizetype i = 1; i <= text.size(); ++i) {
        const QString prefix = text.left(i);
        streamed.setMarkdown(prefix);
        MarkdownDocumentView once(MarkdownTheme::reply());
        once.setMarkdown(prefix);
        // Stricter than comparing text: lists, item numbers, indents, margins and markers must all
        // match at every prefix.
        const QString shown = structureOf(streamed);
        const QString expected = structureOf(once);
        if (shown != expected)
            QFAIL(qPrintable(QStringLiteral("differs at %1:\n%2\n---\n%3").arg(i).arg(shown, expected)));
    }
}

// A delta to a list's last item builds the list again from that item: the blocks of the items before it
// stay in the document as they were, the changed item's first block stays in the list (built into again),
// and the document reports a change only from that item on (a list that gains or loses a block has all
// its items laid out again).
void TestMarkdownDocumentView::streamedList_redrawsOnlyFromItsChangedItem()
{
    // Empty marker data: a block keeps its user data only while it is the same block, so a marked
    // block after a rebuild is one that was kept.
    struct Mark final : QTextBlockUserData
    {
    };
    MarkdownDocumentView view(MarkdownTheme::reply());
    QString text = QStringLiteral("Intro.\n\n- first item\n- second item\n- third");
    view.setMarkdown(text);
    QTextDocument* document = view.segments().back().document.get();
    // Marks the four blocks present now: "Intro.", "first item", "second item" and "third".
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        b.setUserData(new Mark);
    int changedFrom = -1;
    // Keeps the smallest start of any change reported during one setMarkdown call.
    connect(document, &QTextDocument::contentsChange, this, [&changedFrom](int from, int, int) {
        changedFrom = changedFrom < 0 ? from : qMin(changedFrom, from);
    });
    const struct
    {
        const char* delta;
        const char* third; // the third item's text
        // Block 3 is the third item, block 4 the fourth; -1 where the delta adds an item.
        int grownBlock;    // the block of the item that grew (none when an item is added)
    } steps[] = {{" item grows", "third item grows", 3},
                 {"\n- fourth", "third item grows", -1},
                 {" item", "third item grows", 4}};
    for (const auto& step : steps) {
        // Taken before the delta; 0 where no item grows, since the bound is then not checked.
        const int grownAt = step.grownBlock < 0 ? 0 : document->findBlockByNumber(step.grownBlock).position();
        text += QString::fromLatin1(step.delta);
        changedFrom = -1;
        view.setMarkdown(text);
        // The tail's document is reused, not replaced, through every step.
        QCOMPARE(view.segments().back().document.get(), document);
        QStringList kept;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            if (b.userData())
                kept << b.text();
        // The fourth item, added after marking, never shows up here; the third keeps its mark even
        // though its text changed.
        QCOMPARE(kept, QStringList({QStringLiteral("Intro."), QStringLiteral("first item"),
                                    QStringLiteral("second item"), QString::fromLatin1(step.third)}));
        // From the line end before the grown item, where its block starts.
        if (step.grownBlock >= 0)
            QVERIFY2(changedFrom >= grownAt - 1,
                     qPrintable(QStringLiteral("changed from %1, the grown item starts at %2")
                                    .arg(changedFrom)
                                    .arg(grownAt)));
        MarkdownDocumentView once(MarkdownTheme::reply());
        once.setMarkdown(text);
        // Kept blocks and all must still draw exactly as a view built from the full text at once.
        QCOMPARE(structureOf(view), structureOf(once));
    }
}

void TestMarkdownDocumentView::longList_keepsItsMarkersInSmallListObjects_data()
{
    QTest::addColumn<QString>("item"); // %1: the item's number from 1
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("firstNumber"); // 0: bullets
    QTest::addColumn<int>("innerItems");  // per item
    QTest::addColumn<int>("checked");
    // 500 items is far more than one list object holds; the short numbered row stays small.
    QTest::newRow("bullets") << QStringLiteral("- added %1\n") << 500 << 0 << 0 << 0;
    QTest::newRow("numbered from 1") << QStringLiteral("%1. item\n") << 500 << 1 << 0 << 0;
    QTest::newRow("numbered from 7") << QStringLiteral("%1. item\n") << 500 << 7 << 0 << 0;
    QTest::newRow("numbered, short") << QStringLiteral("%1. item\n") << 20 << 1 << 0 << 0;
    QTest::newRow("tasks") << QStringLiteral("- [x] done %1\n") << 500 << 0 << 0 << 500;
    QTest::newRow("loose") << QStringLiteral("- item %1\n\n") << 500 << 0 << 0 << 0;
    QTest::newRow("nested") << QStringLiteral("- item %1\n  - inner a\n  - inner b\n") << 500 << 0 << 2 << 0;
}

// A long list, in a reply (one document) and in the file view (its pieces), shows each item's marker as
// a short one does: its number in order, its bullet, its tick, nested items in their own lists. A list
// object renumbers and lays out all its items each time one joins it, so none holds more than a few
// dozen.
void TestMarkdownDocumentView::longList_keepsItsMarkersInSmallListObjects()
{
    QFETCH(QString, item);
    QFETCH(int, items);
    QFETCH(int, firstNumber);
    QFETCH(int, innerItems);
    QFETCH(int, checked);
    QString text;
    for (int i = 0; i < items; ++i)
        text += item.arg(firstNumber > 0 ? firstNumber + i : i + 1);
    QList<int> numbers;
    // Expected numbers in order; empty for bullets and tasks.
    for (int i = 0; firstNumber > 0 && i < items; ++i)
        numbers << firstNumber + i;

    // The reply path: one view, one document for each of its segments.
    MarkdownDocumentView reply(MarkdownTheme::reply());
    reply.setMarkdown(text);
    std::vector<std::shared_ptr<QTextDocument>> replyDocuments;
    for (const MarkdownSegment& segment : reply.segments())
        replyDocuments.push_back(segment.document);
    // The file view path: prepared pieces, each built on its own with the file view theme.
    const auto prepared = PreparedMarkdown::prepare(text, nullptr);
    const MarkdownDocumentBuilder builder(MarkdownTheme::fileView(), QPalette());
    std::vector<std::shared_ptr<QTextDocument>> pieceDocuments;
    for (const auto& piece : prepared->pieces)
        pieceDocuments.push_back(
            builder.buildSegment(prepared->blocks, piece.firstBlock, piece.endBlock).document);

    // Both paths must meet the same expectations.
    for (const auto* documents : {&replyDocuments, &pieceDocuments}) {
        const ListMarkers markers = listMarkersOf(*documents);
        QCOMPARE(markers.numbers, numbers);
        // Only bullet rows require every outer item in a list object; numbered items are checked
        // by their numbers, typed or counted.
        if (firstNumber == 0)
            QCOMPARE(markers.inOuterLists, items);
        // For "nested", two inner items per item, 1000 blocks in inner lists in all.
        QCOMPARE(markers.inInnerLists, items * innerItems);
        QCOMPARE(markers.checked, checked);
        // No list object may hold more than listObjectItems blocks, whichever path built it.
        QVERIFY2(markers.largestListObject <= MarkdownDocumentBuilder::listObjectItems,
                 qPrintable(QStringLiteral("a list object of %1 items").arg(markers.largestListObject)));
    }
}

void TestMarkdownDocumentView::deepNesting_rendersFlat()
{
    MarkdownDocumentView view(MarkdownTheme::reply());
    // Ten thousand quote markers and ten thousand nested list markers; only the shown words are
    // checked, not the depth.
    view.setMarkdown(QString(10000, QLatin1Char('>')) + QStringLiteral(" deep\n\n") +
                     QStringLiteral("- ").repeated(10000) + QStringLiteral("item"));
    const QString shown = shownText(view);
    QVERIFY(shown.contains(QStringLiteral("deep")));
    QVERIFY(shown.contains(QStringLiteral("item")));
}

// A view already on screen is measured right after its text is set (the file view lays out at once).
void TestMarkdownDocumentView::onScreen_newContentIsMeasuredAtOnce()
{
    MarkdownDocumentView view(MarkdownTheme::fileView());
    view.resize(400, 300);
    view.show();
    // Shown and settled while empty, so its height starts at 0.
    QCoreApplication::processEvents();
    QCOMPARE(view.heightForWidth(400), 0);
    view.setMarkdown(QStringLiteral("# Title\n\nText\n\n```\ncode\n```\n"));
    // No events run between setting the text and asking for the height, so the layout must happen
    // within setMarkdown.
    QVERIFY(view.heightForWidth(400) > 60);
    view.setMarkdown(QStringLiteral("```\nonly code\n```\n"));
    QVERIFY(view.heightForWidth(400) > 20);
}

// Between a paragraph (12 below) and a code block (4 above) the space is 12, not 16; between the code
// block (14 below) and a second-level heading (20 above) it is 20.
void TestMarkdownDocumentView::neighbouringPieces_shareTheLargerMargin()
{
    MarkdownDocumentView view(MarkdownTheme::fileView());
    view.setMarkdown(QStringLiteral("Para.\n\n```\ncode\n```\n\n## Head\n\n| a |\n|---|\n| b |\n"));
    // Paragraph, code block, heading segment and table: four segments.
    QCOMPARE(view.segments().size(), size_t(4));
    const QTextBlock paragraph = view.segments()[0].document->lastBlock();
    QCOMPARE(paragraph.blockFormat().bottomMargin(), 12.0);
    // The paragraph's 12 below already exceeds the code block's 4 above, so the code block adds
    // none on top.
    QCOMPARE(view.segmentWidget(1)->contentsMargins().top(), 0);
    QCOMPARE(view.segmentWidget(1)->contentsMargins().bottom(), 14);
    const QTextBlock heading = view.segments()[2].document->begin();
    // The heading's 20 above less the 14 the code block leaves below gives 6, for 20 in all.
    QCOMPARE(heading.blockFormat().topMargin(), 20.0 - 14.0);
    // heading 2 leaves 10 below; the table asks 6 above
    QCOMPARE(view.segmentWidget(3)->contentsMargins().top(), 0);
}

void TestMarkdownDocumentView::wideTable_indicatorNeverCoversTheLastRow()
{
    MarkdownDocumentView view(MarkdownTheme::fileView());
    view.setMarkdown(
        QStringLiteral("| a | a heading long enough to make this table wider than a narrow column |\n"
                       "|---|---|\n| 1 | 2 |\n"));
    auto* table = qobject_cast<MarkdownTableBlock*>(view.segmentWidget(0));
    QVERIFY(table);
    // The long heading overflows 200 pixels but fits in 2000.
    QVERIFY(table->overflows(200));
    QVERIFY(!table->overflows(2000));
    // When it overflows, the table grows by indicatorRoom so the indicator has space below the
    // rows.
    QCOMPARE(table->heightForWidth(200), table->heightForWidth(2000) + MarkdownTableBlock::indicatorRoom);

    view.resize(200, 400);
    view.show();
    // Waits until layout shows the indicator.
    QTRY_VERIFY(table->scrollView()->isIndicatorShown());
    QCOMPARE(table->height(), table->heightForWidth(200));
    const QWidget* rows = table->tableView();
    // The bottom edge of the rows, mapped into the scroll view's coordinates.
    const int tableBottom = rows->mapTo(table->scrollView(), QPoint(0, rows->height())).y();
    // The indicator begins at or below the last row and ends inside the scroll view.
    QVERIFY(table->scrollView()->indicator()->geometry().top() >= tableBottom);
    QVERIFY(table->scrollView()->indicator()->geometry().bottom() < table->scrollView()->height());
}

QTEST_MAIN(TestMarkdownDocumentView)
#include "tst_markdowndocumentview.moc"
