#pragma once

#include "markdown/MarkdownFence.h"
#include "markdown/ReplyBlocks.h"

#include <QString>

#include <optional>
#include <vector>

// The prose and code blocks of a reply that grows at its end (a streamed reply): what
// `ReplyBlocks::split(repairStreamingMarkdown(text))` gives, with line ends made "\n" first, but read
// once per character rather than once per delta. Every walk of the repair and of the split is a walk
// over lines from the top whose state at a line start depends only on the lines above it, so the
// complete lines are read once into that state; an update reads only the lines that arrived complete
// since and the last, still growing line, and repairs and splits only that line against the kept state.
//
// A text that is not the previous one with more at its end is read whole. While a reply streams the
// session only appends to it, so growth is taken at its word once the previous text's last characters
// are found where they were; clear() before the last update of a reply makes it read whole once more.
class IncrementalReplyBlocks
{
public:
    // Brings the blocks up to `text` (a reply as received, line ends as they came). Returns the index of
    // the first block that may differ from the previous result: the blocks before it are unchanged.
    int update(const QString& text);
    // Forgets what was read: the next update reads its text whole.
    void clear();

    const std::vector<ReplyBlocks::Block>& blocks() const { return m_blocks; }

private:
    // What the walks know at the start of a line.
    struct Walks
    {
        std::optional<MarkdownFence> fenceAtAnyBreak; // the fence close's walk: lines end at any break
        std::optional<MarkdownFence> fence;           // the fenced ranges' and the split's: at line feeds
        std::vector<int> backticks;                   // inline code runs still open, outside fences
        QString prose;                                // the split's block being gathered
        QString code;
    };

    void readWhole(const QString& text);
    void append(QStringView normalized);
    // One line, without its line feed, read into `walks`; a block it closes goes to `closed`.
    static void readLine(Walks& walks, QStringView line, std::vector<ReplyBlocks::Block>& closed);
    void rebuildTail();

    Walks m_walks;                            // at the start of the last line
    QString m_lastLine;                       // the last line so far (line ends made "\n"), not read yet
    std::vector<ReplyBlocks::Block> m_blocks; // the closed blocks, then those of the last line
    std::size_t m_closed = 0;                 // how many of m_blocks are closed for good
    qsizetype m_length = 0;                   // of the text as received
    QString m_end;                            // its last characters, as received
    bool m_any = false;                       // whether any text was read
};
