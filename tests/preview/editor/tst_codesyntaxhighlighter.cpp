#include "markdown/CodeHighlighter.h"
#include "preview/editor/CodeSyntaxHighlighter.h"

#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using CodeHighlighter::Role;

namespace {

struct Edit
{
    int position;
    int removed;
    QString inserted;
};

QString textOf(const QTextDocument& document)
{
    QString text;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        if (b != document.begin())
            text += QLatin1Char('\n');
        text += b.text();
    }
    return text;
}

void apply(QTextDocument& document, const Edit& edit)
{
    QTextCursor cursor(&document);
    const int end = document.characterCount() - 1;
    cursor.setPosition(std::min(edit.position, end));
    cursor.setPosition(std::min(edit.position + edit.removed, end), QTextCursor::KeepAnchor);
    cursor.insertText(edit.inserted);
}

QString rolesText(const std::vector<Role>& roles)
{
    static const char letters[] = ".csnka";
    QString out;
    for (Role r : roles)
        out += QLatin1Char(letters[int(r)]);
    return out;
}

// The colours on screen, block by block, against a full highlight of the whole text.
QString firstDifference(const QTextDocument& document, const CodeSyntaxHighlighter& highlighter)
{
    const QString text = textOf(document);
    const std::vector<Role> full = CodeHighlighter::rolesOf(
        CodeHighlighter::highlightCode(text, highlighter.language()), int(text.size()));
    int offset = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const int length = b.length() - 1;
        const std::vector<Role> expected(full.begin() + offset, full.begin() + offset + length);
        const std::vector<Role> actual = highlighter.blockRoles(b);
        if (actual != expected) {
            return QStringLiteral("block %1 %2: expected %3, shown %4")
                .arg(b.blockNumber())
                .arg(b.text(), rolesText(expected), rolesText(actual));
        }
        offset += length + 1;
    }
    return QString();
}

// firstDifference(), told with the step it came after and the whole text.
QString differenceAfterStep(int step, const QTextDocument& document, const CodeSyntaxHighlighter& highlighter)
{
    const QString difference = firstDifference(document, highlighter);
    if (difference.isEmpty())
        return difference;
    return QStringLiteral("step %1, text %2: %3")
        .arg(step)
        .arg(QString::fromLatin1(textOf(document).toUtf8().toPercentEncoding()), difference);
}

// Up to `maxLength` of the characters that matter (quotes, backslashes, line breaks, comment prefixes,
// colons, blanks).
QString randomPiece(QRandomGenerator& random, int maxLength)
{
    static const QString alphabet = QStringLiteral("\"'`\\\n\n  ab1:/#-<=.\u2028");
    QString piece;
    const int n = int(random.bounded(maxLength + 1));
    for (int i = 0; i < n; ++i)
        piece += alphabet.at(int(random.bounded(alphabet.size())));
    return piece;
}

QString cLike(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("int value%1 = compute(\"text %1\", 'c'); // note %1 return\n").arg(i);
        if (i % 7 == 3)
            text += QStringLiteral("/* it's a comment */ char* s = \"multi\\\\\nline\";\n");
    }
    return text;
}

// Lines of JSON with a string running over several lines now and then, and a stray quote inside one.
QString keysWithStrings(int lines)
{
    QString text = QStringLiteral("{\n");
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("  \"key_%1\": \"value %1 // not a comment\", \"n\": %1,\n").arg(i);
        if (i % 997 == 500)
            text += QStringLiteral("  \"long\": \"runs\non 'over\nlines\",\n");
    }
    return text + QStringLiteral("  \"last\": true\n}\n");
}

// A plain-text layout that keeps the ranges it is told changed.
class RecordingLayout final : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    void documentChanged(int from, int removed, int added) override
    {
        changedCharacters += std::max(removed, added);
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
    }
    qint64 changedCharacters = 0;
};

int blocksWithData(const QTextDocument& document)
{
    int count = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        count += b.userData() ? 1 : 0;
    return count;
}

// A plain-text document holding `text` with a highlighter of `language` attached to it, as the editor
// pairs them.
struct HighlightedDocument
{
    HighlightedDocument(const QString& language, const QString& text)
    {
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        if (!text.isEmpty())
            document.setPlainText(text);
        highlighter.setLanguage(language);
        highlighter.attach(&document);
    }
    Q_DISABLE_COPY_MOVE(HighlightedDocument)

    QTextDocument document;
    CodeSyntaxHighlighter highlighter;
};

// `slice` put in at the end of the text, as a file being loaded goes in.
void appendSlice(CodeSyntaxHighlighter& highlighter, QTextDocument& document, const QString& slice)
{
    highlighter.appendText([&] {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(slice);
    });
}

} // namespace

Q_DECLARE_METATYPE(QList<Edit>)

// The editor's block-by-block colouring after edits, against a full highlight of the new text, and how
// little an ordinary keystroke re-colours.
class TestCodeSyntaxHighlighter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edits_matchAFullHighlight_data();
    void edits_matchAFullHighlight();
    void randomEdits_matchAFullHighlight_data();
    void randomEdits_matchAFullHighlight();
    void appendedSlices_matchAFullHighlight_data();
    void appendedSlices_matchAFullHighlight();
    void keystroke_recoloursOnlyNearbyBlocks();
    void longDocumentTakenOver_isLeftUncolouredTillShown_data();
    void longDocumentTakenOver_isLeftUncolouredTillShown();
    void loneQuoteAtTheTop_appendsStayLocal();
    void linesInsideStrings_editsStayLocal_data();
    void stringClosedInALaterSlice_leftUncolouredTillColoured_data();
    void stringClosedInALaterSlice_leftUncolouredTillColoured();
    void linesInsideStrings_editsStayLocal();
    void megabyteLine_isColouredInBoundedTime();
    void screenColouredWhileTheTextIsCleared_leavesTheDocumentSound();
    void languageChange_recoloursWithoutTouchingText();
    void noLanguage_leavesTheTextAlone_data();
    void noLanguage_leavesTheTextAlone();
    void longDocumentTakenOver_isScannedOverLaterTurns();
    void editsWhileTheScanGoesOn_matchAFullHighlight_data();
    void editsWhileTheScanGoesOn_matchAFullHighlight();
    void lettingGo_touchesOnlyTheColouredBlocks();
    void takenOverAgain_walksNoLineAndColoursAsAFullHighlight();
    void longLines_areColouredInRunsOfBoundedLength();
    void linesReadToTheEnd_keepNoObjectPerLine();
};

void TestCodeSyntaxHighlighter::edits_matchAFullHighlight_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Edit>>("edits");

    const QString c = cLike(30);
    QTest::newRow("typing in the middle")
        << "swift" << c << QList<Edit>{{800, 0, "x"}, {801, 0, "y"}, {802, 0, " "}, {801, 1, ""}};
    QTest::newRow("a quote opens at the top, then closes")
        << "javascript" << c << QList<Edit>{{3, 0, "\""}, {3, 1, ""}, {3, 0, "'"}};
    QTest::newRow("an apostrophe far below pairs with one at the top")
        << "markdown" << QStringLiteral("it's\nplain\nmore plain 12\nlast line")
        << QList<Edit>{{34, 0, "'"}, {34, 1, ""}};
    QTest::newRow("a backslash before a line break fails the string")
        << "go" << QStringLiteral("a := \"one\ntwo\" + \"three\"\nfour\"")
        << QList<Edit>{{9, 0, "\\"}, {9, 1, ""}};
    QTest::newRow("a line break splits a string, then is removed")
        << "python" << QStringLiteral("x = 'abc def'\ny = 2\n") << QList<Edit>{{8, 0, "\n"}, {8, 1, ""}};
    QTest::newRow("lines joined and split") << "ruby" << c << QList<Edit>{{60, 3, ""}, {120, 0, "\n\n\"\n"}};
    QTest::newRow("paste of several lines with strings")
        << "swift" << c << QList<Edit>{{400, 0, "let s = \"a\nb\" // '\nlet t = `x`\n"}};
    QTest::newRow("everything replaced") << "swift" << c << QList<Edit>{{0, 100000, "let a = \"b\"\n'c"}};
    QTest::newRow("yaml key over blank lines")
        << "yaml" << QStringLiteral("root\n\n  \n: value\n- item: 1\n\n# note: x\n")
        << QList<Edit>{{10, 1, ""}, {9, 0, ":"}, {0, 0, "  \n"}, {5, 0, "x"}};
    QTest::newRow("css property over blank lines")
        << "css" << QStringLiteral("a {\n  color\n\n   : red;\n  margin: 0;\n}\n")
        << QList<Edit>{{16, 0, "x"}, {19, 1, ""}, {11, 0, "-top"}};
    QTest::newRow("html attribute at a line start")
        << "html" << QStringLiteral("<a\nhref=\"x\">\n<b\nclass=y>")
        << QList<Edit>{{3, 0, " "}, {3, 1, ""}, {2, 1, ""}};
    QTest::newRow("json literals and strings") << "json" << QStringLiteral("{\"a\": true,\n \"b\": null}")
                                               << QList<Edit>{{6, 4, "false"}, {1, 0, "\""}};
    QTest::newRow("line separators inside a block")
        << "swift" << QStringLiteral("let a = 1 // c\u2028let b = \"x\u2028y\"") << QList<Edit>{{3, 0, "\""}};
    QTest::newRow("empty document grows")
        << "swift" << QString() << QList<Edit>{{0, 0, "\""}, {1, 0, "a\nb"}, {4, 0, "\""}};
}

void TestCodeSyntaxHighlighter::edits_matchAFullHighlight()
{
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QList<Edit>, edits);
    HighlightedDocument subject(language, text);
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    QCOMPARE(firstDifference(document, highlighter), QString());
    for (const Edit& edit : std::as_const(edits)) {
        apply(document, edit);
        QCOMPARE(firstDifference(document, highlighter), QString());
    }
    document.undo();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

void TestCodeSyntaxHighlighter::randomEdits_matchAFullHighlight_data()
{
    QTest::addColumn<QString>("language");
    for (const char* language : {"swift", "python", "yaml", "css", "html"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

// Small texts made of the characters that matter (quotes, backslashes, line breaks, comment prefixes,
// colons, blanks), edited at random with a fixed seed.
void TestCodeSyntaxHighlighter::randomEdits_matchAFullHighlight()
{
    QFETCH(QString, language);
    QRandomGenerator random(20261214);
    const auto piece = [&random](int maxLength) { return randomPiece(random, maxLength); };
    HighlightedDocument subject(language, piece(60));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    for (int step = 0; step < 1500; ++step) {
        const int length = document.characterCount() - 1;
        const Edit edit{int(random.bounded(length + 1)), int(random.bounded(4)), piece(5)};
        apply(document, edit);
        const QString difference = differenceAfterStep(step, document, highlighter);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }
}

void TestCodeSyntaxHighlighter::appendedSlices_matchAFullHighlight_data()
{
    QTest::addColumn<QString>("language");
    for (const char* language : {"swift", "python", "yaml", "css", "html", "json"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

// Text put in at the end a slice at a time, as a file is loaded, is scanned on the way in and coloured
// in slices; wherever the slices cut strings, lines and blank runs, every block then shows what a full
// highlight gives, and edits afterwards are coloured as before.
void TestCodeSyntaxHighlighter::appendedSlices_matchAFullHighlight()
{
    QFETCH(QString, language);
    QRandomGenerator random(20261215);
    HighlightedDocument subject(language, QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    for (int step = 0; step < 400; ++step) {
        const QString slice = randomPiece(random, 11);
        appendSlice(highlighter, document, slice);
        highlighter.finishColouring();
        const QString difference = differenceAfterStep(step, document, highlighter);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }
    for (const Edit& edit : {Edit{3, 0, QStringLiteral("\"")}, Edit{40, 2, QStringLiteral("\n:")}}) {
        apply(document, edit);
        QCOMPARE(firstDifference(document, highlighter), QString());
    }
}

void TestCodeSyntaxHighlighter::keystroke_recoloursOnlyNearbyBlocks()
{
    HighlightedDocument subject(QStringLiteral("swift"), cLike(10000));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    highlighter.finishColouring();
    const QTextBlock middle = document.findBlockByNumber(document.blockCount() / 2);
    for (const QString& typed : {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("ab")}) {
        highlighter.resetColouredBlockCount();
        QTextCursor cursor(middle);
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(typed);
        QVERIFY2(highlighter.colouredBlockCount() <= 3,
                 qPrintable(QString::number(highlighter.colouredBlockCount())));
    }
    // A long document taken over leaves what an edit changed to be coloured as it is shown.
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// A quote with no partner anywhere below reaches to the end of the text; text appended slice by slice
// (as a large file is loaded) must not scan back to it each time.
void TestCodeSyntaxHighlighter::loneQuoteAtTheTop_appendsStayLocal()
{
    HighlightedDocument subject(QStringLiteral("config"), QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    QTextCursor(&document).insertText(QStringLiteral("it's\n") +
                                      QStringLiteral("plain line 12\n").repeated(5000));
    for (int slice = 0; slice < 3; ++slice) {
        highlighter.resetColouredBlockCount();
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("more text 3\n").repeated(10));
        QVERIFY2(highlighter.colouredBlockCount() <= 12,
                 qPrintable(QString::number(highlighter.colouredBlockCount())));
    }
    // The partner arrives: everything from the quote on turns green once coloured.
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("that's"));
    QVERIFY(!highlighter.isColoured(document.findBlockByNumber(100)));
    highlighter.finishColouring();
    QVERIFY(highlighter.isColoured(document.firstBlock(), document.lastBlock()));
    QCOMPARE(highlighter.blockRoles(document.findBlockByNumber(100)).front(), Role::string);
    QCOMPARE(firstDifference(document, highlighter), QString());
}

void TestCodeSyntaxHighlighter::linesInsideStrings_editsStayLocal_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("line");
    // A lone quote near the top pairs with the next one of its kind: from there on every line break
    // lies inside a string, from one line's closing quote to the next line's opening one.
    QTest::newRow("apostrophe in a comment")
        << QStringLiteral("# it's\n") << QStringLiteral("x = 'a' + 'b'\n");
    QTest::newRow("double quote, escaped backslash")
        << QStringLiteral("s = \"\n") << QStringLiteral("x = \"a\\\\\" + \"b\" + 'c'\n");
}

// Where the scan starts no line outside every string for thousands of lines, text appended at the end,
// a keystroke in the middle and the end taken away again are scanned from near the edit, not from the
// last line the scan started outside every string.
void TestCodeSyntaxHighlighter::linesInsideStrings_editsStayLocal()
{
    QFETCH(QString, head);
    QFETCH(QString, line);
    HighlightedDocument subject(QStringLiteral("python"), QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    QTextCursor(&document).insertText(head + line.repeated(5000));
    highlighter.finishColouring();
    const auto scannedBy = [&](const std::function<void()>& edit) {
        highlighter.resetScannedBlockCount();
        edit();
        highlighter.finishColouring();
        return highlighter.scannedBlockCount();
    };
    for (int slice = 0; slice < 3; ++slice) {
        const int scanned = scannedBy([&] { appendSlice(highlighter, document, line.repeated(10)); });
        QVERIFY2(scanned <= 40, qPrintable(QString::number(scanned)));
    }
    const int typed = scannedBy([&] {
        QTextCursor cursor(document.findBlockByNumber(2500));
        cursor.insertText(QStringLiteral("z"));
    });
    QVERIFY2(typed <= 40, qPrintable(QString::number(typed)));
    const int removed = scannedBy([&] {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor, 5);
        end.removeSelectedText();
    });
    QVERIFY2(removed <= 40, qPrintable(QString::number(removed)));
    QCOMPARE(firstDifference(document, highlighter), QString());
}

void TestCodeSyntaxHighlighter::stringClosedInALaterSlice_leftUncolouredTillColoured_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("slices");
    QTest::newRow("python docstring")
        << "python"
        << QStringList{QStringLiteral("def f():\n    \"\"\"Opens here,\n"),
                       QStringLiteral("    goes on 'over' lines\n"),
                       QStringLiteral("    and closes here.\"\"\"\n    return 1\n")};
    QTest::newRow("template string over three slices")
        << "javascript"
        << QStringList{QStringLiteral("const a = `one\n"), QStringLiteral("two \"x\"\n"),
                       QStringLiteral("three` + 'b'; // c\n")};
}

// A string opened in one slice of a text going in and closed in a later one changes blocks of earlier
// slices: they are left uncoloured, not coloured while the document reports the insertion, and end up
// as a full highlight colours them.
void TestCodeSyntaxHighlighter::stringClosedInALaterSlice_leftUncolouredTillColoured()
{
    QFETCH(QString, language);
    QFETCH(QStringList, slices);
    HighlightedDocument subject(language, QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    for (const QString& slice : std::as_const(slices)) {
        highlighter.resetColouredBlockCount();
        appendSlice(highlighter, document, slice);
        QCOMPARE(highlighter.colouredBlockCount(), 0);
    }
    QVERIFY(!highlighter.isColoured(document.firstBlock()));
    highlighter.finishColouring();
    QVERIFY(highlighter.isColoured(document.firstBlock(), document.lastBlock()));
    QCOMPARE(highlighter.blockRoles(document.findBlockByNumber(2)).front(), Role::string);
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// Possessive scanning: one line of a megabyte inside an unterminated string, and escapes, finishes (the
// ctest time-out guards it).
void TestCodeSyntaxHighlighter::megabyteLine_isColouredInBoundedTime()
{
    HighlightedDocument subject(QStringLiteral("javascript"), QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    const QString line = QLatin1Char('"') + QStringLiteral("\\\"a").repeated(1 << 18);
    QTextCursor(&document).insertText(line);
    QTextCursor end(&document);
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\""));
    QCOMPARE(highlighter.blockRoles(document.firstBlock()).back(), Role::string);
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// The editor colours what it shows whenever the document reports a change, also the one a clear()
// reports half way through replacing the text. Whatever the highlighter keeps of where the screen is
// must stay sound through that (under AddressSanitizer, the edits after it read freed memory when it
// did not).
void TestCodeSyntaxHighlighter::screenColouredWhileTheTextIsCleared_leavesTheDocumentSound()
{
    HighlightedDocument subject(QStringLiteral("swift"), cLike(200));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    highlighter.colourBlocks(document.firstBlock(), 20);
    connect(&document, &QTextDocument::contentsChange, &highlighter,
            [&] { highlighter.colourBlocks(document.firstBlock(), 20); });
    // As a text view's setPlainText() does it: a clear() outside an edit block, then the text.
    document.clear();
    QTextCursor end(&document);
    end.insertText(cLike(300));
    for (int k = 0; k < 20; ++k) {
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral("let s = \"x\"\n"));
    }
    document.clear();
    end.insertText(cLike(50));
    QTRY_VERIFY(!highlighter.isColouringPending());
    QVERIFY(highlighter.isColoured(document.firstBlock(), document.findBlockByNumber(19)));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

void TestCodeSyntaxHighlighter::languageChange_recoloursWithoutTouchingText()
{
    HighlightedDocument subject(QStringLiteral("swift"), QStringLiteral("let x = true # c"));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral(" "));
    QVERIFY(document.isUndoAvailable());
    highlighter.setLanguage(QStringLiteral("python"));
    QCOMPARE(firstDifference(document, highlighter), QString());
    QVERIFY(document.isUndoAvailable());
    QCOMPARE(textOf(document), QStringLiteral(" let x = true # c"));
}

void TestCodeSyntaxHighlighter::noLanguage_leavesTheTextAlone_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("plain text and logs") << "text";
    QTest::newRow("no id") << "";
}

// A text with no language is not scanned, coloured or given anything per line, whether it is put in at
// once, appended slice by slice or typed into; a language set later colours it all, and taking the
// language away again takes the colours with it.
void TestCodeSyntaxHighlighter::noLanguage_leavesTheTextAlone()
{
    QFETCH(QString, language);
    const QString line = QStringLiteral("it's \"quoted\" 42 // note, `tick\n");
    HighlightedDocument subject(language, line.repeated(50));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    for (int slice = 0; slice < 3; ++slice) {
        appendSlice(highlighter, document, line.repeated(20));
    }
    QTextCursor(&document).insertText(QStringLiteral("\"'"));
    QCOMPARE(highlighter.colouredBlockCount(), 0);
    QVERIFY(highlighter.isColoured(document.lastBlock()));
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        QVERIFY2(!b.userData(), qPrintable(QString::number(b.blockNumber())));

    highlighter.setLanguage(QStringLiteral("python"));
    const std::vector<Role> roles = highlighter.blockRoles(document.findBlockByNumber(3));
    QVERIFY(std::count(roles.begin(), roles.end(), Role::number) == 2);
    QCOMPARE(firstDifference(document, highlighter), QString());
    highlighter.setLanguage(language);
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const std::vector<Role> roles = highlighter.blockRoles(b);
        QVERIFY(std::all_of(roles.begin(), roles.end(), [](Role r) { return r == Role::plain; }));
    }
}

QTEST_MAIN(TestCodeSyntaxHighlighter)
void TestCodeSyntaxHighlighter::longDocumentTakenOver_isLeftUncolouredTillShown_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("shownLine");
    QTest::newRow("many short lines") << 3 * CodeSyntaxHighlighter::recolourAtOnceBlocks << 1 << 4000;
    // A minified script: few lines, each thousands of characters long.
    QTest::newRow("few long lines") << 100 << 200 << 40;
}

// A document that already holds a long text (a file kept off screen, then edited) is taken over without
// colouring its lines, neither at once nor on any turn the scan of its strings takes: the editor colours
// what it shows.
void TestCodeSyntaxHighlighter::longDocumentTakenOver_isLeftUncolouredTillShown()
{
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QFETCH(int, shownLine);
    QString text;
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < lineLength; ++k)
            text += QStringLiteral("  \"key_%1\": \"a \\\" value\", \"n\": %1,").arg(i);
        text += QLatin1Char('\n');
    }
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    CodeSyntaxHighlighter highlighter;
    highlighter.setLanguage(QStringLiteral("json"));
    highlighter.resetColouredBlockCount();
    highlighter.attach(&document);
    QVERIFY2(highlighter.colouredBlockCount() <= 1,
             qPrintable(QString::number(highlighter.colouredBlockCount())));
    QTRY_VERIFY(!highlighter.isScanPending());
    QVERIFY(!highlighter.isColouringPending());
    QVERIFY2(highlighter.colouredBlockCount() <= 1,
             qPrintable(QString::number(highlighter.colouredBlockCount())));
    QVERIFY(!highlighter.isColoured(document.findBlockByNumber(shownLine / 2)));
    // What it colours then, once the string scan has gone over those lines on turns of its own, is what
    // a full highlight gives, strings read across the whole text.
    highlighter.colourBlocks(document.findBlockByNumber(shownLine), 50);
    QVERIFY(highlighter.isColoured(document.findBlockByNumber(shownLine),
                                   document.findBlockByNumber(std::min(shownLine + 49, lines - 1))));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// A long text taken over is scanned for its strings on later turns, not inside the call: the screen the
// editor shows is coloured once the scan has reached it, as a full highlight colours it.
void TestCodeSyntaxHighlighter::longDocumentTakenOver_isScannedOverLaterTurns()
{
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(keysWithStrings(30000));
    CodeSyntaxHighlighter highlighter;
    highlighter.setLanguage(QStringLiteral("json"));
    highlighter.resetScannedBlockCount();
    highlighter.attach(&document);
    QVERIFY2(highlighter.scannedBlockCount() < document.blockCount() / 2,
             qPrintable(QString::number(highlighter.scannedBlockCount())));
    // As the editor does: what it shows is coloured when it is shown, and again when told.
    const QTextBlock top = document.findBlockByNumber(20000);
    connect(&highlighter, &CodeSyntaxHighlighter::leftUncoloured, &highlighter,
            [&] { highlighter.colourBlocks(top, 50); });
    highlighter.colourBlocks(top, 50);
    QTRY_VERIFY(highlighter.isColoured(top, document.findBlockByNumber(20049)));
    // The scan goes on past the screen to the end of the text, on turns of its own.
    QTRY_VERIFY(!highlighter.isScanPending());
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

void TestCodeSyntaxHighlighter::editsWhileTheScanGoesOn_matchAFullHighlight_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("removedLines");
    QTest::addColumn<QString>("inserted");
    // Lines of the text below: 30,000 and a few; one slice of the scan reaches a few thousand.
    QTest::newRow("a quote near the top") << 10 << 0 << QStringLiteral("\"");
    QTest::newRow("a line near the top") << 12 << 0 << QStringLiteral("  \"new\": 1,\n");
    QTest::newRow("a quote near the end") << 29990 << 0 << QStringLiteral("'");
    QTest::newRow("lines across the scan's reach removed") << 100 << 25000 << QString();
    QTest::newRow("a string opened at the top, over the scan's reach") << 20 << 0 << QStringLiteral("`");
    QTest::newRow("a backslash before a line break") << 300 << 0 << QStringLiteral("\"a\\\u2028b");
}

// Typing while the scan of a text taken over goes on: the colours are those of a full highlight once
// the scan is done, wherever the edit fell.
void TestCodeSyntaxHighlighter::editsWhileTheScanGoesOn_matchAFullHighlight()
{
    QFETCH(int, line);
    QFETCH(int, removedLines);
    QFETCH(QString, inserted);
    HighlightedDocument subject(QStringLiteral("json"), keysWithStrings(30000));
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    // One turn's slice, and the screen at the top coloured.
    QCoreApplication::processEvents();
    QVERIFY(highlighter.isScanPending());
    highlighter.colourBlocks(document.firstBlock(), 50);
    QTextCursor cursor(document.findBlockByNumber(line));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
    if (removedLines > 0)
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, removedLines);
    cursor.insertText(inserted);
    highlighter.colourBlocks(document.firstBlock(), 50);
    QCoreApplication::processEvents();
    // And one more past what the scan has reached by now.
    QTextCursor(document.findBlockByNumber(document.blockCount() - 3)).insertText(QStringLiteral("\"x"));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// Letting a long document go (edit mode taking over from its laid-out form) takes the colours off the
// lines it coloured, and does not make the layout look at every line again.
void TestCodeSyntaxHighlighter::lettingGo_touchesOnlyTheColouredBlocks()
{
    QTextDocument document;
    auto* layout = new RecordingLayout(&document);
    document.setDocumentLayout(layout);
    document.setPlainText(keysWithStrings(30000));
    CodeSyntaxHighlighter highlighter;
    highlighter.setLanguage(QStringLiteral("json"));
    highlighter.attach(&document);
    QTRY_VERIFY(!highlighter.isScanPending());
    const QTextBlock top = document.findBlockByNumber(1000);
    highlighter.colourBlocks(top, 50);
    QVERIFY(highlighter.isColoured(top, document.findBlockByNumber(1049)));
    QTRY_VERIFY(!highlighter.isColouringPending());
    const int colouredCharacters =
        document.findBlockByNumber(1200).position() - document.findBlockByNumber(900).position();
    layout->changedCharacters = 0;
    highlighter.attach(nullptr);
    QVERIFY2(layout->changedCharacters <= colouredCharacters,
             qPrintable(QString::number(layout->changedCharacters)));
    const std::vector<Role> roles = highlighter.blockRoles(document.findBlockByNumber(1010));
    QVERIFY(std::all_of(roles.begin(), roles.end(), [](Role r) { return r == Role::plain; }));
}

// Taken over again (edit mode and back, each showing its document anew), a long document that holds the
// string states of an earlier scan is not walked line by line in the call: a quarter of a million lines
// held the window for half a second on Edit and on Done. What those states say is not trusted either:
// the text changed meanwhile, and a line is coloured only once the new scan has reached it.
void TestCodeSyntaxHighlighter::takenOverAgain_walksNoLineAndColoursAsAFullHighlight()
{
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(keysWithStrings(30000));
    CodeSyntaxHighlighter highlighter;
    highlighter.setLanguage(QStringLiteral("json"));
    highlighter.attach(&document);
    QTRY_VERIFY(!highlighter.isScanPending());
    const QTextBlock far = document.findBlockByNumber(25000);
    const int farState = far.userState();
    QVERIFY(farState >= 0);
    highlighter.attach(nullptr);
    // A quote at the top while no one listens: every state below is wrong now.
    QTextCursor(document.findBlockByNumber(2)).insertText(QStringLiteral("\""));
    highlighter.attach(&document);
    QCOMPARE(far.userState(), farState);
    highlighter.colourBlocks(far, 50);
    QVERIFY(!highlighter.isColoured(far));
    QTRY_VERIFY(!highlighter.isScanPending());
    highlighter.colourBlocks(far, 50);
    QVERIFY(highlighter.isColoured(far));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// Lines of thousands of characters (a minified script) are coloured in runs of a bounded number of
// characters, the screen as the lines around it: a run of 64 such lines held a turn for a tenth of a
// second and more, typing included.
void TestCodeSyntaxHighlighter::longLines_areColouredInRunsOfBoundedLength()
{
    QString line;
    for (int i = 0; line.size() < 8000; ++i)
        line += QStringLiteral("function f%1(a,b){var c=a*%1;return \"big\"+c};").arg(i);
    QString text;
    for (int i = 0; i < 300; ++i)
        text += line + QLatin1Char('\n');
    QTextDocument document;
    document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
    document.setPlainText(text);
    CodeSyntaxHighlighter highlighter;
    highlighter.setLanguage(QStringLiteral("javascript"));
    highlighter.attach(&document);
    QTRY_VERIFY(!highlighter.isScanPending());
    int longestRun = 0;
    int runs = 0;
    connect(&highlighter, &CodeSyntaxHighlighter::coloured, &highlighter,
            [&](const QTextBlock& first, const QTextBlock& last) {
                ++runs;
                longestRun = std::max(longestRun, last.position() + last.length() - first.position());
            });
    highlighter.colourBlocks(document.findBlockByNumber(150), 10);
    QTRY_VERIFY(!highlighter.isColouringPending());
    QVERIFY(runs > 1);
    QVERIFY2(longestRun <= CodeSyntaxHighlighter::chunkCharacters + int(line.size()) + 1,
             qPrintable(QString::number(longestRun)));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

// Read to its end a screen at a time, a long text keeps an object only for the lines whose colours are
// kept, not for every line it went over.
void TestCodeSyntaxHighlighter::linesReadToTheEnd_keepNoObjectPerLine()
{
    HighlightedDocument subject(QStringLiteral("python"), QString());
    QTextDocument& document = subject.document;
    CodeSyntaxHighlighter& highlighter = subject.highlighter;
    // Put in as a file is loaded, a slice at a time.
    const QString text = cLike(20000);
    for (qsizetype at = 0; at < text.size(); at += 100000) {
        appendSlice(highlighter, document, text.mid(at, 100000));
    }
    for (int top = 0; top < document.blockCount(); top += 50) {
        highlighter.colourBlocks(document.findBlockByNumber(top), 50);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(!highlighter.isColouringPending());
    QVERIFY(document.blockCount() > 20000);
    QVERIFY2(blocksWithData(document) <= 2 * CodeSyntaxHighlighter::keptBlocks,
             qPrintable(QString::number(blocksWithData(document))));
    highlighter.finishColouring();
    QCOMPARE(firstDifference(document, highlighter), QString());
}

#include "tst_codesyntaxhighlighter.moc"
