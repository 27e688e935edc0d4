#include "markdown/IncrementalMarkdown.h"

#include "markdown/MarkdownParser.h"

#include <iterator>

namespace {

// Where each line of `text` starts, with lines ending as the parser ends them (LF, CR, CR LF).
std::vector<qsizetype> lineStarts(QStringView text)
{
    std::vector<qsizetype> starts{0};
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            starts.push_back(i + 1);
        } else if (c == QLatin1Char('\n')) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

void shiftLines(MarkdownBlock& block, int by)
{
    block.startLine += by;
    block.endLine += by;
    for (MarkdownBlock& child : block.children)
        shiftLines(child, by);
}

// A link reference definition anywhere changes links in blocks before it; such texts are parsed whole.
bool mayDefineLinks(QStringView text)
{
    return text.contains(QLatin1String("]:"));
}

// Where each block's first line starts. A table carved out of the end of a paragraph reports the
// paragraph's first line, and what is left of the paragraph reports line 0: the two then share an offset,
// so they are always parsed again together (the next line can merge them back into one paragraph).
std::vector<qsizetype> offsetsOf(const std::vector<MarkdownBlock>& blocks,
                                 const std::vector<qsizetype>& starts, qsizetype base)
{
    std::vector<qsizetype> offsets(blocks.size());
    for (size_t i = blocks.size(); i-- > 0;) {
        const int line = blocks[i].startLine;
        if (line <= 0 && i + 1 < blocks.size())
            offsets[i] = offsets[i + 1];
        else
            offsets[i] =
                base + starts[size_t(qBound(qsizetype(1), qsizetype(line), qsizetype(starts.size())) - 1)];
    }
    return offsets;
}

qsizetype lastLineStart(QStringView text)
{
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1) != QLatin1Char('\n') && text.at(i - 1) != QLatin1Char('\r'))
        --i;
    return i;
}

qsizetype commonPrefixLength(QStringView a, QStringView b)
{
    // Mostly the new text extends the old: one bulk comparison settles that.
    if (b.size() >= a.size() && b.first(a.size()) == a)
        return a.size();
    const qsizetype n = qMin(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return i;
}

} // namespace

void IncrementalMarkdown::parseWhole()
{
    m_lastLineStart = lastLineStart(m_text);
    m_blocks = MarkdownParser::parse(m_text);
    m_blockOffsets = offsetsOf(m_blocks, lineStarts(m_text), 0);
    m_lastParsed = m_text.size();
}

int IncrementalMarkdown::update(const QString& text)
{
    if (text.size() == m_text.size() && text == m_text) {
        m_lastParsed = 0;
        return int(m_blocks.size());
    }
    // Parse again from the last block that starts before the first line that may differ: the previous
    // text's last line (it may have been incomplete), or an earlier line the new text changes. How that
    // line ends can decide whether it continues the block before it (a table row) or starts one. Blocks
    // before it were closed by lines that stay as they were, so they stay as they are. A streamed reply
    // is not always an extension of the text before: a display repair comes and goes, and a cut line
    // arrives with a line end of its own that the next delta replaces with the rest of the line.
    const qsizetype common = commonPrefixLength(m_text, text);
    const qsizetype changedLine = qMin(m_lastLineStart, lastLineStart(QStringView(m_text).first(common)));
    // A link definition check of the changed part no longer holds.
    m_scannedForDefinitions = qMin(m_scannedForDefinitions, changedLine);
    int last = int(m_blocks.size()) - 1;
    while (last >= 0 && m_blockOffsets[size_t(last)] >= changedLine)
        --last;
    const qsizetype keep = last >= 0 ? m_blockOffsets[size_t(last)] : 0;
    // A block can share its first line with the one before (a paragraph split by a table): both go.
    while (last > 0 && m_blockOffsets[size_t(last - 1)] >= keep)
        --last;
    const bool extends =
        last >= 0 && text.size() >= keep && QStringView(text).first(keep) == QStringView(m_text).first(keep);
    if (extends && !m_definesLinks && m_scannedForDefinitions < keep) {
        // Only the newly kept part is scanned, so the check costs nothing per update.
        const qsizetype from = qMax<qsizetype>(0, m_scannedForDefinitions - 1);
        m_definesLinks = mayDefineLinks(QStringView(m_text).mid(from, keep - from));
        m_scannedForDefinitions = keep;
    }
    const QStringView tail = QStringView(text).mid(keep);
    if (!extends || m_definesLinks || mayDefineLinks(tail)) {
        std::vector<MarkdownBlock> old = std::move(m_blocks);
        m_text = text;
        m_definesLinks = false;
        m_scannedForDefinitions = 0;
        parseWhole();
        return firstDifference(old, 0);
    }

    const int lineBase = m_blocks[size_t(last)].startLine - 1;
    m_text = text;
    m_lastLineStart = lastLineStart(m_text);
    const QString tailText = tail.toString();
    std::vector<MarkdownBlock> tailBlocks = MarkdownParser::parse(tailText);
    const std::vector<qsizetype> offsets = offsetsOf(tailBlocks, lineStarts(tailText), keep);
    std::vector<MarkdownBlock> old(std::make_move_iterator(m_blocks.begin() + last),
                                   std::make_move_iterator(m_blocks.end()));
    m_blocks.resize(size_t(last));
    m_blockOffsets.resize(size_t(last));
    m_blockOffsets.insert(m_blockOffsets.end(), offsets.begin(), offsets.end());
    for (MarkdownBlock& block : tailBlocks) {
        shiftLines(block, lineBase);
        m_blocks.push_back(std::move(block));
    }
    m_lastParsed = tailText.size();
    return firstDifference(old, last);
}

int IncrementalMarkdown::firstDifference(const std::vector<MarkdownBlock>& old, int from) const
{
    // Blocks parsed again often come out as they were (the one before an incomplete last line): their
    // built documents and widgets stay.
    size_t i = 0;
    while (i < old.size() && size_t(from) + i < m_blocks.size() && old[i] == m_blocks[size_t(from) + i])
        ++i;
    return from + int(i);
}
