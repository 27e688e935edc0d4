/*
 * Makes the widget for one piece according to its kind and works out the margins that join it to
 * its neighbours. A text piece keeps its margins in the formats of its document's first and last
 * blocks; code and table pieces take theirs from the theme, and their widgets show the top one as
 * a contents margin. `collapseTop` starts from `topMargin`, which prefers the top margin stored at
 * an earlier collapse. It then shrinks that margin by what the piece above leaves, so the gap
 * between the pieces is the larger margin rather than the sum.
 */
#include "markdown/MarkdownPieceFactory.h"

#include "markdown/MarkdownCodeBlock.h"
#include "markdown/MarkdownTableBlock.h"
#include "markdown/MarkdownTextBlock.h"
#include "markdown/MarkdownTextFormats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

QWidget* MarkdownPieceFactory::makeWidget(const MarkdownSegment& segment, QWidget* parent, int width,
                                          const LinkHandler& onLink) const
{
    // Only text and table widgets get `onLink`; a code block is built without it.
    switch (segment.kind) {
    case MarkdownSegment::Kind::text: {
        auto* text =
            new MarkdownTextBlock(segment.document, MarkdownTextBlock::Sizing::heightForWidth, parent, width);
        text->setOnLink(onLink);
        return text;
    }
    case MarkdownSegment::Kind::code:
        return new MarkdownCodeBlock(segment.document, segment.code, segment.language, m_theme, parent);
    case MarkdownSegment::Kind::table: {
        auto* table = new MarkdownTableBlock(segment.document, m_theme, parent);
        table->tableView()->setOnLink(onLink);
        return table;
    }
    }
    // Reached only for a kind value outside the three cases; the caller then gets null.
    return nullptr;
}

qreal MarkdownPieceFactory::topMargin(const MarkdownSegment& segment) const
{
    switch (segment.kind) {
    case MarkdownSegment::Kind::code:
        return m_theme.codeBlock.marginTop;
    case MarkdownSegment::Kind::table:
        return m_theme.table.marginTop;
    case MarkdownSegment::Kind::text:
        break;
    }
    // Once collapsed, the first block keeps the margin its style gave it beside the one it shows.
    const QTextBlockFormat format = segment.document->begin().blockFormat();
    // A block never collapsed has no stored property, so its format's own top margin is still the
    // natural one.
    const QVariant stored = format.property(MarkdownTextFormats::ThemeTopMargin);
    return stored.isValid() ? stored.toReal() : format.topMargin();
}

qreal MarkdownPieceFactory::bottomMargin(const MarkdownSegment& segment) const
{
    switch (segment.kind) {
    case MarkdownSegment::Kind::code:
        return m_theme.codeBlock.marginBottom;
    case MarkdownSegment::Kind::table:
        return m_theme.table.marginBottom;
    case MarkdownSegment::Kind::text:
        break;
    }
    // A text piece leaves whatever bottom margin its last block's format gives.
    return segment.document->lastBlock().blockFormat().bottomMargin();
}

bool MarkdownPieceFactory::collapseTop(const MarkdownSegment& segment, QWidget* widget,
                                       qreal aboveBottom) const
{
    const qreal natural = topMargin(segment);
    // With natural 12 and aboveBottom 8, top is 4 and the gap is 8 + 4 = 12, the larger of the
    // two; with aboveBottom 16, top is 0 and the gap stays 16.
    const qreal top = std::max<qreal>(0, natural - aboveBottom);
    if (segment.kind == MarkdownSegment::Kind::text) {
        QTextBlock first = segment.document->begin();
        QTextBlockFormat format = first.blockFormat();
        // The + 1 keeps qFuzzyCompare usable near zero; an unchanged margin returns false, so
        // nothing is laid out again.
        if (qFuzzyCompare(format.topMargin() + 1, top + 1))
            return false;
        // Storing the natural margin lets a later collapse against a different neighbour start
        // from the theme's value, not from one already shrunk.
        format.setProperty(MarkdownTextFormats::ThemeTopMargin, natural);
        format.setTopMargin(top);
        QTextCursor(first).setBlockFormat(format);
        // The block drops its cached heights and asks its layout to measure again.
        static_cast<MarkdownTextBlock*>(widget)->documentGrew();
        return true;
    }
    const QMargins margins = widget->contentsMargins();
    // Contents margins are whole pixels, so a fractional top is truncated before it is compared
    // and set.
    if (margins.top() == int(top))
        return false;
    widget->setContentsMargins(margins.left(), int(top), margins.right(), margins.bottom());
    return true;
}
