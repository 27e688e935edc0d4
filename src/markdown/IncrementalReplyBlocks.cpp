#include "markdown/IncrementalReplyBlocks.h"

namespace {

using Block = ReplyBlocks::Block;

// How much of the previous text's end must be found again for a longer text to count as grown.
constexpr qsizetype kEndSample = 32;

bool isAnyLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

void track(std::optional<MarkdownFence>& open, QStringView line)
{
    const std::optional<MarkdownFence> fence = MarkdownFence::scan(line);
    if (!fence)
        return;
    if (!open)
        open = fence;
    else if (fence->closes(*open))
        open.reset();
}

// The fence close's walk reads lines that end at any line break, not only at line feeds.
void trackAtAnyBreak(std::optional<MarkdownFence>& open, QStringView line)
{
    qsizetype start = 0;
    const qsizetype n = line.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isAnyLineBreak(line.at(end)))
            ++end;
        track(open, line.sliced(start, end - start));
        start = end + 1;
    }
}

// The inline code runs of a line outside fences, as the repair balances them.
void scanBackticks(std::vector<int>& stack, QStringView line)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (line.at(i) != QLatin1Char('`')) {
            ++i;
            continue;
        }
        qsizetype backslashes = 0;
        while (i - backslashes - 1 >= 0 && line.at(i - backslashes - 1) == QLatin1Char('\\'))
            ++backslashes;
        if (backslashes % 2 == 1) {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < n && line.at(i + run) == QLatin1Char('`'))
            ++run;
        if (run <= 2) {
            if (!stack.empty() && stack.back() == run)
                stack.pop_back();
            else
                stack.push_back(int(run));
        }
        i += run;
    }
}

// The split's step over one line: prose gathers lines, a fence opens or closes a code block.
void splitLine(std::optional<MarkdownFence>& open, QString& prose, QString& code, QStringView line,
               const std::optional<MarkdownFence>& fence, std::vector<Block>& out)
{
    if (!open) {
        if (fence) {
            if (!prose.isEmpty())
                out.push_back(Block{Block::Kind::markdown, prose, std::nullopt});
            prose.clear();
            open = fence;
        } else {
            prose += line;
            prose += QLatin1Char('\n');
        }
    } else if (fence && fence->closes(*open)) {
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        out.push_back(Block{Block::Kind::code, code, open->language});
        code.clear();
        open.reset();
    } else {
        code += line;
        code += QLatin1Char('\n');
    }
}

// "\r\n" and a lone "\r" made "\n".
QString normalizedLineEnds(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r')) {
            out += c;
            continue;
        }
        out += QLatin1Char('\n');
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
    }
    return out;
}

} // namespace

void IncrementalReplyBlocks::clear()
{
    m_walks = Walks();
    m_lastLine.clear();
    m_blocks.clear();
    m_closed = 0;
    m_length = 0;
    m_end.clear();
    m_any = false;
}

int IncrementalReplyBlocks::update(const QString& text)
{
    const std::size_t closedBefore = m_closed;
    const bool grows = m_any && text.size() >= m_length &&
                       QStringView(text).sliced(m_length - m_end.size(), m_end.size()) == m_end;
    if (!grows) {
        readWhole(text);
        return 0;
    }
    if (text.size() == m_length)
        return int(m_blocks.size());
    QStringView added = QStringView(text).sliced(m_length);
    // A line end cut between its "\r" and its "\n": the "\r" already ended the line.
    if (m_end.endsWith(QLatin1Char('\r')) && added.startsWith(QLatin1Char('\n')))
        added = added.sliced(1);
    m_length = text.size();
    m_end = text.right(kEndSample);
    append(added.contains(QLatin1Char('\r')) ? QStringView(normalizedLineEnds(added)) : added);
    return int(closedBefore);
}

void IncrementalReplyBlocks::readWhole(const QString& text)
{
    clear();
    if (text.isEmpty())
        return;
    m_any = true;
    m_length = text.size();
    m_end = text.right(kEndSample);
    append(text.contains(QLatin1Char('\r')) ? QStringView(normalizedLineEnds(text)) : QStringView(text));
}

void IncrementalReplyBlocks::append(QStringView normalized)
{
    m_blocks.resize(m_closed);
    qsizetype start = 0;
    for (qsizetype end = normalized.indexOf(QLatin1Char('\n')); end >= 0;
         end = normalized.indexOf(QLatin1Char('\n'), start)) {
        const QStringView rest = normalized.sliced(start, end - start);
        if (m_lastLine.isEmpty()) {
            readLine(m_walks, rest, m_blocks);
        } else {
            m_lastLine += rest;
            readLine(m_walks, m_lastLine, m_blocks);
            m_lastLine.resize(0);
        }
        start = end + 1;
    }
    m_lastLine += normalized.sliced(start);
    m_closed = m_blocks.size();
    rebuildTail();
}

void IncrementalReplyBlocks::readLine(Walks& walks, QStringView line, std::vector<Block>& closed)
{
    trackAtAnyBreak(walks.fenceAtAnyBreak, line);
    const std::optional<MarkdownFence> fence = MarkdownFence::scan(line);
    // A line outside fenced code, before and after it (the fenced ranges' rule).
    if (!walks.fence && !fence)
        scanBackticks(walks.backticks, line);
    splitLine(walks.fence, walks.prose, walks.code, line, fence, closed);
}

void IncrementalReplyBlocks::rebuildTail()
{
    // The last line repaired as the whole text would be: the fence left open closed after it, the
    // innermost open inline code run closed, a link bracket left open on it dropped (a bracket on an
    // earlier line has a line feed after it, so only this line's can dangle).
    QString tail = m_lastLine;
    std::optional<MarkdownFence> openAtAnyBreak = m_walks.fenceAtAnyBreak;
    trackAtAnyBreak(openAtAnyBreak, m_lastLine);
    if (openAtAnyBreak) {
        if (!m_lastLine.isEmpty())
            tail += QLatin1Char('\n');
        tail += QString(openAtAnyBreak->length, openAtAnyBreak->marker);
    }
    std::optional<MarkdownFence> fence = m_walks.fence;
    std::vector<int> backticks = m_walks.backticks;
    for (qsizetype start = 0; start < tail.size();) {
        qsizetype end = tail.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = tail.size();
        const QStringView line = QStringView(tail).sliced(start, end - start);
        const bool wasOpen = fence.has_value();
        track(fence, line);
        if (!wasOpen && !fence)
            scanBackticks(backticks, line);
        start = end + 1;
    }
    if (!backticks.empty())
        tail += QString(backticks.back(), QLatin1Char('`'));
    const qsizetype bracket = tail.lastIndexOf(QLatin1Char('['));
    if (bracket >= 0) {
        qsizetype i = bracket + 1;
        while (i < tail.size() && tail.at(i) != QLatin1Char(']') && tail.at(i) != QLatin1Char('\n'))
            ++i;
        if (i == tail.size())
            tail.remove(bracket, 1);
    }

    // The split goes on from the kept state over the repaired last line, to the end.
    std::optional<MarkdownFence> open = m_walks.fence;
    QString prose = m_walks.prose;
    QString code = m_walks.code;
    qsizetype start = 0;
    while (true) {
        qsizetype end = tail.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = tail.size();
        const QStringView line = QStringView(tail).sliced(start, end - start);
        splitLine(open, prose, code, line, MarkdownFence::scan(line), m_blocks);
        if (end >= tail.size())
            break;
        start = end + 1;
    }
    if (open) {
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        m_blocks.push_back(Block{Block::Kind::code, code, open->language});
    }
    if (!prose.isEmpty())
        m_blocks.push_back(Block{Block::Kind::markdown, prose, std::nullopt});
}
