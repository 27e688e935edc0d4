#pragma once

#include "markdown/MarkdownBlock.h"

#include <QString>

#include <vector>

// The parse of a text that grows at its end (a streamed reply). Every top-level block but the last is
// closed for good once a later block has started, so an update parses again only from the block before
// the first line that differs from the previous text (the previous last line, which may have been cut,
// or an earlier line a display repair or a line end of a cut line had changed); the blocks before it are
// kept. The result always equals a parse of the whole text: one with link reference definitions (which
// reach back to earlier blocks) is parsed whole.
class IncrementalMarkdown
{
public:
    // Parses `text`. Returns the index of the first top-level block that may differ from the previous
    // result; blocks before it are unchanged (same source, same data).
    int update(const QString& text);

    const std::vector<MarkdownBlock>& blocks() const { return m_blocks; }
    const QString& text() const { return m_text; }
    // How many characters of the last update were parsed again (for tests and the bench).
    qsizetype lastParsedLength() const { return m_lastParsed; }

private:
    void parseWhole();
    int firstDifference(const std::vector<MarkdownBlock>& old, int from) const;

    QString m_text;
    std::vector<MarkdownBlock> m_blocks;
    std::vector<qsizetype> m_blockOffsets; // where the line of each top-level block starts in m_text
    qsizetype m_scannedForDefinitions = 0; // the kept prefix up to here was checked for link definitions
    bool m_definesLinks = false;           // ...and holds one
    qsizetype m_lastParsed = 0;
    qsizetype m_lastLineStart = 0; // where the last line of m_text starts
};
