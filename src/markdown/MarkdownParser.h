#pragma once

#include "markdown/MarkdownBlock.h"

#include <QString>

#include <vector>

// GitHub-flavoured Markdown (cmark-gfm with autolink, strikethrough, tagfilter, tasklist and table) into
// the block model. The only place of the application that parses Markdown. Linear in the input; nesting
// deeper than `maxDepth` is kept but flattened into the deepest container so nothing downstream recurses
// without bound.
namespace MarkdownParser {

inline constexpr int maxDepth = 12;

// The top-level blocks of `markdown`, in text order.
std::vector<MarkdownBlock> parse(const QString& markdown);

// The plain text of a run list (alt text for images, breaks as spaces/line feeds), for tests and copying.
QString plainText(const std::vector<MarkdownInline>& inlines);

} // namespace MarkdownParser
