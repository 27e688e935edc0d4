#pragma once

#include <QTextFormat>

// Block properties the builder sets and the text widgets paint themselves (the text layout has no notion
// of a quote bar or a themed rule).
namespace MarkdownTextFormats {

enum Property
{
    QuoteDepth = QTextFormat::UserProperty + 1, // int: how many quote bars run beside the block
    Rule,                                       // bool: the block is a thematic break
    HeadingRule,                                // bool: a thin rule runs under the heading
    ThemeTopMargin,                             // qreal: the first block's top margin before collapsing
};

} // namespace MarkdownTextFormats
