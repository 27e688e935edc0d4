#pragma once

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

struct FenceLine
{
    QChar marker;
    int length = 0;
    std::optional<QString> language;
    bool operator==(const FenceLine&) const = default;
};

// The fence a line opens or closes: any indentation of spaces and tabs, then at least three backticks or
// tildes; the language is the first white-space separated word of the rest.
std::optional<FenceLine> fenceLine(QStringView line);

std::vector<Block> split(const QString& text);

// True when the prose text is nothing but white space and line breaks: such a block shows nothing.
bool isBlank(const QString& prose);

} // namespace ReplyBlocks
