/*
 * Builds the files of the preview's matrix probe as byte arrays. Each text generator appends one
 * chunk per counter value i, with its numbers derived from i, until the buffer reaches the size
 * asked for, so the result overshoots by up to one chunk plus any closing text. The binary
 * generator fills exactly the size asked for. kinds() ties each generator to a kind name, a file
 * name and a tail to append. rewritten() changes one letter of any generated file and keeps its
 * length. Nothing reads a clock or outside state, so one size gives one output.
 */
#pragma once

// The files of the preview's matrix probe: one generator per kind of file a user opens, each filling
// about the size asked for with content shaped like the real thing, the same bytes on every run.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace MatrixFiles {

// One row of the matrix. The members are plain function pointers, so the capture-free lambdas in
// kinds() convert to them.
struct Kind
{
    // Matched against the entries of a --kinds= list in the editor race.
    const char* name;
    // The file's name in the workspace: its suffix picks the preview.
    const char* file;
    // Called with the target size in bytes, for example 15,000,000 in the editor race.
    QByteArray (*make)(qsizetype bytes);
    // What another program appends to it (about 64 KB of the same shape).
    QByteArray (*tail)();
};

inline QByteArray plainText(qsizetype bytes)
{
    QByteArray text;
    // The extra 256 bytes are room for the last chunk, which can pass the target by about 140
    // bytes here.
    text.reserve(bytes + 256);
    for (int i = 0; text.size() < bytes; ++i) {
        text += "Paragraph " + QByteArray::number(i) +
                " holds the ordinary prose of a long text file, some notes and a few numbers (" +
                QByteArray::number(i * 37 % 1000) + ") that wrap at no particular width.\n";
        // A blank line follows every seventh paragraph (i = 6, 13, 20 and so on), which splits the
        // text into blocks.
        if (i % 7 == 6)
            text += '\n';
    }
    return text;
}

inline QByteArray logLines(qsizetype bytes)
{
    static const char* levels[] = {"INFO", "DEBUG", "WARN", "INFO", "ERROR"};
    QByteArray text;
    text.reserve(bytes + 256);
    // Each time field starts at 10, so it always has two digits. For example, i = 6000 gives a
    // minute field of 10 + 1 = 11. Hours run from 10 to 23, and the fraction from 100 to 999.
    for (int i = 0; text.size() < bytes; ++i)
        text += "2026-12-16T" + QByteArray::number(10 + i / 360000 % 14) + ":" +
                QByteArray::number(10 + i / 6000 % 50) + ":" + QByteArray::number(10 + i / 100 % 50) + "." +
                QByteArray::number(100 + i % 900) + "Z " + levels[i % 5] + " [worker-" +
                QByteArray::number(i % 16) + "] request " + QByteArray::number(i) + " served in " +
                QByteArray::number(i * 13 % 900) + " ms path=/api/items/" + QByteArray::number(i % 5000) +
                "\n";
    return text;
}

inline QByteArray python(qsizetype bytes)
{
    QByteArray code = "import json\nimport os\n\n\n";
    code.reserve(bytes + 256);
    for (int i = 0; code.size() < bytes; ++i)
        code +=
            "def handler_" + QByteArray::number(i) + "(request, limit=" + QByteArray::number(i % 100) +
            "):\n    \"\"\"Serve one request.\"\"\"\n    items = [x * 2 for x in range(limit)]  # doubled\n"
            "    return {\"status\": \"ok\", \"count\": len(items), \"id\": " +
            QByteArray::number(i) + "}\n\n\n";
    return code;
}

inline QByteArray markdownSections(qsizetype bytes)
{
    QByteArray text = "# Handbook\n\n";
    text.reserve(bytes + 512);
    for (int i = 0; text.size() < bytes; ++i) {
        text += "## Section " + QByteArray::number(i) + "\n\nThis section explains **step " +
                QByteArray::number(i) +
                "** of the process, with `inline code`, a [link](https://example.com/" +
                QByteArray::number(i) + ") and some *emphasis* in a paragraph long enough to wrap.\n\n";
        // Lists follow sections 0, 3, 6 and so on, and code fences follow sections 0, 5, 10 and so
        // on, so sections 0, 15, 30 and so on get both.
        if (i % 3 == 0)
            text += "- first point\n- second point\n- third point\n\n";
        if (i % 5 == 0)
            text += "```python\nprint(\"section " + QByteArray::number(i) + "\")\n```\n\n";
    }
    return text;
}

inline QByteArray markdownList(qsizetype bytes)
{
    QByteArray text = "# Links\n\n";
    text.reserve(bytes + 256);
    // The dash is not ASCII, so every line has a multibyte character.
    for (int i = 0; text.size() < bytes; ++i)
        text += "- [Article number " + QByteArray::number(i) + "](https://example.com/articles/" +
                QByteArray::number(i) + ") — a short description of what it says\n";
    return text;
}

// One compact object per id. Owner fields repeat every 77 ids and prices every 1000.
inline QByteArray record(int i)
{
    return "{\"id\":" + QByteArray::number(i) + ",\"name\":\"item " + QByteArray::number(i) +
           "\",\"tags\":[\"alpha\",\"beta\"],\"price\":" + QByteArray::number(i % 1000) +
           ".5,\"active\":true,\"owner\":{\"id\":" + QByteArray::number(i % 77) + ",\"name\":\"user " +
           QByteArray::number(i % 77) + "\"}}";
}

inline QByteArray jsonPretty(qsizetype bytes)
{
    QByteArray json = "[\n";
    json.reserve(bytes + 512);
    for (int i = 0; json.size() < bytes; ++i) {
        // A comma goes before each record after the first, so the array never ends with a trailing
        // comma.
        if (i > 0)
            json += ",\n";
        json += "  {\n    \"id\": " + QByteArray::number(i) + ",\n    \"name\": \"item " +
                QByteArray::number(i) +
                "\",\n    \"tags\": [\n      \"alpha\",\n      \"beta\"\n    ],\n"
                "    \"price\": " +
                QByteArray::number(i % 1000) +
                ".5,\n    \"active\": true,\n"
                "    \"owner\": {\n      \"id\": " +
                QByteArray::number(i % 77) + ",\n      \"name\": \"user " + QByteArray::number(i % 77) +
                "\"\n    }\n  }";
    }
    // The closing bracket comes after the loop, so the file is a few bytes past the last chunk.
    return json + "\n]\n";
}

inline QByteArray jsonOneLine(qsizetype bytes)
{
    QByteArray json = "[";
    json.reserve(bytes + 256);
    for (int i = 0; json.size() < bytes; ++i)
        json += (i > 0 ? "," : "") + record(i);
    return json + "]";
}

// A bundle as a minifier writes it: statements run together on lines of about 8,000 characters.
inline QByteArray minifiedScript(qsizetype bytes)
{
    QByteArray code;
    code.reserve(bytes + 9000);
    qsizetype lineStart = 0;
    for (int i = 0; code.size() < bytes; ++i) {
        code += "function f" + QByteArray::number(i) + "(a,b){var c=a+b*" + QByteArray::number(i % 97) +
                ";return c>" + QByteArray::number(i % 13) + "?\"x" + QByteArray::number(i) +
                "\":[c,a,b].join(\",\")}";
        // The newline comes only after a function pushes the line to 8000 characters, so each line
        // ends between 8000 and 8000 plus one function's length.
        if (code.size() - lineStart >= 8000) {
            code += '\n';
            lineStart = code.size();
        }
    }
    return code + "\n";
}

inline QByteArray binary(qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    // A fixed seed and the same shift-and-xor steps give the same pseudo-random bytes on every
    // run. Only the low byte of the state is stored.
    std::uint32_t state = 2463534242u;
    for (qsizetype i = 0; i < bytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data[i] = char(state & 0xff);
    }
    return data;
}

inline const QList<Kind>& kinds()
{
    // Built once on the first call and returned by reference, so pointers into it stay valid.
    static const QList<Kind> all{
        {"text", "notes.txt", plainText, [] { return plainText(64'000); }},
        {"log", "server.log", logLines, [] { return logLines(64'000); }},
        {"python", "handlers.py", python, [] { return python(64'000); }},
        {"md_sections", "handbook.md", markdownSections, [] { return markdownSections(64'000); }},
        {"md_list", "links.md", markdownList, [] { return markdownList(64'000); }},
        {"json_pretty", "records.json", jsonPretty, [] { return QByteArray("\n"); }},
        {"json_one_line", "export.json", jsonOneLine, [] { return QByteArray("\n"); }},
        {"minified_js", "bundle.min.js", minifiedScript, [] { return minifiedScript(64'000); }},
        {"binary", "blob.bin", binary, [] { return binary(64'000); }},
    };
    return all;
}

// The same file with one letter past its middle turned upper case: what another program's rewrite of
// the whole file leaves (JSON stays JSON, a script stays a script).
inline QByteArray rewritten(QByteArray bytes)
{
    // The search starts at the middle. If no byte from there to the end is an ASCII lower-case
    // letter, the bytes come back unchanged.
    for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i) {
        if (bytes.at(i) >= 'a' && bytes.at(i) <= 'z') {
            bytes[i] = char(bytes.at(i) - 'a' + 'A');
            break;
        }
    }
    return bytes;
}

} // namespace MatrixFiles
