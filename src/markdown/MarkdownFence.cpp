/*
 * Reads one line as a possible code fence: spaces and tabs first, then a run of three or more
 * backticks or tildes, then an optional first word taken as the language.
 */
#include "markdown/MarkdownFence.h"

std::optional<MarkdownFence> MarkdownFence::scan(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
        ++i;
    if (i == line.size())
        return std::nullopt;
    const QChar marker = line.at(i);
    if (marker != QLatin1Char('`') && marker != QLatin1Char('~'))
        return std::nullopt;
    qsizetype run = 0;
    while (i + run < line.size() && line.at(i + run) == marker)
        ++run;
    if (run < 3)
        return std::nullopt;
    // The run is capped at 2^30 so it fits the int field; "````py x" gives marker `, length 4,
    // language py.
    MarkdownFence fence{marker, int(qMin<qsizetype>(run, 1 << 30)), std::nullopt};
    const QStringView info = line.mid(i + run).trimmed();
    if (!info.isEmpty()) {
        qsizetype end = 0;
        while (end < info.size() && !info.at(end).isSpace())
            ++end;
        fence.language = info.first(end).toString();
    }
    return fence;
}
