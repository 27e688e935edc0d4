// Transcript lines for the reader's tests. Kept out of the test class's file: the meta-object compiler
// does not understand raw string literals.
#include "transcript_cases.h"

namespace {

// Adds a line feed after every record, including the last, so each case built here ends with a
// complete line; cases that need a cut or unterminated last line build their bytes directly.
QByteArray lines(std::initializer_list<const char*> records)
{
    QByteArray data;
    for (const char* record : records) {
        data += record;
        // The reader splits on this byte; the carriage-return case checks that "\r\n" also works.
        data += '\n';
    }
    return data;
}

} // namespace

// Outline of a message: "role:content"; tool messages as
// "tool[id|name|state|in=input|out=output|err=errorText]:content" ("-" for no error text).
QList<TranscriptCase> messageCases()
{
    // Rows hold a name, the bytes and the outlined messages. User text is trimmed and taken from
    // parts of any type, while assistant text keeps its whitespace and counts only parts of type
    // text; blank text adds no message. Each tool call splits the assistant text around it, takes
    // "input" as it stands in preference to "args", pretty-prints args in their own key order, and
    // shows "{}" when it has neither. A call stays running until a result with its id arrives. A
    // result seen before its call is dropped, and a later result replaces the output but keeps the
    // error text.
    return {
        {"user string is trimmed",
         lines({R"({"type":"user","message":{"content":"  hi there \n"}})"}),
         {"user:hi there"}},
        {"user parts of any type count",
         lines(
             {R"({"type":"user","message":{"content":[{"type":"image","text":"a"},{"type":"text","text":"b"}]}})"}),
         {"user:ab"}},
        {"blank user adds nothing", lines({R"({"type":"user","message":{"content":" \n "}})"}), {}},
        {"user parts with a non-object element",
         lines({R"({"type":"user","message":{"content":[{"type":"text","text":"a"},"b"]}})"}),
         {}},
        {"assistant keeps only text parts",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"image","text":"a"},{"type":"text","text":"b"}]}})"}),
         {"assistant:b"}},
        {"assistant string stays untrimmed",
         lines({R"({"type":"assistant","message":{"content":"  x \n"}})"}),
         {"assistant:  x \n"}},
        {"assistant blank string adds nothing",
         lines({R"({"type":"assistant","message":{"content":"   "}})"}),
         {}},
        {"text, tool, blank, tool, done",
         lines({R"({"type":"assistant","message":{"content":[)"
                R"({"type":"text","text":"Let me look. "},)"
                R"({"type":"tool-call","toolCallId":"c1","toolName":"ls","input":"."},)"
                R"({"type":"text","text":"  "},)"
                R"({"type":"tool-call","toolCallId":"c2","toolName":"cat","input":"a.txt"},)"
                R"({"type":"text","text":"Done"}]}})"}),
         {"assistant:Let me look. ", "tool[c1|ls|running|in=.|out=|err=-]:.",
          "tool[c2|cat|running|in=a.txt|out=|err=-]:a.txt", "assistant:Done"}},
        {"input string is taken as it stands",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"sh","input":"ls"}]}})"}),
         {"tool[c|sh|running|in=ls|out=|err=-]:ls"}},
        {"args object is pretty-printed in its own key order",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"read",)"
              R"("args":{"path":"/tmp","mode":{"z":1,"a":[true,null]}}}]}})"}),
         {"tool[c|read|running|in={\n    \"path\": \"/tmp\",\n    \"mode\": {\n        \"z\": 1,\n        "
          "\"a\": [\n"
          "            true,\n            null\n        ]\n    }\n}|out=|err=-]:{\n    \"path\": \"/tmp\",\n "
          "   \"mode\": "
          "{\n        \"z\": 1,\n        \"a\": [\n            true,\n            null\n        ]\n    "
          "}\n}"}},
        {"input wins over args",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":7,"args":{}}]}})"}),
         {"tool[c|t|running|in=7|out=|err=-]:7"}},
        {"neither input nor args",
         lines({R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolName":"t"}]}})"}),
         {"tool[|t|running|in={}|out=|err=-]:{}"}},
        {"error-text result",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":{"type":"error-text","value":"denied"}}]}})"}),
         {"tool[c|t|error|in=x|out=denied|err=denied]:denied"}},
        {"json result",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":{"type":"json","value":{"ok":true}}}]}})"}),
         {"tool[c|t|completed|in=x|out={\n    \"ok\": true\n}|err=-]:{\n    \"ok\": true\n}"}},
        {"content result joins texts",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":)"
              R"({"type":"content","value":[{"text":"a"},{"text":"b"},{"image":"i"}]}}]}})"}),
         {"tool[c|t|completed|in=x|out=a\nb|err=-]:a\nb"}},
        {"result for an unseen call and a call without result",
         lines(
             {R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":"early"}]}})",
              R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})"}),
         {"tool[c|t|running|in=x|out=|err=-]:x"}},
        {"second result overwrites, error text stays",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":{"type":"error-text","value":"e"}}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":{"type":"text","value":"ok"}}]}})"}),
         {"tool[c|t|completed|in=x|out=ok|err=e]:ok"}},
        {"later call with the same id takes the results",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"a","input":"1"},)"
              R"({"type":"tool-call","toolCallId":"c","toolName":"b","input":"2"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"tool-result","toolCallId":"c","output":"r"}]}})"}),
         {"tool[c|a|running|in=1|out=|err=-]:1", "tool[c|b|completed|in=2|out=r|err=-]:r"}},
        {"result parts of other types and non-string ids are skipped",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t","input":"x"}]}})",
              R"({"type":"tool-result","message":{"content":[{"type":"text","toolCallId":"c","output":"no"},)"
              R"({"type":"tool-result","toolCallId":1,"output":"no"}]}})"}),
         {"tool[c|t|running|in=x|out=|err=-]:x"}},
        {"error records",
         lines({R"({"type":"error","message":""})", R"({"type":"error","message":{"text":"x"}})",
                R"({"type":"error","message":"Rate limited"})"}),
         {"error:", "error:Rate limited"}},
        {"bad lines are skipped, good ones kept",
         lines({"not json", "[1,2]", R"({"message":{"content":"no type"}})", R"({"type":7})",
                R"({"type":"system","message":{"content":"other kind"}})",
                "{\"type\":\"user\",\"message\":{\"content\":\"caf\xc3\"}}",
                R"({"type":"user","message":"not an object"})",
                R"({"type":"assistant","message":{"content":5}})",
                R"({"type":"user","message":{"content":"kept"}})", "", "   "}),
         {"user:kept"}},
        {"carriage returns before line feeds",
         QByteArray("{\"type\":\"user\",\"message\":{\"content\":\"a\"}}\r\n{\"type\":\"error\",\"message\":"
                    "\"b\"}\r\n"),
         {"user:a", "error:b"}},
        {"truncated last line",
         QByteArray(R"({"type":"user","message":{"content":"first"}})") + "\n" +
             R"({"type":"assistant","message":{"content":"cut of)",
         {"user:first"}},
        {"last line without line feed",
         QByteArray(R"({"type":"user","message":{"content":"only"}})"),
         {"user:only"}},
        {"line cut inside a multi-byte character",
         QByteArray(R"({"type":"user","message":{"content":"ok"}})") +
             "\n{\"type\":\"user\",\"message\":{\"content\":\"\xe2\x82",
         {"user:ok"}},
        {"repeated keys: the last one counts",
         lines({R"({"type":"error","type":"user","message":{"content":"dup"}})"}),
         {"user:dup"}},
    };
}

// Summaries: {title, preview}, "-" for none.
QList<TranscriptCase> summaryCases()
{
    // The title is the first non-blank user text and the preview is the last non-blank assistant
    // text; assistant text parts are joined across tool calls and then trimmed, so " one " and
    // "two " give "one two". Text at the limit is kept whole. One grapheme over is cut to one
    // fewer than the limit, followed by an ellipsis: 49 letters become 47 plus the ellipsis, and
    // 91 digits become 89 plus the ellipsis. In the emoji row, each repeated eight-byte unit
    // counts as one character, so 49 of them also end as 47 plus the ellipsis.
    return {
        {"nothing", QByteArray(), {"-", "-"}},
        {"blank first user record",
         lines({R"({"type":"user","message":{"content":"  "}})",
                R"({"type":"user","message":{"content":"second"}})",
                R"({"type":"user","message":{"content":"third"}})"}),
         {"second", "-"}},
        {"48 characters",
         lines(
             {R"({"type":"user","message":{"content":"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv"}})"}),
         {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv", "-"}},
        {"49 characters",
         lines(
             {R"({"type":"user","message":{"content":"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw"}})"}),
         {"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu\u2026", "-"}},
        {"90 and 91 characters",
         lines(
             {R"({"type":"assistant","message":{"content":"123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"}})"}),
         {"-", "123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"}},
        {"91 characters",
         lines(
             {R"({"type":"assistant","message":{"content":"1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901"}})"}),
         {"-",
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890123456789\u2026"}},
        {"preview of the last assistant text",
         lines(
             {R"({"type":"assistant","message":{"content":"first"}})",
              R"({"type":"assistant","message":{"content":[{"type":"tool-call","toolCallId":"c","toolName":"t"}]}})",
              R"({"type":"assistant","message":{"content":"last"}})",
              R"({"type":"assistant","message":{"content":"  "}})"}),
         {"-", "last"}},
        {"parts: user takes every text, assistant only text parts",
         lines(
             {R"({"type":"user","message":{"content":[{"type":"image","text":"a"},{"type":"text","text":"b"}]}})",
              R"({"type":"assistant","message":{"content":[{"type":"image","text":"a"},{"type":"text","text":"b"}]}})"}),
         {"ab", "b"}},
        {"assistant text parts join across tool calls",
         lines(
             {R"({"type":"assistant","message":{"content":[{"type":"text","text":" one "},{"type":"tool-call"},{"type":"text","text":"two "}]}})"}),
         {"-", "one two"}},
        {"emoji count as one character",
         lines({"{\"type\":\"user\",\"message\":{\"content\":\"" +
                QByteArray("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd").repeated(49) + "\"}}"}),
         {QString::fromUtf8(QByteArray("\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd").repeated(47)) + QChar(0x2026),
          "-"}},
    };
}

// Rows map a tool result's output JSON (empty bytes for none) to the pair {shown text, resulting
// state}.
QList<TranscriptCase> outputTextCases()
{
    // Scalars print as their JSON text, but strings print unquoted. Arrays, and objects without a
    // string "type", are pretty-printed with four-space indents in their own key order. A "text"
    // result takes only a string value and otherwise gives "". Only error-text and error-json give
    // the state "error". A json result with no value shows "{}", and content with no value shows
    // "[]". Content joins the texts of its elements with line feeds and skips elements without
    // text, but if any element is not an object the whole array is pretty-printed. An unknown type
    // pretty-prints the whole object.
    return {
        {"absent", QByteArray(), {"", "ok"}},
        {"string", R"("plain")", {"plain", "ok"}},
        {"number", "42", {"42", "ok"}},
        {"boolean", "true", {"true", "ok"}},
        {"null", "null", {"null", "ok"}},
        {"array", R"([1,"a"])", {"[\n    1,\n    \"a\"\n]", "ok"}},
        {"object without type", R"({"b":1,"a":2})", {"{\n    \"b\": 1,\n    \"a\": 2\n}", "ok"}},
        {"type not a string", R"({"type":1})", {"{\n    \"type\": 1\n}", "ok"}},
        {"text", R"({"type":"text","value":"hello"})", {"hello", "ok"}},
        {"text without string value", R"({"type":"text","value":3})", {"", "ok"}},
        {"error-text", R"({"type":"error-text","value":"failed"})", {"failed", "error"}},
        {"json", R"({"type":"json","value":{"k":[1]}})", {"{\n    \"k\": [\n        1\n    ]\n}", "ok"}},
        {"json without value", R"({"type":"json"})", {"{}", "ok"}},
        {"json scalar", R"({"type":"json","value":"s"})", {"s", "ok"}},
        {"error-json", R"({"type":"error-json","value":{"code":2}})", {"{\n    \"code\": 2\n}", "error"}},
        {"content",
         R"({"type":"content","value":[{"text":"a"},{"type":"image"},{"text":"b"}]})",
         {"a\nb", "ok"}},
        {"content without value", R"({"type":"content"})", {"[]", "ok"}},
        {"content not all objects",
         R"({"type":"content","value":[{"text":"a"},"b"]})",
         {"[\n    {\n        \"text\": \"a\"\n    },\n    \"b\"\n]", "ok"}},
        {"other type",
         R"({"type":"media","data":"x"})",
         {"{\n    \"type\": \"media\",\n    \"data\": \"x\"\n}", "ok"}},
    };
}
