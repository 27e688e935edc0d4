/*
 * Tests the two highlighters: chatCodeSpans for reply code blocks and highlightCode for the
 * editor. Spans are turned into one letter per UTF-16 unit and compared against expected strings.
 * Data tables pin language selection, comment prefixes, keyword table sizes and the places where
 * the two views differ. Two randomized tests build thousands of texts from small piece sets with a
 * fixed-seed generator, and require the hand-written scanners to colour exactly what reference
 * regular expressions match. A last test runs one-megabyte single lines through both highlighters.
 * No QApplication is created.
 */
#include "markdown/CodeHighlighter.h"

#include <QRegularExpression>
#include <QTest>

using namespace CodeHighlighter;

namespace {

// One letter per UTF-16 code unit: . plain, c comment, s string, n number, k keyword, a attribute.
QString rolesText(const std::vector<Span>& spans, int length)
{
    // rolesOf yields one role for each of the length units, so the returned string is always
    // exactly length letters long.
    QString out;
    for (Role role : rolesOf(spans, length)) {
        switch (role) {
        case Role::plain:
            out += QLatin1Char('.');
            break;
        case Role::comment:
            out += QLatin1Char('c');
            break;
        case Role::string:
            out += QLatin1Char('s');
            break;
        case Role::number:
            out += QLatin1Char('n');
            break;
        case Role::keyword:
            out += QLatin1Char('k');
            break;
        case Role::attribute:
            out += QLatin1Char('a');
            break;
        }
    }
    return out;
}

// A text of fewer than `maxPieces` pieces (characters of a string, or strings of a list) drawn from
// `pieces` in a fixed sequence; `seed` moves on.
template <typename Pieces> QString randomText(quint32& seed, const Pieces& pieces, int maxPieces)
{
    // count is seed % maxPieces, so 0 to maxPieces − 1 pieces. Seed 12345 with 14 gives 11. Each
    // pick takes the upper bits of the linear congruential step, since its low bits cycle quickly.
    // The step after the loop moves the seed on even when count is 0.
    QString text;
    const int count = int(seed % quint32(maxPieces));
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += pieces.at(int((seed >> 16) % quint32(pieces.size())));
    }
    seed = seed * 1103515245u + 12345u;
    return text;
}

} // namespace

class TestCodeHighlighter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chat_data();
    void chat();
    void editor_data();
    void editor();
    void spans_areOrderedAndDisjoint();
    void keywordTables_differWhereTheViewsDo();
    void commentPrefix_data();
    void commentPrefix();
    void scanners_matchTheRegularExpressions_data();
    void scanners_matchTheRegularExpressions();
    void numbersAndKeywords_matchTheirPatterns_data();
    void numbersAndKeywords_matchTheirPatterns();
    void longSingleLine_data();
    void longSingleLine();
};

// Rows give the language name, the code, and the expected letters, one per UTF-16 unit. An empty
// language in chat still treats // as a comment.
void TestCodeHighlighter::chat_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("roles");
    QTest::newRow("no language uses //") << ""
                                         << "a // b"
                                         << "..cccc";
    // Without a language, the // in an address starts a comment. "http:" stays plain and "//x" is
    // coloured.
    QTest::newRow("address tail is a comment") << ""
                                               << "http://x"
                                               << ".....ccc";
    // Chat matches language names ignoring case, so "Python" selects python. The editor, by
    // contrast, treats ids as case-sensitive (870).
    QTest::newRow("Python selects python; True not true") << "Python"
                                                          << "True true"
                                                          << "kkkk.....";
    // The comment starts at the # inside the quotes (index 5) and runs to the end. The string
    // (4–7) and the keyword if (11–12) are painted over it, leaving the comment colour only on
    // 8–10.
    QTest::newRow("# in string starts comment, string green, keyword accent") << "python"
                                                                              << "x = '#a' # if"
                                                                              << "....ssssccckk";
    // The number and the keyword are painted over the string, so they keep their own colours
    // inside the quotes.
    QTest::newRow("number and keyword inside string") << "js"
                                                      << "'1 if'"
                                                      << "snskks";
    // The 1 in "a1" follows a letter and is not a number. "3.14" is one number. In "3." only the 3
    // is coloured.
    QTest::newRow("numbers") << ""
                             << "a1 3.14 3."
                             << "...nnnn.n.";
    // JSON has no line comments, so "//" stays plain and the 1 after it is a number.
    QTest::newRow("json: keys green, literals accent, no comments") << "json"
                                                                    << "{\"k\": true} // 1"
                                                                    << ".sss..kkkk.....n";
    // A key counts only at the start of a line, after optional spaces and a dash. On "x: y: z"
    // only x is a key, and the indented "k2" is coloured with its indent.
    QTest::newRow("yaml keys at line start only") << "yaml"
                                                  << "- key: v\nx: y: z\n  k2: 1"
                                                  << "kkkkk....k.......kkkk..n";
    // "<!DOCTYPE" is not coloured as a tag, though the word html after it is. The attribute span
    // includes the space before href.
    QTest::newRow("html tag and attribute, no doctype tag") << "html"
                                                            << "<!DOCTYPE html><a href=\"x\">"
                                                            << "..........kkkk.kkaaaaa.sss.";
    QTest::newRow("css property") << "css"
                                  << "a { color: red; }"
                                  << "....kkkkk........";
    // The backslash keeps the escaped quote inside the string, so the string covers units 0–5.
    QTest::newRow("escaped quote stays inside") << ""
                                                << "\"a\\\"b\" c"
                                                << "ssssss..";
    QTest::newRow("unpartnered quote colours nothing") << ""
                                                       << "it's"
                                                       << "....";
    // An apostrophe with no partner colours nothing. A partner on a later line makes one string
    // across the line feed, covering units 2–7.
    QTest::newRow("partner lines later") << ""
                                         << "it's\nok's"
                                         << "..ssssss.";
    QTest::newRow("keyword in comment") << "go"
                                        << "// return x"
                                        << "ccckkkkkkcc";
    QTest::newRow("ruby rescue is a keyword here") << "rb"
                                                   << "rescue"
                                                   << "kkkkkk";
    // In chat, a comment ends only at a line feed, so the \r and the c stay comment. Compare the
    // editor at 873.
    QTest::newRow("comments end at line feeds only") << ""
                                                     << "a // b\rc"
                                                     << "..cccccc";
    QTest::newRow("typescript is the family's extra name") << "TypeScript"
                                                           << "const"
                                                           << "kkkkk";
    QTest::newRow("empty") << "swift"
                           << ""
                           << "";
}

// Runs each chat row through chatCodeSpans and compares the role letters.
void TestCodeHighlighter::chat()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, roles);
    QCOMPARE(rolesText(chatCodeSpans(code, language), int(code.size())), roles);
}

// Same columns as chat_data, but for highlightCode, the editor's highlighter.
void TestCodeHighlighter::editor_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("roles");
    QTest::newRow("swift let, number, comment") << "swift"
                                                << "let a = 1 // one"
                                                << "kkk.....n.cccccc";
    // Python's comment prefix is #, so // is never a comment here, whether inside a string or not.
    QTest::newRow("python: // in string is no comment") << "python"
                                                        << "f('//')"
                                                        << "..ssss.";
    // The comment begins at the // inside the string (index 2). The string (0–5) and the number
    // (9) are painted over it.
    QTest::newRow("js: // in string then text after") << "javascript"
                                                      << "\"a//b\" + 1"
                                                      << "sssssscccn";
    QTest::newRow("go: return inside comment") << "go"
                                               << "// return"
                                               << "ccckkkkkk";
    // Under an unknown id, "2.10" is one number, and in "3." only the digit is coloured.
    QTest::newRow("2.10 one number, sentence digit") << "config"
                                                     << "2.10 is 3."
                                                     << "nnnn....n.";
    QTest::newRow("python True not true") << "python"
                                          << "True true"
                                          << "kkkk.....";
    // Ruby colours lowercase true and not True, the reverse of Python at 836.
    QTest::newRow("ruby: true only") << "ruby"
                                     << "True true"
                                     << ".....kkkk";
    // The editor's ruby table has no rescue, unlike chat's (794). This matches the 18 versus 20
    // keyword counts at 912.
    QTest::newRow("ruby: no rescue here") << "ruby"
                                          << "rescue"
                                          << "......";
    QTest::newRow("json document") << "json"
                                   << "{\"a\": [1, null]} // x"
                                   << ".sss...n..kkkk.......";
    QTest::newRow("yaml dash key") << "yaml"
                                   << "  - key: v"
                                   << "kkkkkkk...";
    // A # line is all comment, so the key inside it is not coloured.
    QTest::newRow("yaml comment line") << "yaml"
                                       << "# a: b"
                                       << "cccccc";
    // The contraction quotes pair across the line feed and colour units 2–7 as one string.
    QTest::newRow("contractions across lines") << "markdown"
                                               << "it's\nwe're"
                                               << "..ssssss..";
    // A plain-text file or a log has no language: nothing in it is coloured.
    QTest::newRow("plain text: nothing") << "text"
                                         << "it's 2 // we're"
                                         << "...............";
    // An empty id colours nothing in the editor, whereas an empty language in chat still finds //
    // comments (752).
    QTest::newRow("no id: nothing") << ""
                                    << "\"a\" 1 // b"
                                    << "..........";
    // An unknown id gets comments, strings and numbers but no keywords.
    QTest::newRow("unknown id: comments strings numbers") << "config"
                                                          << "// c 'x' 2"
                                                          << "cccccssscn";
    QTest::newRow("typescript fixed") << "typescript"
                                      << "const x"
                                      << "kkkkk..";
    QTest::newRow("ids are case-sensitive") << "Swift"
                                            << "let"
                                            << "...";
    // In the editor, both \r and U+2028 end the comment, so the c and d after them stay plain.
    QTest::newRow("every line break ends a comment") << "config"
                                                     << "a // b\rc\u2028d"
                                                     << "..cccc....";
    // Each emoji is two UTF-16 units, so the // begins at index 5, and the role letters count
    // units, not characters.
    QTest::newRow("non-BMP before //") << "config"
                                       << "😀😀 // x"
                                       << ".....cccc";
    // A quote that is never closed colours nothing.
    QTest::newRow("unterminated quote") << "swift"
                                        << "say \"hi"
                                        << ".......";
    QTest::newRow("empty") << "swift"
                           << ""
                           << "";
}

void TestCodeHighlighter::editor()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, roles);
    QCOMPARE(rolesText(highlightCode(code, language), int(code.size())), roles);
}

// Spans must come sorted by start and must not overlap. Each must be non-empty, never plain, and
// end within the text.
void TestCodeHighlighter::spans_areOrderedAndDisjoint()
{
    const QString code = QStringLiteral("def f(x):\n    return 'a' + 2 # done\n");
    const auto spans = chatCodeSpans(code, QStringLiteral("python"));
    QVERIFY(!spans.empty());
    int end = 0;
    for (const Span& s : spans) {
        QVERIFY(s.start >= end);
        QVERIFY(s.length > 0);
        QVERIFY(s.role != Role::plain);
        end = s.start + s.length;
    }
    QVERIFY(end <= code.size());
}

// Pins each keyword table's size. The editor's ruby table is two entries short of chat's, json and
// html have no editor keywords, and typescript in the editor uses chat's js table.
void TestCodeHighlighter::keywordTables_differWhereTheViewsDo()
{
    QCOMPARE(chatKeywords(QStringLiteral("ruby")).size(), 20);
    QCOMPARE(highlightKeywords(QStringLiteral("ruby")).size(), 18);
    QCOMPARE(chatKeywords(QStringLiteral("swift")).size(), 32);
    QCOMPARE(chatKeywords(QStringLiteral("python")).size(), 31);
    QCOMPARE(chatKeywords(QStringLiteral("go")).size(), 25);
    QCOMPARE(chatKeywords(QStringLiteral("sh")).size(), 15);
    QCOMPARE(chatKeywords(QStringLiteral("jsx")).size(), 30);
    QCOMPARE(chatKeywords(QStringLiteral("css")).size(), 8);
    QCOMPARE(chatKeywords(QStringLiteral("html")).size(), 6);
    QVERIFY(highlightKeywords(QStringLiteral("json")).isEmpty());
    QVERIFY(highlightKeywords(QStringLiteral("html")).isEmpty());
    QCOMPARE(highlightKeywords(QStringLiteral("typescript")), chatKeywords(QStringLiteral("js")));
}

void TestCodeHighlighter::commentPrefix_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    for (const char* hash : {"python", "py", "ruby", "rb", "bash", "sh", "zsh", "shell", "yaml", "yml"})
        QTest::newRow(hash) << hash << "#";
    // JSON has no line comment, so its prefix is empty.
    QTest::newRow("json") << "json"
                          << "";
    QTest::newRow("empty") << ""
                           << "//";
    QTest::newRow("markdown") << "markdown"
                              << "//";
    // The prefix lookup compares names exactly, so "Python" falls back to //.
    QTest::newRow("capitals compare exactly") << "Python"
                                              << "//";
}

void TestCodeHighlighter::commentPrefix()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QCOMPARE(lineCommentPrefix(name), prefix);
}

// Each alphabet can build matches only for the pass under test. The json set has no letters to
// spell a literal, and the yaml set has no digit or # for numbers or comments.
void TestCodeHighlighter::scanners_matchTheRegularExpressions_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<bool>("multiline");
    // Alphabets that only the pass under test can colour in these languages.
    QTest::newRow("strings") << "json"
                             << R"("([^"\\]|\\.)*"|'([^'\\]|\\.)*'|`([^`\\]|\\.)*`)"
                             << "\"'`\\x\n\r " << false;
    QTest::newRow("yaml keys") << "yaml"
                               << R"(^\s*[-]?\s*[A-Za-z0-9_.-]+(?=\s*:))"
                               << " -k:\n\r.\t" << true;
}

// The hand-written scans give exactly the matches of the plain patterns, on many random texts.
void TestCodeHighlighter::scanners_matchTheRegularExpressions()
{
    QFETCH(QString, language);
    QFETCH(QString, pattern);
    QFETCH(QString, alphabet);
    QFETCH(bool, multiline);
    // (*ANY) makes PCRE treat \r, \n and \r\n all as line ends. This governs ^ in multiline mode
    // and what "\\." may step over, matching the scanners' view of a line.
    const QRegularExpression re(
        QStringLiteral("(*ANY)") + pattern,
        QRegularExpression::UseUnicodePropertiesOption |
            (multiline ? QRegularExpression::MultilineOption : QRegularExpression::NoPatternOption));
    QVERIFY(re.isValid());
    // The fixed seed repeats the same 3000 texts of 0 to 13 characters on every run, so a failure
    // can be reproduced.
    quint32 seed = 12345;
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomText(seed, alphabet, 14);
        std::vector<Role> expected(size_t(text.size()), Role::plain);
        auto it = re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // Fills the match ranges with the role the pass gives: string for json, keyword for
            // yaml.
            std::fill(expected.begin() + m.capturedStart(), expected.begin() + m.capturedEnd(),
                      language == QLatin1String("json") ? Role::string : Role::keyword);
        }
        const auto actual = rolesOf(chatCodeSpans(text, language), int(text.size()));
        // The failing text is percent-encoded so control characters and quotes print readably.
        if (actual != expected)
            QFAIL(qPrintable(
                QStringLiteral("differs on %1").arg(QString::fromLatin1(text.toUtf8().toPercentEncoding()))));
    }
}

void TestCodeHighlighter::numbersAndKeywords_matchTheirPatterns_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("pieces");
    // Pieces that make keywords and numbers meet every kind of neighbour: ASCII and other letters and
    // digits (a letter and a digit outside the first plane among them, whole and cut in half), "_", a
    // dot and a space.
    const QStringList others = {QStringLiteral("_"),
                                QStringLiteral("."),
                                QStringLiteral(" "),
                                QStringLiteral("\u00e9"),
                                QStringLiteral("\u0663"),
                                QStringLiteral("\u00b2"),
                                QStringLiteral("\u2164"),
                                QString::fromUcs4(U"\U0001D400"),
                                QString::fromUcs4(U"\U0001D7CE")};
    // Joined pieces spell keywords such as if, for, range and go, and numbers. Neighbouring pieces
    // test where word boundaries fall.
    QTest::newRow("go") << "go" << QStringList{"i", "f", "go", "1", "9", "for", "range", "type"} + others;
    QTest::newRow("python") << "python" << QStringList{"i", "n", "s", "or", "not", "True", "7"} + others;
    QTest::newRow("json, numbers only") << "json" << QStringList{"1", "2", "0", "x", "e"} + others;
    // The two halves of a surrogate pair as separate pieces. A text may join them into one
    // character or leave either half alone.
    QTest::newRow("a lone half") << "go"
                                 << QStringList{
                                        "if", "1", " ", ".", QString(QChar(0xD835)), QString(QChar(0xDC00))};
}

// The hand-written number and keyword scans colour exactly what their Unicode patterns match, in the
// editor's highlighter and in reply code blocks, on many random texts.
void TestCodeHighlighter::numbersAndKeywords_matchTheirPatterns()
{
    QFETCH(QString, language);
    QFETCH(QStringList, pieces);
    const auto compile = [](const QString& pattern) {
        return QRegularExpression(QStringLiteral("(*ANY)") + pattern,
                                  QRegularExpression::UseUnicodePropertiesOption);
    };
    // The possessive \d++ cannot backtrack. With Unicode properties, letters and digits outside
    // ASCII count as word characters for \b.
    const QRegularExpression numbers = compile(QStringLiteral(R"(\b\d++(?:\.\d++)?\b)"));
    // The words are sorted so the alternation is the same on every run, whatever order the table
    // yields.
    QStringList words(highlightKeywords(language).cbegin(), highlightKeywords(language).cend());
    std::sort(words.begin(), words.end());
    const QRegularExpression keywords =
        compile(QStringLiteral("\\b(?:") + words.join(QLatin1Char('|')) + QStringLiteral(")\\b"));
    QVERIFY(numbers.isValid() && keywords.isValid());
    quint32 seed = 2024;
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(seed, pieces, 9);
        std::vector<Role> expected(size_t(text.size()), Role::plain);
        for (const auto& [re, role] :
             {std::pair{&numbers, Role::number}, std::pair{&keywords, Role::keyword}}) {
            // JSON has no editor keywords, and an empty alternation would match nothing useful, so
            // that pass is skipped.
            if (re == &keywords && words.isEmpty())
                continue;
            auto it = re->globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                std::fill(expected.begin() + m.capturedStart(), expected.begin() + m.capturedEnd(), role);
            }
        }
        const auto editor = rolesOf(highlightCode(text, language), int(text.size()));
        const auto chat = rolesOf(chatCodeSpans(text, language), int(text.size()));
        // Both the editor and the chat highlighter must match the same expectation.
        if (editor != expected || chat != expected)
            QFAIL(qPrintable(
                QStringLiteral("differs on %1").arg(QString::fromLatin1(text.toUtf8().toPercentEncoding()))));
    }
}

void TestCodeHighlighter::longSingleLine_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    // One megabyte of UTF-16 units: 1,048,576.
    const int mb = 1 << 20;
    QTest::newRow("letters, css") << "css" << QString(mb, QLatin1Char('a'));
    QTest::newRow("unterminated quote") << "swift" << QLatin1Char('"') + QString(mb, QLatin1Char('x'));
    QTest::newRow("spaces, yaml") << "yaml" << QString(mb, QLatin1Char(' '));
    QTest::newRow("backslashes in a string") << "js" << QLatin1Char('\'') + QString(mb, QLatin1Char('\\'));
    // " a" repeated half a megabyte times gives a line one megabyte long, as do the other repeated
    // pairs.
    QTest::newRow("attribute-like, html") << "html" << QStringLiteral(" a").repeated(mb / 2);
    QTest::newRow("digits and dots") << "config" << QStringLiteral("1.").repeated(mb / 2);
    QTest::newRow("quotes after escapes") << "config" << QStringLiteral("\\\"").repeated(mb / 2);
    QTest::newRow("blank lines, yaml") << "yaml" << QString(mb, QLatin1Char('\n'));
}

// Each line must finish (a backtracking pattern would take hours here); the ctest time-out guards it.
void TestCodeHighlighter::longSingleLine()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    const auto chat = chatCodeSpans(line, language);
    const auto editor = highlightCode(line, language);
    // Only checks that spans stay in bounds. The test mainly passes by finishing.
    for (const auto* spans : {&chat, &editor}) {
        for (const Span& s : *spans)
            QVERIFY(s.start >= 0 && s.start + s.length <= line.size());
    }
}

// No application object is created, so both highlighters must work without one.
QTEST_APPLESS_MAIN(TestCodeHighlighter)
#include "tst_codehighlighter.moc"
