#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The parsed form of a Markdown text: plain data, no Qt widgets or documents, so tests and the fuzzer
// reach it without a window. Inline content is a flat list of runs carrying their styles, never a tree,
// so no walk over it recurses; block nesting is capped by the parser (deeper content is kept, flattened
// into the deepest container).

// One piece of inline content with the styles in effect over it.
struct MarkdownInline
{
    enum class Kind : std::uint8_t
    {
        text,      // `text`, styled by `styles`
        code,      // inline code span; `text` is its content
        image,     // an image: `text` is its alt text (nothing is ever loaded), `url` its address
        softBreak, // a line end inside a paragraph (shown as a space)
        hardBreak, // a forced line break
        rawHtml,   // inline HTML as written; shown as literal text or left out by the theme
    };
    enum Style : std::uint8_t
    {
        emphasis = 1 << 0,
        strong = 1 << 1,
        strikethrough = 1 << 2,
    };

    Kind kind = Kind::text;
    std::uint8_t styles = 0; // Style flags
    QString text;
    QString url; // the link target (any run inside a link) or the image address; empty when none

    bool operator==(const MarkdownInline&) const = default;
};

enum class MarkdownAlignment : std::uint8_t
{
    none,
    left,
    center,
    right
};

struct MarkdownBlock
{
    enum class Kind : std::uint8_t
    {
        paragraph,
        heading, // `level` 1-6, `inlines`
        quote,   // `children`
        list,    // `children` are `item`s; `ordered`, `start`, `tight`
        item,    // `children`; `task` for task-list items
        code,    // `code`, `info`, `language`, `fenced`
        table,   // `alignments`, `rows` (row 0 is the header)
        thematicBreak,
        html, // a raw HTML block as written in `code`; never interpreted
    };
    enum class Task : std::uint8_t
    {
        none,
        unchecked,
        checked
    };
    using Cell = std::vector<MarkdownInline>;
    using Row = std::vector<Cell>;

    Kind kind = Kind::paragraph;
    int level = 0;
    std::vector<MarkdownInline> inlines;
    std::vector<MarkdownBlock> children;

    bool ordered = false;
    int start = 1;
    bool tight = true;
    Task task = Task::none;

    bool fenced = false;
    QString info;     // the whole info string of a fence
    QString language; // its first word, case kept; empty when none
    QString code;     // code text without the fence lines, ending with a line feed as written

    std::vector<MarkdownAlignment> alignments;
    std::vector<Row> rows;

    // A piece of a paragraph or heading too long to lay out whole (see LongTextCut): it goes on from
    // the piece above or into the one below, with no margin between them.
    bool continuesAbove = false;
    bool continuesBelow = false;

    // Where the block's source starts and ends (1-based lines of the parsed text). Bookkeeping for the
    // incremental parse, not content: the parser reports them loosely where a table splits a paragraph,
    // so equality leaves them out.
    int startLine = 0;
    int endLine = 0;

    bool operator==(const MarkdownBlock& other) const
    {
        return kind == other.kind && level == other.level && inlines == other.inlines &&
               children == other.children && ordered == other.ordered && start == other.start &&
               tight == other.tight && task == other.task && fenced == other.fenced && info == other.info &&
               language == other.language && code == other.code && alignments == other.alignments &&
               rows == other.rows && continuesAbove == other.continuesAbove &&
               continuesBelow == other.continuesBelow;
    }
};
