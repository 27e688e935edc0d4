// The text of a tool call: the summary line of a group row and the "Parameters" text of a card.
#include "engine/LosslessJson.h"
#include "transcript/tools/ToolCallSummary.h"
#include "transcript/tools/ToolParametersText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a tool call with a fixed id, so each data row varies only the tool name and its raw input
// text; none of the checks read the id.
ToolInvocation call(const QString& name, const QString& input)
{
    ToolInvocation inv;
    inv.id = QStringLiteral("call-1");
    inv.name = name;
    inv.input = input;
    return inv;
}

// Produces compact JSON with one string member and lets QJsonDocument do the quoting and escaping,
// so rows with long runs of one character or an emoji need no hand-written escapes.
QString jsonWith(const QString& key, const QString& value)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact));
}

} // namespace

class TestToolSummary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows pin the summary form for each tool name: bash shows its command, read, write, edit
    // and preview show a verb and the file's last path part, glob shows "search" and its pattern,
    // and any other name shows key: value pairs. Each form is capped, with the "..." counted
    // inside the cap.
    void summary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // 96 characters is the longest command kept whole. At 97 the cut keeps 93 characters and
        // adds "...", giving 96 again.
        const QString cmd96(96, u'a');
        const QString cmd97 = QString(96, u'a') + u'b';
        QTest::newRow("bash 96 whole") << "bash" << jsonWith("command", cmd96) << cmd96;
        QTest::newRow("bash 97 capped") << "bash" << jsonWith("command", cmd97) << QString(93, u'a') + "...";
        // Line feeds, spaces and tabs are trimmed from both ends of the command, but not from
        // inside it.
        QTest::newRow("bash trimmed") << "bash" << jsonWith("command", "\n\n  ls -la  \t ") << "ls -la";
        // Input that is not JSON is summarised as if it were the command itself, and it is trimmed
        // the same way.
        QTest::newRow("bash not json") << "bash"
                                       << "  echo hi \n"
                                       << "echo hi";
        QTest::newRow("bash empty command") << "bash"
                                            << "{\"command\":\"\"}"
                                            << "";
        // A command member that is not a string does not count as a command, so the whole raw
        // input is shown.
        QTest::newRow("bash non-string command") << "bash"
                                                 << "{\"command\":5}"
                                                 << "{\"command\":5}";
        // Empty input gives an empty summary, with no verb in front.
        QTest::newRow("bash empty input") << "bash"
                                          << ""
                                          << "";
        // Only the last path part is shown, after the verb "read".
        QTest::newRow("read file name") << "read_file"
                                        << "{\"path\":\"/home/u/src/main.cpp\"}"
                                        << "read main.cpp";
        QTest::newRow("read short name") << "read"
                                         << "{\"path\":\"notes.md\"}"
                                         << "read notes.md";
        // The cap applies to the path after the "read " prefix: 73 characters become 69 plus
        // "...", which is 72.
        QTest::newRow("read 73 chars capped")
            << "read_file" << jsonWith("path", QString(73, u'x')) << "read " + QString(69, u'x') + "...";
        // A trailing slash is dropped before the last part is taken, so "a/b/" reads as "b".
        QTest::newRow("read folder with trailing slash") << "read"
                                                         << "{\"path\":\"a/b/\"}"
                                                         << "read b";
        // With no path member, or with no JSON at all, the verb is still shown, followed by the
        // literal word "path".
        QTest::newRow("read no path") << "read_file"
                                      << "{}"
                                      << "read path";
        QTest::newRow("read empty input") << "read_file"
                                          << ""
                                          << "read path";
        // write_file and edit_file both summarise with the verb "edit".
        QTest::newRow("write edit word") << "write_file"
                                         << "{\"path\":\"src/a.txt\"}"
                                         << "edit a.txt";
        QTest::newRow("second edit name") << "edit_file"
                                          << "{\"path\":\"src/b.txt\"}"
                                          << "edit b.txt";
        // Other members do not count as a path. Only "path" is read.
        QTest::newRow("open_preview no path") << "open_preview"
                                              << "{\"other\":1}"
                                              << "preview path";
        QTest::newRow("open_preview path") << "open_preview"
                                           << "{\"path\":\"docs/readme.md\"}"
                                           << "preview readme.md";
        // The glob cap is the same 72 as for read: 72 characters pass whole, and 73 become 69 plus
        // "...".
        QTest::newRow("glob 72 whole")
            << "glob" << jsonWith("pattern", QString(72, u'p')) << "search " + QString(72, u'p');
        QTest::newRow("glob 73 capped")
            << "glob" << jsonWith("pattern", QString(73, u'p')) << "search " + QString(69, u'p') + "...";
        // Unlike read, an empty glob input gives no fallback word, only "search " with its
        // trailing space.
        QTest::newRow("glob empty input") << "glob"
                                          << ""
                                          << "search ";
        // Tool names are matched by case, so Read_File falls through to the generic key: value
        // form.
        QTest::newRow("Read_File is generic") << "Read_File"
                                              << "{\"path\":\"a/b.txt\"}"
                                              << "path: a/b.txt";
        // An empty object has no pairs, so the trimmed input "{}" is shown.
        QTest::newRow("generic empty object") << "fetch"
                                              << " {} "
                                              << "{}";
        QTest::newRow("generic one parameter") << "fetch"
                                               << "{\"url\":\"https://x.test\"}"
                                               << "url: https://x.test";
        // The generic form shows at most two members, taken in key order: "mode" and "query" are
        // shown and "target" is dropped.
        QTest::newRow("generic three shows two sorted")
            << "search_web"
            << "{\"query\":\"q\",\"mode\":\"fast\",\"target\":\"t\"}"
            << "mode: fast, query: q";
        // Non-string values are written as compact JSON. The 20-digit integer keeps every digit,
        // which a double could not hold.
        QTest::newRow("generic non-string values") << "t"
                                                   << "{\"b\":[1, true],\"a\":12345678901234567890}"
                                                   << "a: 12345678901234567890, b: [1,true]";
        // The generic cap applies to the joined text: "k: " plus 94 characters is 97, cut to 93
        // characters plus "...", which is 96, the same cap as bash.
        QTest::newRow("generic cap on joined text")
            << "t" << jsonWith("k", QString(94, u'v')) << "k: " + QString(90, u'v') + "...";
        // A top-level array has no members to pair, so it is shown as written.
        QTest::newRow("generic array input") << "t"
                                             << "[1,2]"
                                             << "[1,2]";
        // Graphemes, not code units: an emoji with a skin tone counts once.
        QTest::newRow("graphemes counted") << "read" << jsonWith("path", QString(72, u'x') + "👍🏽")
                                           << "read " + QString(69, u'x') + "...";
    }

    // Each summary row is run through the same call() builder and compared whole, prefix included.
    void summary()
    {
        QFETCH(QString, name);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ToolCallSummary::toolCallSummary(call(name, input)), expected);
    }

    // The Parameters text shows a bash string command exactly as sent. Anything else that parses
    // as strict JSON is laid out with two-space indents and sorted keys. Input that does not parse
    // is returned unchanged.
    void parametersText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");

        // Unlike the summary, the command is not trimmed: its leading spaces and final line feed
        // stay.
        QTest::newRow("bash command verbatim") << "bash"
                                               << "{\"command\":\"  ls -la\\n\"}"
                                               << "  ls -la\n";
        // An empty, missing or non-string command is not shown as a command, so the whole input is
        // laid out as JSON instead.
        QTest::newRow("bash empty command is json") << "bash"
                                                    << "{\"command\":\"\"}"
                                                    << "{\n  \"command\": \"\"\n}";
        QTest::newRow("bash missing command is json") << "bash"
                                                      << "{\"cwd\":\"/\"}"
                                                      << "{\n  \"cwd\": \"/\"\n}";
        QTest::newRow("bash number command is json") << "bash"
                                                     << "{\"command\":1}"
                                                     << "{\n  \"command\": 1\n}";
        QTest::newRow("keys sorted at every level")
            << "t"
            << "{\"b\":1,\"a\":{\"d\":2,\"c\":3}}"
            << "{\n  \"a\": {\n    \"c\": 3,\n    \"d\": 2\n  },\n  \"b\": 1\n}";
        QTest::newRow("array") << "t"
                               << "[1,{\"z\":null,\"y\":false}]"
                               << "[\n  1,\n  {\n    \"y\": false,\n    \"z\": null\n  }\n]";
        // A bare number or a bare string is valid JSON but gains no layout, so it is returned as
        // given, quotes included.
        QTest::newRow("plain words unchanged") << "t"
                                               << "just words"
                                               << "just words";
        QTest::newRow("bare number unchanged") << "t"
                                               << "42"
                                               << "42";
        QTest::newRow("bare string unchanged") << "t"
                                               << "\"x\""
                                               << "\"x\"";
        // 9007199254740993 is 2^53 + 1, which a double rounds away. This row passes only if the
        // number's text is carried through unchanged.
        QTest::newRow("big integer kept") << "t"
                                          << "{\"id\":9007199254740993}"
                                          << "{\n  \"id\": 9007199254740993\n}";
        // Numbers keep their spelling: 1.0 does not become 1, -0 keeps its sign, and 1E+400,
        // beyond double range, stays as written.
        QTest::newRow("number text kept") << "t"
                                          << "{\"a\":1.0,\"b\":-0,\"c\":1E+400}"
                                          << "{\n  \"a\": 1.0,\n  \"b\": -0,\n  \"c\": 1E+400\n}";
        // Quote, backslash, line feed and control-character escapes are written back escaped. The
        // é is kept as a character, and the escaped slash "\/" comes back as a plain "/".
        QTest::newRow("escapes written back") << "t"
                                              << "{\"s\":\"a\\\"b\\\\c\\n\\u0001é\\/\"}"
                                              << "{\n  \"s\": \"a\\\"b\\\\c\\n\\u0001é/\"\n}";
        // When a key repeats, the later value wins and only one member is printed.
        QTest::newRow("repeated key keeps last") << "t"
                                                 << "{\"a\":1,\"a\":2}"
                                                 << "{\n  \"a\": 2\n}";
        QTest::newRow("empty object") << "t"
                                      << "{}"
                                      << "{}";
        // The parser is strict: a trailing comma, a leading zero, text after the value, or a raw
        // tab inside a string all make the input not JSON. Such input is returned unchanged, not
        // repaired.
        QTest::newRow("trailing comma is not json") << "t"
                                                    << "{\"a\":1,}"
                                                    << "{\"a\":1,}";
        QTest::newRow("leading zero is not json") << "t"
                                                  << "{\"a\":01}"
                                                  << "{\"a\":01}";
        QTest::newRow("trailing text is not json") << "t"
                                                   << "{\"a\":1} x"
                                                   << "{\"a\":1} x";
        QTest::newRow("raw control char is not json") << "t"
                                                      << "{\"a\":\"x\ty\"}"
                                                      << "{\"a\":\"x\ty\"}";
    }

    void parametersText()
    {
        QFETCH(QString, name);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ToolParametersText::parametersText(call(name, input)), expected);
    }

    // 100,000 nested arrays are refused by the parser instead of being recursed through, and the
    // Parameters text then falls back to the raw input.
    void deepNesting_isRefusedWithoutCrashing()
    {
        const QString deep = QString(100000, u'[') + QString(100000, u']');
        QVERIFY(!LosslessJson::parse(deep));
        QCOMPARE(ToolParametersText::parametersText(call("t", deep)), deep);
    }

    // Each copy is a 255-deep array placed inside "a"'s own array, so it reaches 256 levels. With
    // 128 copies the input is about 64 KiB: 128 × 510 characters plus 127 commas.
    void prettyJSONText_deepNestingStaysWithinFewTimesTheInput_data()
    {
        QTest::addColumn<int>("copies");
        // Laid out in full, one 256-deep value of 513 characters gave 132,097.
        QTest::newRow("one 256 deep") << 1;
        QTest::newRow("64 KiB of 256 deep") << 128;
    }

    // The layout must stay within 3 × input + 64 KiB characters, and within input / 16 + 4096 line
    // feeds. For one copy the input is 524 characters, so the size limit is 67,108, well under the
    // 132,097 that a full layout would give.
    void prettyJSONText_deepNestingStaysWithinFewTimesTheInput()
    {
        QFETCH(int, copies);
        const QString deep = QString(255, u'[') + QString(255, u']');
        // The copies are joined with commas into "a"'s array. The "b" key is placed first so that
        // key sorting is visible in the output.
        const QString input = QStringLiteral(R"({"b":1,"a":[%1]})").arg(QStringList(copies, deep).join(u','));
        const std::optional<QString> pretty = ToolParametersText::prettyJSONText(input);
        QVERIFY(pretty);
        // If the check fails, the actual size is printed so the growth can be seen.
        QVERIFY2(pretty->size() <= 3 * input.size() + 64 * 1024, qPrintable(QString::number(pretty->size())));
        QVERIFY(pretty->count(u'\n') <= input.size() / 16 + 4096);
        // Deep levels kept on one line are said so on the first line; the shallow ones stay laid out,
        // keys sorted, and nothing of the value is lost.
        QString json = *pretty;
        // The note about deep levels is optional. If it is there, its first line is cut off before
        // the layout is checked.
        if (json.startsWith(QLatin1String("Levels deeper than ")))
            json = json.mid(json.indexOf(u'\n') + 1);
        // "a" must come before "b", and the two outer levels must still be laid out over several
        // lines.
        QVERIFY2(json.startsWith(QStringLiteral("{\n  \"a\": [\n    [")), qPrintable(json.left(30)));
        QVERIFY(json.endsWith(QStringLiteral("\n  ],\n  \"b\": 1\n}")));
        // Parsing both texts and comparing their compact forms shows that the layout lost or
        // changed no value.
        QCOMPARE(LosslessJson::parse(json)->compact(), LosslessJson::parse(input)->compact());
    }

    // A value comes back only when the input is a top-level JSON object whose named member is a
    // string. An array member, a top-level array, or text that is not JSON all give no value.
    void toolInputString_onlyForStringMembers()
    {
        QCOMPARE(ToolParametersText::toolInputString("command", "{\"command\":\"ls\"}"), QString("ls"));
        QVERIFY(!ToolParametersText::toolInputString("command", "{\"command\":[\"ls\"]}"));
        QVERIFY(!ToolParametersText::toolInputString("command", "[\"command\"]"));
        QVERIFY(!ToolParametersText::toolInputString("command", "not json"));
    }
};

// No widget is created here, so a core application is enough to run the tests.
QTEST_GUILESS_MAIN(TestToolSummary)
#include "tst_toolsummary.moc"
