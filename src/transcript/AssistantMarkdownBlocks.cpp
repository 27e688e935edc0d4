/*
 * Cuts reply text into prose and fenced code blocks one line at a time: fenceLine() tells whether
 * a line opens or closes a fence, blocks() gathers prose until a fence opens and code until a
 * matching fence closes it, and normalizedLineEnds() turns carriage returns into line feeds.
 */
#include "transcript/AssistantMarkdownBlocks.h"

namespace AssistantMarkdownBlocks {

std::optional<Fence> fenceLine(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i >= line.size() || (line[i] != u'`' && line[i] != u'~'))
        return std::nullopt;
    const QChar marker = line[i];
    qsizetype run = 0;
    // A line "````py x" gives marker '`', run 4 and language "py".
    while (i + run < line.size() && line[i + run] == marker)
        ++run;
    if (run < 3)
        return std::nullopt;
    Fence fence;
    fence.marker = marker;
    fence.runLength = int(run);
    const QStringView info = line.mid(i + run).trimmed();
    if (!info.isEmpty()) {
        qsizetype end = 0;
        while (end < info.size() && !info[end].isSpace())
            ++end;
        fence.language = info.left(end).toString();
    }
    return fence;
}

QList<AssistantMarkdownBlock> blocks(QStringView text)
{
    QList<AssistantMarkdownBlock> result;
    QString prose;
    QString code;
    std::optional<Fence> open;

    auto flushProse = [&] {
        if (!prose.isEmpty())
            result.append({AssistantMarkdownBlock::Kind::markdown, prose, std::nullopt});
        prose.clear();
    };
    auto closeBlock = [&] {
        // Removes the line feed appended after the last code line, so code "a\nb\n" is stored as
        // "a\nb".
        if (code.endsWith(u'\n'))
            code.chop(1);
        result.append({AssistantMarkdownBlock::Kind::code, code, open->language});
        code.clear();
        open.reset();
    };

    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.mid(start, (end < 0 ? text.size() : end) - start);
        const auto fence = fenceLine(line);
        if (!open) {
            if (fence) {
                flushProse();
                open = fence;
            } else {
                prose.append(line);
                prose.append(u'\n');
            }
        } else if (fence && fence->marker == open->marker && fence->runLength >= open->runLength) {
            closeBlock();
        } else {
            code.append(line);
            code.append(u'\n');
        }
        // After a final line feed the loop still takes one empty last line, so "a\n" gives prose
        // "a\n\n" and empty text gives one markdown block holding "\n".
        if (end < 0)
            break;
        start = end + 1;
    }
    if (open)
        closeBlock();
    flushProse();
    return result;
}

QString normalizedLineEnds(const QString& content)
{
    if (!content.contains(u'\r'))
        return content;
    QString out = content;
    // "\r\n" is replaced first so it becomes one line feed rather than two.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

} // namespace AssistantMarkdownBlocks
