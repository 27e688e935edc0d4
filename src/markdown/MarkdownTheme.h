#pragma once

#include <QFont>

#include <array>

// How the renderer draws each kind of block. Two values exist: `reply()` (assistant replies: 14 px body,
// GitHub-like) and `fileView()` (the Markdown file view). Sizes are logical pixels; "em" sizes are relative
// to `bodySize`. Colours are not stored here: the builder takes them from the palette roles when it builds.
struct MarkdownTheme
{
    struct BlockStyle
    {
        qreal fontEm = 1.0;
        QFont::Weight weight = QFont::Normal;
        qreal marginTop = 0;
        qreal marginBottom = 0;
    };

    enum class RawHtml
    {
        asText,  // shown as the literal text that was written
        omitted, // left out
    };

    qreal bodySize = 14;
    qreal lineSpacingEm = 0;        // extra space between the lines of a paragraph
    bool headingLineSpacing = true; // whether headings take that extra space too
    std::array<BlockStyle, 6> headings;
    bool headingRule = false; // a thin rule under headings 1 and 2
    BlockStyle paragraph;
    BlockStyle quote;
    qreal quoteBarWidth = 3;
    qreal quoteSpacing = 12; // between the bar and the quoted text
    BlockStyle listItem;
    qreal listIndent = 22;
    BlockStyle thematicBreak;
    qreal inlineCodeEm = 0.88;
    bool inlineCodeBackground = false;

    // Code blocks: a rounded panel, an optional language header, the code scrolling sideways.
    BlockStyle codeBlock;
    qreal codeLineSpacingEm = 0.18;
    double codeBackgroundOpacity = 0.58; // muted
    double codeBorderOpacity = 0.85;     // border
    bool codeHeaderAlways = false; // true: a header ("code" when no language); false: only with a language
    qreal codeLabelSize = 11;
    QFont::Weight codeLabelWeight = QFont::DemiBold;

    // Tables: ideal size, scrolling sideways when wider than the column.
    BlockStyle table;
    qreal tableCellEm = 0.92;
    qreal cellPaddingH = 14;
    qreal headerCellPaddingV = 11;
    qreal cellPaddingV = 10;
    qreal headerMinHeight = 38;
    qreal rowMinHeight = 34;
    qreal cellLineSpacing = 3;
    double tableRuleOpacity = 0.7; // border
    qreal tableRuleWidth = 0.75;
    double headerRowOpacity = 0.58;      // muted
    double oddRowOpacity = 0.42;         // card
    double evenRowOpacity = 0.28;        // muted
    double tableBackgroundOpacity = 0.3; // card

    RawHtml rawHtml = RawHtml::asText;

    // Fonts of the theme.
    QFont bodyFont(qreal em = 1.0, QFont::Weight weight = QFont::Normal) const;
    QFont monoFont(qreal em) const;

    static MarkdownTheme reply();
    static MarkdownTheme fileView();
};
