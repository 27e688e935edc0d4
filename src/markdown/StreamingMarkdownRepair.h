#pragma once

#include "markdown/MarkdownFence.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Prepares a reply that ends in the middle of a construct for display: closes an open code fence, the
// innermost open inline code run, and drops a dangling link bracket. Pure functions, no state between
// calls. A carriage return followed by a line feed counts as one character that is not a line feed,
// except that it ends a line for the fence walk of `closeOpenCodeFence`.
namespace StreamingMarkdownRepair {

using Fence = MarkdownFence;

// The fence a line (without its line end) opens or closes, if any (MarkdownFence::scan).
inline std::optional<Fence> fenceMarker(QStringView line)
{
    return MarkdownFence::scan(line);
}

QString closeOpenCodeFence(const QString& text);
QString closeUnbalancedInlineCode(const QString& text);
QString dropDanglingLinkBracket(const QString& text);

// [start, end) ranges of the lines that belong to fenced code, in text order (lines split at line feeds).
std::vector<std::pair<qsizetype, qsizetype>> fencedCodeRanges(const QString& text);

} // namespace StreamingMarkdownRepair

// closeOpenCodeFence, then closeUnbalancedInlineCode, then dropDanglingLinkBracket.
QString repairStreamingMarkdown(const QString& text);
