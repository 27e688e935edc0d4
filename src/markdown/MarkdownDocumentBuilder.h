#pragma once

#include "markdown/MarkdownBlock.h"
#include "markdown/MarkdownTheme.h"

#include <QPalette>
#include <QString>
#include <QTextBlockFormat>

#include <memory>
#include <vector>

class QTextCursor;
class QTextDocument;
class QTextList;

// One rendered piece of a Markdown text. Consecutive prose blocks share one text document; every
// top-level code block and table is a piece of its own, shown in its own sideways-scrolling widget.
struct MarkdownSegment
{
    enum class Kind
    {
        text,
        code,
        table
    };
    Kind kind = Kind::text;
    int firstBlock = 0; // [firstBlock, endBlock): the top-level blocks it shows
    int endBlock = 0;
    std::shared_ptr<QTextDocument> document;
    std::vector<int> blockPositions; // text: where each of its blocks starts in the document
    // text, when its last block is a list: where each of that list's items starts in the document
    std::vector<int> lastListItems;
    QString code;     // code: the raw code, for copying
    QString language; // code: the fence's language word as written
};

// Builds the block model into styled text documents (cursor, char/block/list/table formats) with a theme
// and a palette. Raw HTML is never interpreted, images load nothing (their alt text shows), and link
// anchors carry the address as written; whether a click opens it is the view's decision.
class MarkdownDocumentBuilder
{
public:
    MarkdownDocumentBuilder(const MarkdownTheme& theme, const QPalette& palette);

    // Segments for `blocks`, the first showing block `firstIndex` (used by the incremental path).
    std::vector<MarkdownSegment> build(const std::vector<MarkdownBlock>& blocks, int firstIndex = 0) const;

    // The one segment showing blocks [first, end): a code block or a table alone, or a run of prose blocks.
    MarkdownSegment buildSegment(const std::vector<MarkdownBlock>& blocks, int first, int end) const;

    // Appends blocks [first, end) of `blocks` to the end of a text segment's document.
    void appendText(MarkdownSegment& segment, const std::vector<MarkdownBlock>& blocks, int first,
                    int end) const;
    // Appends the items from `firstItem` on of `list`, the text segment's last block, to its document,
    // which holds that list's items before `firstItem` (and nothing after them), as they would be built.
    // `intoLastBlock`: the document ends instead with the emptied first block of item `firstItem`, still
    // in the list, which that item's first block is built into.
    void appendListItems(MarkdownSegment& segment, const MarkdownBlock& list, int firstItem,
                         bool intoLastBlock = false) const;

    // A fresh document with the theme's defaults.
    std::shared_ptr<QTextDocument> newDocument() const;
    // The highlighted code of a code block, monospaced, not wrapped.
    std::shared_ptr<QTextDocument> codeDocument(const QString& code, const QString& language) const;
    std::shared_ptr<QTextDocument> tableDocument(const MarkdownBlock& table) const;

    const MarkdownTheme& theme() const { return m_theme; }
    const QPalette& palette() const { return m_palette; }

    // Whether a top-level block gets a segment of its own.
    static bool isOwnSegment(const MarkdownBlock& block);

    // A text document numbers and lays out every item of a list object again each time one joins it, so
    // a list's items go into consecutive list objects of at most this many items each.
    static constexpr int listObjectItems = 50;
    // Whether a numbered list writes its numbers itself rather than have its list objects count them:
    // one not starting at 1, one in several list objects, or a part of a longer list.
    static bool writesOwnNumbers(const MarkdownBlock& list);

private:
    struct Context;
    QTextBlockFormat blockFormat(const Context& context, const MarkdownTheme::BlockStyle& style,
                                 bool lineSpacing = true) const;
    void startBlock(QTextCursor& cursor, QTextBlockFormat format, Context& context, bool& first) const;
    void appendBlock(QTextCursor& cursor, const MarkdownBlock& block, Context& context, bool& first) const;
    void appendItem(QTextCursor& cursor, const MarkdownBlock& item, Context& context, bool& first) const;
    // The items of a list from `firstItem` on, continuing `existing` (the list object of the items
    // before, if any); `itemPositions` (if given) gets where each item starts.
    void appendList(QTextCursor& cursor, const MarkdownBlock& list, Context& context, bool& first,
                    int firstItem, QTextList* existing, std::vector<int>* itemPositions) const;
    void appendLeaf(QTextCursor& cursor, const MarkdownBlock& block, QTextBlockFormat format,
                    Context& context, bool& first, qreal em, QFont::Weight weight) const;
    void appendInlines(QTextCursor& cursor, const std::vector<MarkdownInline>& inlines,
                       const Context& context, qreal em, QFont::Weight weight) const;
    void insertTable(QTextCursor& cursor, const MarkdownBlock& table) const;

    MarkdownTheme m_theme;
    QPalette m_palette;
};
