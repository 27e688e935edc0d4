/*
 * Cuts overlong Markdown text into pieces a text layout can handle: at a line-break opportunity
 * near the limit, else between graphemes, else inside one grapheme. Every cutter asks cutPoint
 * where to end, then falls back to taking `limit` characters, stepping back off a high surrogate.
 * cut splits runs of inlines; codeCuts, lineCuts and headLength return positions in plain strings;
 * cutTopLevel uses cut and the list size rule to rewrite a document's top-level blocks in place.
 */
#include "markdown/LongTextCut.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace {

// How far before the limit a line-break opportunity is still taken over a cut between graphemes.
constexpr qsizetype kLineSlack = 512;
// What the boundary finders see past the limit, so the boundary at the limit is judged with what
// follows it (a combining mark, the second half of a pair).
constexpr qsizetype kLookahead = 64;

bool isBreak(const MarkdownInline& run)
{
    return run.kind == MarkdownInline::Kind::softBreak || run.kind == MarkdownInline::Kind::hardBreak;
}

// A break counts as one character, the one character it shows as; other runs count their text.
qsizetype runLength(const MarkdownInline& run)
{
    return isBreak(run) ? 1 : run.text.size();
}

// Where to end a piece taken from the start of `text` (longer than `room`): 0 when no boundary lies
// within the room.
qsizetype cutPoint(QStringView text, qsizetype room)
{
    const QStringView window = text.first(std::min(text.size(), room + kLookahead));
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, window.data(), window.size());
    lines.setPosition(room);
    // A boundary exactly at room is kept, else the last one before it. Example, room 2048: line
    // opportunities at 1500 and 2100 give 1500, below room − kLineSlack = 1536, so graphemes are
    // tried instead.
    const qsizetype line = lines.isAtBoundary() ? room : lines.toPreviousBoundary();
    // A line cut at 0 (or -1, no boundary) would leave an empty piece.
    if (line > 0 && line >= room - kLineSlack)
        return line;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window.data(), window.size());
    graphemes.setPosition(room);
    // 0 when no grapheme boundary lies after the start within room, that is, one grapheme longer
    // than room; max also turns -1 into 0.
    return std::max<qsizetype>(0, graphemes.isAtBoundary() ? room : graphemes.toPreviousBoundary());
}

} // namespace

namespace LongTextCut {

qsizetype length(const std::vector<MarkdownInline>& inlines)
{
    qsizetype n = 0;
    for (const MarkdownInline& run : inlines)
        n += runLength(run);
    return n;
}

bool isLong(const MarkdownBlock& block)
{
    return (block.kind == MarkdownBlock::Kind::paragraph || block.kind == MarkdownBlock::Kind::heading) &&
           length(block.inlines) > longBlockChars;
}

std::vector<std::vector<MarkdownInline>> cut(const std::vector<MarkdownInline>& inlines, qsizetype limit)
{
    // At least 2, so stepping back off a high surrogate in a forced cut still leaves one character
    // and every loop advances.
    limit = std::max<qsizetype>(limit, 2);
    std::vector<std::vector<MarkdownInline>> pieces(1);
    qsizetype room = limit;
    const auto nextPiece = [&] {
        pieces.emplace_back();
        room = limit;
    };
    for (const MarkdownInline& run : inlines) {
        // A run that fits goes in whole; only a break can meet a full piece (room 0, length 1),
        // which opens a new piece first.
        if (isBreak(run) || run.text.size() <= room) {
            if (runLength(run) > room)
                nextPiece();
            pieces.back().push_back(run);
            room -= runLength(run);
            continue;
        }
        const QStringView text(run.text);
        qsizetype at = 0;
        // Example, limit 2048: after a 1000-character run room is 1048; a 3000-character run with
        // a line opportunity at 1040 puts 1040 characters here, and the other 1960 fit in a new
        // piece, leaving room 88.
        while (text.size() - at > room) {
            qsizetype end = at + cutPoint(text.mid(at), room);
            // With no boundary in a partly filled piece, nothing is pushed and the run moves on
            // whole to a fresh piece; only an empty piece needs a forced cut.
            if (end == at && room == limit) {
                // One grapheme longer than a whole piece (a letter under thousands of marks): cut
                // inside it, but never between the halves of a surrogate pair.
                end = at + limit;
                if (text.at(end - 1).isHighSurrogate())
                    --end;
            }
            if (end > at) {
                MarkdownInline part = run;
                part.text = text.mid(at, end - at).toString();
                pieces.back().push_back(std::move(part));
            }
            at = end;
            nextPiece();
        }
        if (at < text.size()) {
            MarkdownInline part = run;
            part.text = text.mid(at).toString();
            room -= part.text.size();
            pieces.back().push_back(std::move(part));
        }
    }
    // An empty last piece is dropped, but never the only one, so empty input gives one empty
    // piece.
    if (pieces.size() > 1 && pieces.back().empty())
        pieces.pop_back();
    return pieces;
}

std::vector<qsizetype> codeCuts(QStringView text, qsizetype limit)
{
    std::vector<qsizetype> cuts;
    if (text.size() <= longBlockChars)
        return cuts;
    limit = std::max<qsizetype>(limit, 2);
    qsizetype at = 0;
    while (text.size() - at > limit) {
        // A separator right at the limit still ends the block it closes.
        const qsizetype lineEnd = text.mid(at, limit + 1).lastIndexOf(QChar::LineSeparator);
        qsizetype end = 0;
        if (lineEnd >= 0) {
            // end is where the next block starts, just past the separator. Example: at 0, limit
            // 2048, separator at 2048: the window holds 2049 characters, lineEnd is 2048, the next
            // block starts at 2049.
            end = at + lineEnd + 1;
        } else {
            qsizetype length = cutPoint(text.mid(at), limit);
            if (length == 0) {
                length = limit;
                if (text.at(at + length - 1).isHighSurrogate())
                    --length;
            }
            end = at + length;
        }
        cuts.push_back(end);
        at = end;
    }
    return cuts;
}

qsizetype headLength(QStringView text, qsizetype limit)
{
    // This returns before the limit is clamped, so any text no longer than the given limit is
    // shown whole.
    if (text.size() <= limit)
        return text.size();
    limit = std::max<qsizetype>(limit, 2);
    qsizetype length = cutPoint(text, limit);
    if (length == 0) {
        length = limit;
        if (text.at(length - 1).isHighSurrogate())
            --length;
    }
    return length;
}

std::vector<qsizetype> lineCuts(QStringView text, qsizetype limit)
{
    std::vector<qsizetype> cuts;
    limit = std::max<qsizetype>(limit, 2);
    qsizetype lineStart = 0;
    while (lineStart < text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        qsizetype at = lineStart;
        while (lineEnd - at > limit) {
            // The view ends at the line feed, so the finders' lookahead never reaches the next
            // line; cut positions are absolute.
            qsizetype length = cutPoint(text.mid(at, lineEnd - at), limit);
            if (length == 0) {
                length = limit;
                if (text.at(at + length - 1).isHighSurrogate())
                    --length;
            }
            at += length;
            cuts.push_back(at);
        }
        lineStart = lineEnd + 1;
    }
    return cuts;
}

bool isLongList(const MarkdownBlock& block)
{
    return block.kind == MarkdownBlock::Kind::list && block.children.size() > size_t(listPartItems);
}

void cutTopLevel(std::vector<MarkdownBlock>& blocks)
{
    if (std::none_of(blocks.begin(), blocks.end(),
                     [](const MarkdownBlock& block) { return isLong(block) || isLongList(block); }))
        return;
    std::vector<MarkdownBlock> result;
    result.reserve(blocks.size());
    for (MarkdownBlock& block : blocks) {
        if (isLongList(block)) {
            // The items are moved out and block left childless, so each copy below copies no
            // items.
            std::vector<MarkdownBlock> items = std::move(block.children);
            block.children.clear();
            const size_t count = items.size();
            // Example: 120 items give parts 0–49, 50–99 and 100–119; an ordered list starting at 3
            // numbers them from 3, 53 and 103.
            for (size_t from = 0; from < count; from += size_t(listPartItems)) {
                const size_t to = std::min(count, from + size_t(listPartItems));
                MarkdownBlock part = block;
                part.children.assign(std::make_move_iterator(items.begin() + qsizetype(from)),
                                     std::make_move_iterator(items.begin() + qsizetype(to)));
                if (part.ordered)
                    part.start = block.start + int(from);
                part.continuesAbove = block.continuesAbove || from > 0;
                part.continuesBelow = block.continuesBelow || to < count;
                if (part.children.front().startLine > 0)
                    part.startLine = part.children.front().startLine;
                if (part.children.back().endLine > 0)
                    part.endLine = part.children.back().endLine;
                result.push_back(std::move(part));
            }
            continue;
        }
        if (!isLong(block)) {
            result.push_back(std::move(block));
            continue;
        }
        // inlines are cleared before the copies so no piece starts with a copy of the whole run
        // list.
        std::vector<std::vector<MarkdownInline>> pieces = cut(block.inlines);
        block.inlines.clear();
        const size_t count = pieces.size();
        for (size_t i = 0; i < count; ++i) {
            MarkdownBlock piece = block;
            piece.inlines = std::move(pieces[i]);
            piece.continuesAbove = block.continuesAbove || i > 0;
            piece.continuesBelow = block.continuesBelow || i + 1 < count;
            result.push_back(std::move(piece));
        }
    }
    blocks = std::move(result);
}

} // namespace LongTextCut
