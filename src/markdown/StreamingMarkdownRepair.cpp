/*
 * Three passes, run in order by repairStreamingMarkdown, patch a partial reply so the renderer
 * sees closed constructs. The fence pass appends a closing fence of the open fence's marker and
 * length. The inline-code pass appends backticks for the last unclosed run outside fenced lines.
 * The bracket pass removes the last "[" when neither "]" nor a line end follows it. The fence and
 * inline passes follow fences through track, and the inline pass skips the ranges that
 * fencedCodeRanges reports.
 */
#include "markdown/StreamingMarkdownRepair.h"

namespace StreamingMarkdownRepair {

namespace {

// A line feed that is a character of its own: the line feed of a CR LF pair is part of that pair.
bool isBareLineFeed(const QString& text, qsizetype i)
{
    return text.at(i) == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r'));
}

bool endsWithLineFeed(const QString& text)
{
    return !text.isEmpty() && isBareLineFeed(text, text.size() - 1);
}

bool isAnyLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // Line feed, carriage return, U+0085, U+2028 and U+2029 all end a line for the fence walk.
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Open-fence tracking shared by the fence close and the fenced ranges.
void track(std::optional<Fence>& open, QStringView line)
{
    // The first fence opens; while one is open, only a fence that closes it counts, and other
    // fence lines inside code are ignored.
    const std::optional<Fence> fence = fenceMarker(line);
    if (!fence)
        return;
    if (!open)
        open = fence;
    else if (fence->closes(*open))
        open.reset();
}

} // namespace

QString closeOpenCodeFence(const QString& text)
{
    std::optional<Fence> open;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isAnyLineBreak(text.at(end)))
            ++end;
        track(open, QStringView(text).mid(start, end - start));
        // A CR LF pair is stepped over as one break so its LF does not start an empty line.
        if (end < n && text.at(end) == QLatin1Char('\r') && end + 1 < n &&
            text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    if (!open)
        return text;
    QString result = text;
    // The closing fence must start its own line: "```py\nx" becomes "```py\nx\n```".
    if (!endsWithLineFeed(text))
        result += QLatin1Char('\n');
    result += QString(open->length, open->marker);
    return result;
}

std::vector<std::pair<qsizetype, qsizetype>> fencedCodeRanges(const QString& text)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    std::optional<Fence> open;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isBareLineFeed(text, end))
            ++end;
        const qsizetype rangeEnd = end < n ? end + 1 : n;
        const bool wasOpen = open.has_value();
        track(open, QStringView(text).mid(start, end - start));
        // The opening line counts through open and the closing line through wasOpen, so both fence
        // lines fall inside the ranges.
        if (wasOpen || open)
            ranges.emplace_back(start, rangeEnd);
        start = rangeEnd;
    }
    return ranges;
}

QString closeUnbalancedInlineCode(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto ranges = fencedCodeRanges(text);
    std::vector<int> stack;
    size_t r = 0; // the first range that does not end at or before the scan position
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (r < ranges.size() && ranges[r].second <= i)
            ++r;
        if (r < ranges.size() && ranges[r].first <= i) {
            i = ranges[r].second; // same as stepping over it one character at a time
            continue;
        }
        if (text.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        qsizetype backslashes = 0;
        // An odd count of backslashes escapes the backtick: one or three escape it, two do not.
        while (i - backslashes - 1 >= 0 && text.at(i - backslashes - 1) == QLatin1Char('\\'))
            ++backslashes;
        if (backslashes % 2 == 1) {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < n && text.at(i + run) == QLatin1Char('`'))
            ++run;
        // Runs of three or more are not tracked. A run pops the top entry when its length matches,
        // else it pushes: for "a `b ``c" the stack ends as [1, 2] and two backticks are appended.
        if (run <= 2) {
            if (!stack.empty() && stack.back() == run)
                stack.pop_back();
            else
                stack.push_back(int(run));
        }
        i += run;
    }
    if (stack.empty())
        return text;
    return text + QString(stack.back(), QLatin1Char('`'));
}

QString dropDanglingLinkBracket(const QString& text)
{
    // Only the last opening bracket is checked: "see [lin" becomes "see lin", while a "]" or line
    // feed after it leaves the text as it is.
    const qsizetype last = text.lastIndexOf(QLatin1Char('['));
    if (last < 0)
        return text;
    for (qsizetype i = last + 1; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char(']') || isBareLineFeed(text, i))
            return text;
    }
    QString result = text;
    result.remove(last, 1);
    return result;
}

} // namespace StreamingMarkdownRepair

QString repairStreamingMarkdown(const QString& text)
{
    using namespace StreamingMarkdownRepair;
    // The fence is closed first, so the inline pass sees the whole fenced range and skips its
    // backticks.
    return dropDanglingLinkBracket(closeUnbalancedInlineCode(closeOpenCodeFence(text)));
}
