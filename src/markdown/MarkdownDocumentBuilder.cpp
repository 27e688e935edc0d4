/*
 * Turns parsed Markdown blocks into Qt text documents, one per segment: each top-level code block
 * or table gets a document of its own, and each run of other blocks shares one text document.
 * build groups the blocks and buildSegment fills a document; text goes through appendText, which
 * hands each block to appendBlock or appendList. These end in startBlock, which opens or reuses a
 * text block and joins list items to their list objects, and appendInlines, which writes the
 * styled runs. A Context passed down carries quote and list depth, colour and the item marker
 * still to place; appendListItems later extends a list already built using the item positions the
 * segment keeps.
 */
#include "markdown/MarkdownDocumentBuilder.h"

#include "markdown/CodeHighlightPalette.h"
#include "markdown/CodeHighlighter.h"
#include "markdown/LongTextCut.h"
#include "markdown/MarkdownTextFormats.h"
#include "theme/AppPalette.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace {

QColor primary(const QPalette& palette)
{
    return AppPalette::foreground(AppPalette::ForegroundLevel::primary, palette);
}

QColor secondary(const QPalette& palette)
{
    return AppPalette::foreground(AppPalette::ForegroundLevel::secondary, palette);
}

// Scales the colour's own alpha rather than replacing it: alpha 0.8 faded by 0.5 gives 0.4.
QColor faded(const AppColor& color, const QPalette& palette, double opacity)
{
    QColor c = color.resolve(palette);
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

// The marker of a numbered item that the list cannot number itself (a list not starting at 1).
QString ownNumber(int number)
{
    return QString::number(number) + QStringLiteral(". ");
}

Qt::Alignment alignmentOf(MarkdownAlignment a)
{
    switch (a) {
    case MarkdownAlignment::center:
        return Qt::AlignHCenter;
    case MarkdownAlignment::right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

// Nesting inherited by the blocks inside quotes and lists.
struct MarkdownDocumentBuilder::Context
{
    // Each level adds quoteBarWidth + quoteSpacing of left margin.
    int quoteDepth = 0;
    // The indent level of plain blocks; a list object gets this depth as its own indent.
    int listDepth = 0;
    // Text colour: primary at top level, secondary inside quotes.
    QColor color;
    // Points at appendList's local variable, so the object startBlock creates for one item is the
    // one the next item joins; null for lists that write their own numbers.
    QTextList** list = nullptr; // the list the next item's first block joins (made by the first item)
    // The format a new list object is created with.
    QTextListFormat listFormat;
    bool inItem = false; // the next block is the first of a list item
    int itemNumber = 0;  // for numbered lists not starting at 1: the number to write
    // The checkbox marker put on the item's first block.
    MarkdownBlock::Task task = MarkdownBlock::Task::none;
};

MarkdownDocumentBuilder::MarkdownDocumentBuilder(const MarkdownTheme& theme, const QPalette& palette)
    : m_theme(theme), m_palette(palette)
{}

bool MarkdownDocumentBuilder::isOwnSegment(const MarkdownBlock& block)
{
    return block.kind == MarkdownBlock::Kind::code || block.kind == MarkdownBlock::Kind::table;
}

bool MarkdownDocumentBuilder::writesOwnNumbers(const MarkdownBlock& list)
{
    // A list object numbers only the items it holds, so an ordered list writes its numbers as text
    // when it starts elsewhere than 1, is one part of a cut list, or spans more than one list
    // object.
    return list.ordered && (list.start != 1 || list.continuesAbove || list.continuesBelow ||
                            list.children.size() > size_t(listObjectItems));
}

std::shared_ptr<QTextDocument> MarkdownDocumentBuilder::newDocument() const
{
    auto doc = std::make_shared<QTextDocument>();
    // Undo is off so building keeps no history; the indent width is the unit blockFormat's indent
    // levels multiply.
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(m_theme.bodyFont());
    doc->setIndentWidth(m_theme.listIndent);
    return doc;
}

std::vector<MarkdownSegment> MarkdownDocumentBuilder::build(const std::vector<MarkdownBlock>& blocks,
                                                            int firstIndex) const
{
    std::vector<MarkdownSegment> segments;
    const int n = int(blocks.size());
    int i = firstIndex;
    // Example: [paragraph, list, code, paragraph] gives segments [0,2), [2,3) and [3,4).
    while (i < n) {
        int end = i + 1;
        if (!isOwnSegment(blocks[size_t(i)])) {
            while (end < n && !isOwnSegment(blocks[size_t(end)]))
                ++end;
        }
        segments.push_back(buildSegment(blocks, i, end));
        i = end;
    }
    return segments;
}

MarkdownSegment MarkdownDocumentBuilder::buildSegment(const std::vector<MarkdownBlock>& blocks, int first,
                                                      int end) const
{
    const MarkdownBlock& block = blocks[size_t(first)];
    MarkdownSegment s;
    s.firstBlock = first;
    if (isOwnSegment(block)) {
        s.endBlock = first + 1;
        if (block.kind == MarkdownBlock::Kind::code) {
            s.kind = MarkdownSegment::Kind::code;
            s.code = block.code;
            // The parsed code ends with its line feed; dropping it keeps an empty last line out of
            // the panel.
            if (s.code.endsWith(QLatin1Char('\n')))
                s.code.chop(1);
            s.language = block.language;
            s.document = codeDocument(s.code, s.language);
        } else {
            s.kind = MarkdownSegment::Kind::table;
            s.document = tableDocument(block);
        }
        return s;
    }
    s.kind = MarkdownSegment::Kind::text;
    // Starts at first; appendText moves it to end.
    s.endBlock = first;
    s.document = newDocument();
    appendText(s, blocks, first, end);
    return s;
}

void MarkdownDocumentBuilder::appendText(MarkdownSegment& segment, const std::vector<MarkdownBlock>& blocks,
                                         int first, int end) const
{
    QTextCursor cursor(segment.document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Only a segment with no blocks yet writes into the document's initial empty block; a later
    // call appends after the last one.
    bool firstBlock = segment.blockPositions.empty();
    for (int i = first; i < end; ++i) {
        const MarkdownBlock& block = blocks[size_t(i)];
        // Describes only the last block, so after a list it holds that list's item positions for
        // appendListItems.
        segment.lastListItems.clear();
        if (block.kind == MarkdownBlock::Kind::html && m_theme.rawHtml == MarkdownTheme::RawHtml::omitted) {
            // An omitted HTML block still records a position, keeping positions indexed by block.
            segment.blockPositions.push_back(cursor.position());
            continue;
        }
        segment.blockPositions.push_back(firstBlock ? 0 : cursor.position());
        // A fresh context per top-level block: no depth, primary colour.
        Context context;
        context.color = primary(m_palette);
        if (block.kind == MarkdownBlock::Kind::list)
            appendList(cursor, block, context, firstBlock, 0, nullptr, &segment.lastListItems);
        else
            appendBlock(cursor, block, context, firstBlock);
    }
    segment.endBlock = end;
    cursor.endEditBlock();
}

void MarkdownDocumentBuilder::appendListItems(MarkdownSegment& segment, const MarkdownBlock& list,
                                              int firstItem, bool intoLastBlock) const
{
    QTextCursor cursor(segment.document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // The list object the item joins is the one of the first block of the first item it holds, unless the
    // item starts a list object of its own (a list that numbers its items itself has none).
    QTextList* existing = nullptr;
    // The first item of the list object firstItem falls in: with n items per object, item 2n + 3
    // gives 2n.
    const int objectStart = firstItem - firstItem % listObjectItems;
    // Only when firstItem does not itself start an object and that object's first item has a
    // recorded position.
    if (objectStart < firstItem && size_t(objectStart) < segment.lastListItems.size()) {
        const int at = segment.lastListItems[size_t(objectStart)];
        // A recorded position is where the block before the item ends, so the item's first block
        // starts one later; 0 stands for the document's first block.
        existing = segment.document->findBlock(at == 0 ? 0 : at + 1).textList();
    }
    Context context;
    context.color = primary(m_palette);
    // With intoLastBlock the first item is rebuilt into the document's last block instead of
    // opening a new one.
    bool first = intoLastBlock;
    appendList(cursor, list, context, first, firstItem, existing, &segment.lastListItems);
    cursor.endEditBlock();
}

QTextBlockFormat MarkdownDocumentBuilder::blockFormat(const Context& context,
                                                      const MarkdownTheme::BlockStyle& style,
                                                      bool lineSpacing) const
{
    QTextBlockFormat format;
    format.setTopMargin(style.marginTop);
    format.setBottomMargin(style.marginBottom);
    // Quotes indent by left margin, lists by indent level times the document's indent width.
    format.setLeftMargin(context.quoteDepth * (m_theme.quoteBarWidth + m_theme.quoteSpacing));
    format.setIndent(context.listDepth);
    if (context.quoteDepth > 0)
        format.setProperty(MarkdownTextFormats::QuoteDepth, context.quoteDepth);
    // Added distance between lines scales with the block's font: 0.4 em × 15 px body × 1.2 em font
    // adds 7.2 px.
    if (lineSpacing && m_theme.lineSpacingEm > 0)
        format.setLineHeight(m_theme.lineSpacingEm * m_theme.bodySize * style.fontEm,
                             QTextBlockFormat::LineDistanceHeight);
    return format;
}

void MarkdownDocumentBuilder::startBlock(QTextCursor& cursor, QTextBlockFormat format, Context& context,
                                         bool& first) const
{
    if (context.inItem) {
        // The first block of a list item carries the marker; in a list object its indent is the list's.
        if (context.list)
            format.setIndent(0);
        format.setMarker(context.task == MarkdownBlock::Task::checked ? QTextBlockFormat::MarkerType::Checked
                         : context.task == MarkdownBlock::Task::unchecked
                             ? QTextBlockFormat::MarkerType::Unchecked
                             : QTextBlockFormat::MarkerType::NoMarker);
        // A number written by hand hangs in the indent, where a list draws its own markers, so the
        // item's text lines up with that of its siblings and of nested lists.
        if (context.itemNumber > 0)
            format.setTextIndent(
                -QFontMetricsF(m_theme.bodyFont()).horizontalAdvance(ownNumber(context.itemNumber)));
    }
    // A list item built into a block already in its list (a streamed item built again) stays in it
    // throughout: a list that loses or gains a block has all its items laid out again.
    const bool inListAlready = first && context.inItem && context.list && *context.list &&
                               cursor.block().textList() == *context.list;
    // setBlockFormat replaces the whole format, object index included, so the index is put back to
    // keep the block in its list.
    if (inListAlready)
        format.setObjectIndex((*context.list)->objectIndex());
    // first reuses the current block; otherwise a new block follows the cursor.
    if (first) {
        cursor.setBlockFormat(format);
        first = false;
    } else {
        cursor.insertBlock(format);
    }
    // Reset so the block takes no character format from the one before.
    cursor.setBlockCharFormat(QTextCharFormat());
    if (context.inItem) {
        if (!inListAlready && context.list) {
            // The first item creates the object and stores it through the pointer; later items are
            // added to it.
            if (*context.list)
                (*context.list)->add(cursor.block());
            else
                *context.list = cursor.createList(context.listFormat);
        }
        // The written number goes in as text before the item's content, in the body font and the
        // current colour.
        if (context.itemNumber > 0) {
            QTextCharFormat marker;
            marker.setForeground(context.color);
            marker.setFont(m_theme.bodyFont());
            cursor.insertText(ownNumber(context.itemNumber), marker);
        }
        // Cleared so the item's later blocks carry no marker and appendItem sees the marker
        // placed.
        context.inItem = false;
    }
}

void MarkdownDocumentBuilder::appendBlock(QTextCursor& cursor, const MarkdownBlock& block, Context& context,
                                          bool& first) const
{
    using Kind = MarkdownBlock::Kind;
    switch (block.kind) {
    case Kind::paragraph: {
        // Paragraphs inside lists take the list item spacing.
        const auto& style = context.listDepth > 0 ? m_theme.listItem : m_theme.paragraph;
        appendLeaf(cursor, block, blockFormat(context, style), context, first, 1.0, QFont::Normal);
        return;
    }
    case Kind::heading: {
        // The level is clamped only for the style lookup; the block's heading level is set as
        // parsed.
        const auto& style = m_theme.headings[size_t(qBound(1, block.level, 6) - 1)];
        QTextBlockFormat format = blockFormat(context, style, m_theme.headingLineSpacing);
        format.setHeadingLevel(block.level);
        if (m_theme.headingRule && block.level <= 2)
            format.setProperty(MarkdownTextFormats::HeadingRule, true);
        appendLeaf(cursor, block, format, context, first, style.fontEm, style.weight);
        return;
    }
    case Kind::quote: {
        Context inner = context;
        ++inner.quoteDepth;
        inner.color = secondary(m_palette);
        // The quote's own margins go on its first and last blocks (the layout collapses neighbouring ones).
        const int firstNumber = first ? 0 : cursor.block().blockNumber() + 1;
        for (const MarkdownBlock& child : block.children)
            appendBlock(cursor, child, inner, first);
        if (block.children.empty()) {
            // An empty quote still shows as one empty block with the quote's margins.
            startBlock(cursor, blockFormat(inner, m_theme.quote), inner, first);
        } else {
            QTextBlockFormat last = cursor.blockFormat();
            // Margins are only raised, so a child's larger margin stands.
            last.setBottomMargin(qMax(last.bottomMargin(), m_theme.quote.marginBottom));
            cursor.setBlockFormat(last);
            QTextCursor head(cursor.document()->findBlockByNumber(firstNumber));
            QTextBlockFormat top = head.blockFormat();
            if (top.topMargin() < m_theme.quote.marginTop) {
                top.setTopMargin(m_theme.quote.marginTop);
                head.setBlockFormat(top);
            }
        }
        // Passes back whether the item marker is still pending, so a quote opening an item uses up
        // its marker and appendItem adds none.
        context.inItem = inner.inItem;
        return;
    }
    case Kind::list:
        appendList(cursor, block, context, first, 0, nullptr, nullptr);
        return;
    case Kind::item:
        appendItem(cursor, block, context, first);
        return;
    // Only code and HTML nested in quotes or lists land here; top-level code blocks are segments
    // of their own.
    case Kind::code:
    case Kind::html: {
        if (block.kind == Kind::html && m_theme.rawHtml == MarkdownTheme::RawHtml::omitted)
            return;
        QString code = block.code;
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        QTextBlockFormat format = blockFormat(context, m_theme.codeBlock);
        format.setNonBreakableLines(true);
        format.setLineHeight(m_theme.codeLineSpacingEm * m_theme.bodySize,
                             QTextBlockFormat::LineDistanceHeight);
        if (block.kind == Kind::code)
            format.setBackground(faded(AppPalette::muted(), m_palette, m_theme.codeBackgroundOpacity));
        startBlock(cursor, format, context, first);
        QTextCharFormat chars;
        chars.setFont(block.kind == Kind::code ? m_theme.monoFont(m_theme.codeBlock.fontEm)
                                               : m_theme.bodyFont());
        chars.setForeground(context.color);
        // Line separators keep each piece in one block; only codeCuts splits it.
        code.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // A code too long to lay out whole goes in as several blocks that read as one.
        const std::vector<qsizetype> cuts = LongTextCut::codeCuts(code);
        qsizetype from = 0;
        // cuts.size() + 1 pieces. With cuts {2049} and a separator at 2048, the first block gets
        // characters 0–2047 and no bottom margin, the separator is dropped, and a block with no
        // top margin gets the rest.
        for (size_t i = 0; i <= cuts.size(); ++i) {
            const bool last = i == cuts.size();
            const qsizetype to = last ? code.size() : cuts[i];
            if (i > 0) {
                QTextBlockFormat piece = format;
                piece.setTopMargin(0);
                if (!last)
                    piece.setBottomMargin(0);
                cursor.insertBlock(piece, chars);
            } else if (!last) {
                // The first piece is the block startBlock opened; only its bottom margin is
                // cleared.
                QTextBlockFormat piece = cursor.blockFormat();
                piece.setBottomMargin(0);
                cursor.setBlockFormat(piece);
            }
            const qsizetype end = !last && LongTextCut::cutsAtLineEnd(code, to) ? to - 1 : to;
            cursor.insertText(code.mid(from, end - from), chars);
            from = to;
        }
        return;
    }
    case Kind::table:
        startBlock(cursor, blockFormat(context, m_theme.table), context, first);
        insertTable(cursor, block);
        return;
    case Kind::thematicBreak: {
        QTextBlockFormat format = blockFormat(context, m_theme.thematicBreak);
        format.setProperty(MarkdownTextFormats::Rule, true);
        // A block one pixel high, marked by the Rule property.
        format.setLineHeight(1, QTextBlockFormat::FixedHeight);
        startBlock(cursor, format, context, first);
        return;
    }
    }
}

void MarkdownDocumentBuilder::appendLeaf(QTextCursor& cursor, const MarkdownBlock& block,
                                         QTextBlockFormat format, Context& context, bool& first, qreal em,
                                         QFont::Weight weight) const
{
    // A block too long to lay out whole becomes several text blocks (each laid out on its own) that
    // read as one: no margin between them, the heading's rule under the last.
    const bool rule = format.hasProperty(MarkdownTextFormats::HeadingRule);
    // Middle pieces lose both margins; the heading rule stays only on the last piece, which keeps
    // the block's bottom margin.
    const auto place = [&](const std::vector<MarkdownInline>& inlines, bool above, bool below) {
        QTextBlockFormat piece = format;
        if (above)
            piece.setTopMargin(0);
        if (below) {
            piece.setBottomMargin(0);
            if (rule)
                piece.clearProperty(MarkdownTextFormats::HeadingRule);
        }
        startBlock(cursor, piece, context, first);
        appendInlines(cursor, inlines, context, em, weight);
    };
    if (!LongTextCut::isLong(block)) {
        // A block cutTopLevel already cut carries its own continues flags, which set the margins
        // here.
        place(block.inlines, block.continuesAbove, block.continuesBelow);
        return;
    }
    // Long blocks reach this when nested, or when the top level was not cut; each piece becomes a
    // text block of its own.
    const std::vector<std::vector<MarkdownInline>> pieces = LongTextCut::cut(block.inlines);
    for (size_t i = 0; i < pieces.size(); ++i)
        place(pieces[i], block.continuesAbove || i > 0, block.continuesBelow || i + 1 < pieces.size());
}

void MarkdownDocumentBuilder::appendList(QTextCursor& cursor, const MarkdownBlock& block, Context& context,
                                         bool& first, int firstItem, QTextList* existing,
                                         std::vector<int>* itemPositions) const
{
    // A list as the first thing of an item: the item's marker gets a line of its own.
    if (context.inItem && firstItem == 0)
        startBlock(cursor, blockFormat(context, m_theme.listItem), context, first);
    // Items sit one indent level deeper; the list format's indent is that depth.
    Context inner = context;
    ++inner.listDepth;
    QTextListFormat format;
    format.setIndent(inner.listDepth);
    if (block.ordered) {
        format.setStyle(QTextListFormat::ListDecimal);
    } else {
        static const QTextListFormat::Style bullets[] = {
            QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
        // Bullets cycle by depth: disc, circle, square, then disc again at depth 4.
        format.setStyle(bullets[(inner.listDepth - 1) % 3]);
    }
    const bool ownNumbers = writesOwnNumbers(block);
    // A hand-numbered list never joins a list object, even a given existing one.
    QTextList* list = ownNumbers ? nullptr : existing;
    // Numbers go on from firstItem: start 5 and firstItem 3 write 8 first.
    int number = block.start + firstItem;
    for (std::size_t i = std::size_t(firstItem); i < block.children.size(); ++i) {
        const MarkdownBlock& item = block.children[i];
        // Every listObjectItems-th item after the first one built drops the current object, so
        // startBlock creates a new one.
        if (i % size_t(listObjectItems) == 0 && int(i) != firstItem)
            list = nullptr;
        // Where the block before the item ends (0 for the document's first block).
        if (itemPositions)
            itemPositions->push_back(first ? std::max(0, cursor.position() - 1) : cursor.position());
        Context itemContext = inner;
        itemContext.inItem = true;
        itemContext.task = item.task;
        itemContext.itemNumber = ownNumbers ? number++ : 0;
        // Each item shares the local `list`, so an object created for one item is the one the next
        // joins.
        itemContext.list = ownNumbers ? nullptr : &list;
        itemContext.listFormat = format;
        appendItem(cursor, item, itemContext, first);
    }
}

void MarkdownDocumentBuilder::appendItem(QTextCursor& cursor, const MarkdownBlock& item, Context& context,
                                         bool& first) const
{
    // A child of a list that is not an item is built as an ordinary block.
    if (item.kind != MarkdownBlock::Kind::item) {
        appendBlock(cursor, item, context, first);
        return;
    }
    for (const MarkdownBlock& child : item.children)
        appendBlock(cursor, child, context, first);
    if (context.inItem) // an empty item still shows its marker
        startBlock(cursor, blockFormat(context, m_theme.listItem), context, first);
}

void MarkdownDocumentBuilder::appendInlines(QTextCursor& cursor, const std::vector<MarkdownInline>& inlines,
                                            const Context& context, qreal em, QFont::Weight weight) const
{
    for (const MarkdownInline& run : inlines) {
        // Omitted raw HTML writes nothing.
        if (run.kind == MarkdownInline::Kind::rawHtml && m_theme.rawHtml == MarkdownTheme::RawHtml::omitted)
            continue;
        QTextCharFormat format;
        const bool strong = run.styles & MarkdownInline::strong;
        // Strong text is DemiBold whatever weight the block asks for.
        QFont font = m_theme.bodyFont(em, strong ? QFont::DemiBold : weight);
        font.setItalic(run.styles & MarkdownInline::emphasis);
        font.setStrikeOut(run.styles & MarkdownInline::strikethrough);
        QColor color = context.color;
        QString text = run.text;
        switch (run.kind) {
        case MarkdownInline::Kind::code: {
            // Inline code keeps the run's weight and styles in the monospaced font, scaled by
            // inlineCodeEm.
            QFont mono = m_theme.monoFont(em * m_theme.inlineCodeEm);
            mono.setWeight(font.weight());
            mono.setItalic(font.italic());
            mono.setStrikeOut(font.strikeOut());
            font = mono;
            if (m_theme.inlineCodeBackground)
                format.setBackground(faded(AppPalette::muted(), m_palette, 0.9));
            break;
        }
        // An image shows only its alt text, italic and in the secondary colour.
        case MarkdownInline::Kind::image:
            color = secondary(m_palette);
            font.setItalic(true);
            break;
        case MarkdownInline::Kind::softBreak:
            text = QStringLiteral(" ");
            break;
        case MarkdownInline::Kind::hardBreak:
            text = QString(QChar::LineSeparator);
            break;
        default:
            break;
        }
        // Link runs other than images become anchors in the accent colour, overriding the quote
        // colour.
        if (!run.url.isEmpty() && run.kind != MarkdownInline::Kind::image) {
            format.setAnchor(true);
            format.setAnchorHref(run.url);
            color = CodeHighlightPalette::systemAccent().resolve(m_palette);
        }
        format.setFont(font);
        format.setForeground(color);
        // Line breaks inside a run would start new paragraphs; they stay inside the block.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // A carriage return becomes a separator too, so a carriage return and line feed pair gives
        // two.
        text.replace(QLatin1Char('\r'), QChar::LineSeparator);
        cursor.insertText(text, format);
    }
}

void MarkdownDocumentBuilder::insertTable(QTextCursor& cursor, const MarkdownBlock& table) const
{
    const int rows = int(table.rows.size());
    const int columns = int(table.alignments.size());
    // A table with no rows or no alignment columns inserts nothing.
    if (rows == 0 || columns == 0)
        return;
    const QColor rule = faded(AppPalette::border(), m_palette, m_theme.tableRuleOpacity);
    QTextTableFormat format;
    format.setBorder(m_theme.tableRuleWidth);
    format.setBorderBrush(rule);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    format.setMargin(0);
    format.setAlignment(Qt::AlignLeft);
    format.setHeaderRowCount(1);
    QTextTable* t = cursor.insertTable(rows, columns, format);
    for (int r = 0; r < rows; ++r) {
        const bool header = r == 0;
        // Header muted; rows 1, 3, 5 (the first body row is 1) on the card colour, rows 2, 4, 6
        // muted.
        QColor rowColor = header         ? faded(AppPalette::muted(), m_palette, m_theme.headerRowOpacity)
                          : (r % 2 == 1) ? faded(AppPalette::card(), m_palette, m_theme.oddRowOpacity)
                                         : faded(AppPalette::muted(), m_palette, m_theme.evenRowOpacity);
        const qreal padV = header ? m_theme.headerCellPaddingV : m_theme.cellPaddingV;
        const auto& cells = table.rows[size_t(r)];
        for (int c = 0; c < columns; ++c) {
            QTextTableCell cell = t->cellAt(r, c);
            QTextTableCellFormat cellFormat;
            cellFormat.setBackground(rowColor);
            // With collapsed borders the lines between cells are the cells' own borders.
            cellFormat.setBorder(m_theme.tableRuleWidth);
            cellFormat.setBorderBrush(rule);
            cellFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cellFormat.setLeftPadding(m_theme.cellPaddingH);
            cellFormat.setRightPadding(m_theme.cellPaddingH);
            cellFormat.setTopPadding(padV);
            cellFormat.setBottomPadding(padV);
            cell.setFormat(cellFormat);
            QTextCursor cellCursor = cell.firstCursorPosition();
            QTextBlockFormat blockFormat;
            blockFormat.setAlignment(alignmentOf(table.alignments[size_t(c)]));
            blockFormat.setNonBreakableLines(true);
            blockFormat.setLineHeight(m_theme.cellLineSpacing, QTextBlockFormat::LineDistanceHeight);
            cellCursor.setBlockFormat(blockFormat);
            // A row with fewer cells than columns leaves the rest empty.
            if (size_t(c) < cells.size()) {
                Context context;
                context.color = primary(m_palette);
                const std::vector<MarkdownInline>& runs = cells[size_t(c)];
                // A cell too long to lay out whole goes in as several blocks, one under the other.
                if (LongTextCut::length(runs) <= LongTextCut::longBlockChars) {
                    appendInlines(cellCursor, runs, context, m_theme.tableCellEm,
                                  header ? QFont::DemiBold : QFont::Normal);
                } else {
                    // Each piece after the first opens a new block with the cell's block format.
                    bool firstPiece = true;
                    for (const std::vector<MarkdownInline>& piece : LongTextCut::cut(runs)) {
                        if (!std::exchange(firstPiece, false))
                            cellCursor.insertBlock(blockFormat);
                        appendInlines(cellCursor, piece, context, m_theme.tableCellEm,
                                      header ? QFont::DemiBold : QFont::Normal);
                    }
                }
            }
        }
    }
    // Moves past the table to the document's end, where the next block is added.
    cursor.movePosition(QTextCursor::End);
}

std::shared_ptr<QTextDocument> MarkdownDocumentBuilder::codeDocument(const QString& code,
                                                                     const QString& language) const
{
    auto doc = newDocument();
    const QFont mono = m_theme.monoFont(m_theme.codeBlock.fontEm);
    // The monospaced font is also the document default.
    doc->setDefaultFont(mono);
    QTextCursor cursor(doc.get());
    QTextBlockFormat format;
    format.setNonBreakableLines(true);
    format.setLineHeight(m_theme.codeLineSpacingEm * m_theme.bodySize * m_theme.codeBlock.fontEm,
                         QTextBlockFormat::LineDistanceHeight);
    // Set on the document's first block before any text; blocks inserted at cuts take the same
    // format.
    cursor.setBlockFormat(format);
    cursor.beginEditBlock();
    // The code goes in as one block with line separators: a document of many blocks costs more to lay out.
    QString text = code;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextCharFormat base;
    base.setFont(mono);
    base.setForeground(CodeHighlightPalette::chatColor(CodeHighlighter::Role::plain, m_palette));
    // A code too long to lay out whole goes in as several blocks, each laid out on its own.
    const std::vector<qsizetype> cuts = LongTextCut::codeCuts(text);
    size_t next = 0; // the next cut
    // Writes text[from, to) with chars, opening a block at each cut and leaving out the separator
    // a cut replaces. Trace with cuts {2049} and a separator at 2048: put(2000, 2100) writes
    // 2000–2047, skips to 2049, opens a block, then writes 2049–2099.
    const auto put = [&](qsizetype from, qsizetype to, const QTextCharFormat& chars) {
        while (from < to) {
            // put is called with ascending ranges, so next only moves forward.
            if (next < cuts.size() && from >= cuts[next]) {
                cursor.insertBlock(format, chars);
                ++next;
                continue;
            }
            const qsizetype blockEnd = next < cuts.size() ? cuts[next] : text.size();
            const qsizetype textEnd =
                next < cuts.size() && LongTextCut::cutsAtLineEnd(text, blockEnd) ? blockEnd - 1 : blockEnd;
            if (from >= textEnd) { // the line separator a cut takes the place of
                from = std::min(to, blockEnd);
                continue;
            }
            const qsizetype end = std::min(to, textEnd);
            cursor.insertText(text.mid(from, end - from), chars);
            from = end;
        }
    };
    // Spans index the code with line feeds; the replacement is one character for one, so they
    // index text too.
    const auto spans = CodeHighlighter::chatCodeSpans(code, language);
    int at = 0;
    for (const CodeHighlighter::Span& span : spans) {
        // Gaps between spans, and the tail after the last, take the plain colour.
        if (span.start > at)
            put(at, span.start, base);
        QTextCharFormat colored = base;
        colored.setForeground(CodeHighlightPalette::chatColor(span.role, m_palette));
        put(span.start, span.start + span.length, colored);
        at = span.start + span.length;
    }
    put(at, text.size(), base);
    cursor.endEditBlock();
    return doc;
}

std::shared_ptr<QTextDocument> MarkdownDocumentBuilder::tableDocument(const MarkdownBlock& table) const
{
    auto doc = newDocument();
    QTextCursor cursor(doc.get());
    // The document holds only the table, inserted at its start.
    cursor.beginEditBlock();
    insertTable(cursor, table);
    cursor.endEditBlock();
    return doc;
}
