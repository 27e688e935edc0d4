/*
 * Builds the two theme values and the fonts they derive. Each factory starts from the struct's
 * declared defaults and overrides only the fields it assigns, so any field it leaves out keeps its
 * header default. reply() leaves the quote bar, the table opacities and headingLineSpacing at
 * their defaults. fileView() also leaves the list indent and every table cell size at their
 * defaults. Font sizes are worked out here as the body size times an em factor.
 */
#include "markdown/MarkdownTheme.h"

#include "theme/UiFont.h"

// The pixel size is bodySize times em: with a 14 px body, an em of 1.5 asks UiFont::system for 21
// px.
QFont MarkdownTheme::bodyFont(qreal em, QFont::Weight weight) const
{
    return UiFont::system(bodySize * em, weight);
}

// Same rule for monospace: an em of 0.9 on a 14 px body asks for 12.6 px.
QFont MarkdownTheme::monoFont(qreal em) const
{
    return UiFont::monospaced(bodySize * em);
}

// Assistant replies: 14 px body in a GitHub-like look, sized down for a chat column.
MarkdownTheme MarkdownTheme::reply()
{
    MarkdownTheme t;
    t.bodySize = 14;
    t.lineSpacingEm = 0.3;
    // Six entries, each in BlockStyle's field order: em, weight, top margin, bottom margin; sizes
    // shrink from the first to the last.
    t.headings = {{
        {1.5, QFont::DemiBold, 16, 10},
        {1.3, QFont::DemiBold, 16, 8},
        {1.12, QFont::DemiBold, 14, 6},
        {1.0, QFont::DemiBold, 12, 6},
        {0.92, QFont::DemiBold, 12, 6},
        {0.86, QFont::DemiBold, 12, 6},
    }};
    t.headingRule = true;
    t.paragraph = {1.0, QFont::Normal, 0, 10};
    t.quote = {1.0, QFont::Normal, 0, 10};
    t.listItem = {1.0, QFont::Normal, 2, 2};
    t.listIndent = 22;
    t.thematicBreak = {1.0, QFont::Normal, 12, 12};
    t.inlineCodeEm = 0.88;
    t.inlineCodeBackground = true;
    t.codeBlock = {0.9, QFont::Normal, 4, 12};
    t.codeLineSpacingEm = 0.15;
    t.codeBackgroundOpacity = 0.86;
    t.codeBorderOpacity = 0.9;
    t.codeHeaderAlways = true;
    t.codeLabelSize = 11;
    t.codeLabelWeight = QFont::Medium;
    t.table = {1.0, QFont::Normal, 4, 12};
    t.tableCellEm = 0.92;
    t.cellPaddingH = 12;
    t.headerCellPaddingV = 7;
    t.cellPaddingV = 6;
    t.headerMinHeight = 30;
    t.rowMinHeight = 28;
    // Raw HTML stays visible here as the literal text, where fileView() leaves it out.
    t.rawHtml = RawHtml::asText;
    return t;
}

// The Markdown file view's theme.
MarkdownTheme MarkdownTheme::fileView()
{
    MarkdownTheme t;
    t.bodySize = 14;
    t.lineSpacingEm = 0.2;
    // Headings here skip the 0.2 em extra line spacing that paragraphs get.
    t.headingLineSpacing = false;
    t.headings = {{
        {1.55, QFont::DemiBold, 4, 18},
        {1.28, QFont::DemiBold, 20, 10},
        {1.08, QFont::DemiBold, 16, 8},
        {1.0, QFont::DemiBold, 14, 6},
        {0.92, QFont::DemiBold, 12, 6},
        {0.86, QFont::DemiBold, 12, 6},
    }};
    t.headingRule = false;
    t.paragraph = {1.0, QFont::Normal, 0, 12};
    t.quote = {1.0, QFont::Normal, 4, 14};
    t.listItem = {1.0, QFont::Normal, 2, 3};
    t.thematicBreak = {1.0, QFont::Normal, 18, 18};
    t.inlineCodeEm = 0.88;
    t.inlineCodeBackground = false;
    t.codeBlock = {0.9, QFont::Normal, 4, 14};
    t.codeLineSpacingEm = 0.18;
    t.codeBackgroundOpacity = 0.58;
    t.codeBorderOpacity = 0.85;
    t.codeHeaderAlways = false;
    t.codeLabelSize = 11;
    t.codeLabelWeight = QFont::DemiBold;
    t.table = {1.0, QFont::Normal, 6, 16};
    t.rawHtml = RawHtml::omitted;
    return t;
}
