#pragma once

#include "markdown/MarkdownBlock.h"

#include <QString>

#include <vector>

// Cuts text blocks too long to lay out whole. The text layout costs far more than linear time on one
// long paragraph (a megabyte with no space in it froze the window for a minute; 64 K characters of one
// word still take a few hundred milliseconds, the same in pieces of 2 K about twenty), so a paragraph or
// heading longer than `longBlockChars` is shown as consecutive pieces of at most `pieceChars`, cut at
// a line-break opportunity near the limit, else at a grapheme boundary, never inside a character.
// The pieces sit one under the other with no margin between them; the text itself is unchanged.
namespace LongTextCut {

inline constexpr qsizetype longBlockChars = 8 * 1024;
inline constexpr qsizetype pieceChars = 2 * 1024;

// The characters the runs show (a line break counts as one).
qsizetype length(const std::vector<MarkdownInline>& inlines);
// Whether the block is a paragraph or heading longer than `longBlockChars`.
bool isLong(const MarkdownBlock& block);
// The runs in pieces of at most `limit` characters each, styles and links kept on every piece of a run.
std::vector<std::vector<MarkdownInline>> cut(const std::vector<MarkdownInline>& inlines,
                                             qsizetype limit = pieceChars);
// Where a code text longer than `longBlockChars` (its lines joined by line separators) is cut into text
// blocks laid out on their own: the position each block after the first starts at, in order; none for a
// shorter code. A block ends after the last line separator within `limit` characters, which the cut takes
// the place of; a line too long for one block is cut as a paragraph is (a line-break opportunity near
// the limit, else a grapheme boundary).
std::vector<qsizetype> codeCuts(QStringView text, qsizetype limit = pieceChars);
// Whether the code cut at `cut` (one of codeCuts) takes the place of a line separator.
inline bool cutsAtLineEnd(QStringView text, qsizetype cut)
{
    return cut > 0 && text.at(cut - 1) == QChar::LineSeparator;
}
// A text longer than this is shown by its head only (a transcript row, a tool's data box): laying out
// or even parsing tens of megabytes is more than any view of one row can afford, and no reader reads
// that far in a chat. What copying takes is the whole text.
inline constexpr qsizetype shownChars = 64 * 1024;
// How many characters of `text` are shown: all of it when not longer than `limit`, else a head of at
// most `limit`, ending at a line-break opportunity near the limit, else at a grapheme boundary.
qsizetype headLength(QStringView text, qsizetype limit = shownChars);
// Where the lines (ended by line feeds) of `text` that are longer than `limit` are cut into pieces laid
// out on their own, in order: each position starts a piece (nothing of the text is dropped). A line is
// cut as a paragraph is (a line-break opportunity near the limit, else a grapheme boundary).
std::vector<qsizetype> lineCuts(QStringView text, qsizetype limit = pieceChars);
// A top-level list of more items than this is shown as consecutive lists of at most this many items: a
// text document numbers and lays out a list's items again each time one joins it, so one list of ten
// thousand items cost seconds to build, and whole, it could not be built only where the view is.
inline constexpr int listPartItems = 50;
// Whether the block is a list of more than `listPartItems` items.
bool isLongList(const MarkdownBlock& block);
// Replaces every long top-level paragraph and heading by its pieces, and every long top-level list by
// its parts (each numbered on from where the part before ended), each a block of its own marked as
// continuing the one before and after, so each can become a piece of the view of its own.
void cutTopLevel(std::vector<MarkdownBlock>& blocks);

} // namespace LongTextCut
