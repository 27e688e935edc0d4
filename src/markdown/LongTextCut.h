#pragma once

#include "markdown/MarkdownBlock.h"

#include <QString>

#include <vector>

// Cuts text blocks too long to lay out whole. The text layout costs far more than linear time on one
// long paragraph (a megabyte with no space in it froze the window for a minute), so a paragraph or
// heading longer than `longBlockChars` is shown as consecutive pieces of at most `pieceChars`, cut at
// a line-break opportunity near the limit, else at a grapheme boundary, never inside a character.
// The pieces sit one under the other with no margin between them; the text itself is unchanged.
namespace LongTextCut {

inline constexpr qsizetype longBlockChars = 64 * 1024;
inline constexpr qsizetype pieceChars = 8 * 1024;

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
// Replaces every long top-level paragraph and heading by its pieces, each a block of its own marked as
// continuing the one before and after, so each becomes a piece of the view of its own.
void cutTopLevel(std::vector<MarkdownBlock>& blocks);

} // namespace LongTextCut
