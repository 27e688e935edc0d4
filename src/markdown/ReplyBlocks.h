#pragma once

#include "markdown/MarkdownFence.h"

#include <QString>

#include <optional>
#include <vector>

// Splits an assistant reply (already repaired for display) into prose and fenced code blocks at line
// feeds; prose goes through the Markdown renderer, code through the reply's code block widget. A block is
// identified by its index, so a streamed reply's earlier blocks keep their widgets and copy state.
namespace ReplyBlocks {

struct Block
{
    enum class Kind
    {
        markdown,
        code
    };
    Kind kind = Kind::markdown;
    QString text;                    // the prose text, or the code without its fence lines
    std::optional<QString> language; // code only: the fence's first info word, case kept

    bool operator==(const Block&) const = default;
};

using FenceLine = MarkdownFence;

// The fence a line opens or closes (MarkdownFence::scan).
inline std::optional<FenceLine> fenceLine(QStringView line)
{
    return MarkdownFence::scan(line);
}

std::vector<Block> split(const QString& text);

// True when the prose text is nothing but white space and line breaks: such a block shows nothing.
bool isBlank(const QString& prose);

} // namespace ReplyBlocks
