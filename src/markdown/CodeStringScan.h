#pragma once

#include <QtGlobal>

#include <array>
#include <limits>

namespace CodeHighlighter {

// The line breaks a regular expression's "." stops at: a backslash before one of them escapes nothing.
inline bool isRegexLineBreak(char16_t u)
{
    return u == u'\n' || u == u'\r' || u == 0x0b || u == 0x0c || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// Failure marks of the string scan, one per quote kind: a quote of that kind before its mark opens no
// string. A scan position past every mark (or -1) is a clean place to start again.
using StringFailureMarks = std::array<qsizetype, 3>;
// The mark of a quote that found neither its partner nor a stop before the end of the text: every later
// quote of its kind fails too, however far the text goes.
constexpr qsizetype failsAtEnd = std::numeric_limits<qsizetype>::max();

// The string pass: the same matches as searching left to right for
// "([^"\\]|\\.)*"|'([^'\\]|\\.)*'|`([^`\\]|\\.)*` (a backslash escapes any character but a line break), in
// one pass. A quote with no partner fails at the same place for every later quote of its kind up to there:
// such a quote can only sit in an escape, so the scan from it continues exactly as the failed one did.
// Remembering that place per quote keeps a line full of escaped quotes linear, where a regular expression
// search would scan it once per quote.
//
// `text` answers has(i) (it may fetch more text to do so) and at(i). The scan starts at `i`, outside any
// string; `onString(start, end)` gets each string, end exclusive; `advance(from, to)` sees every step
// of the scan position (a step over a whole string included) and returns false to stop there. Returns the
// position the scan stopped at.
template <typename Text, typename OnString, typename Advance>
qsizetype scanStrings(Text& text, qsizetype i, StringFailureMarks& failedUpTo, OnString&& onString,
                      Advance&& advance)
{
    while (text.has(i)) {
        const char16_t c = text.at(i);
        const int kind = c == u'"' ? 0 : c == u'\'' ? 1 : c == u'`' ? 2 : -1;
        qsizetype next = i + 1;
        if (kind >= 0 && i >= failedUpTo[size_t(kind)]) {
            qsizetype j = i + 1;
            bool closed = false;
            while (text.has(j)) {
                const char16_t d = text.at(j);
                if (d == c) {
                    closed = true;
                    break;
                }
                if (d == u'\\') {
                    if (!text.has(j + 1) || isRegexLineBreak(text.at(j + 1)))
                        break;
                    j += 2;
                } else {
                    ++j;
                }
            }
            if (closed) {
                onString(i, j + 1);
                next = j + 1;
            } else {
                failedUpTo[size_t(kind)] = text.has(j) ? j : failsAtEnd;
            }
        }
        if (!advance(i, next))
            return next;
        i = next;
    }
    return i;
}

} // namespace CodeHighlighter
