#pragma once

#include "markdown/MarkdownBlock.h"

#include <QString>

#include <memory>
#include <vector>

class QThreadPool;

// A Markdown text parsed and cut into the pieces the renderer shows, with what each piece holds (enough
// to guess its height before it is built). Plain values only: made on a worker thread and handed to a
// `MarkdownPieceColumn`, which builds only the pieces near the view.
//
// The cut is that of the renderer (consecutive prose blocks share one piece; every top-level code block
// and table is a piece of its own), except that a long run of prose is cut again at a top-level block
// boundary once a piece holds `textPieceChars` characters or `textPieceUnits` leaf blocks (a long list,
// whose parts are top-level blocks of their own, of short items), so no single piece costs what a whole
// book costs to build and lay out.
struct PreparedMarkdown
{
    static constexpr qsizetype textPieceChars = 6000;
    static constexpr int textPieceUnits = 200;

    struct Piece
    {
        enum class Kind : std::uint8_t
        {
            text,
            code,
            table
        };
        Kind kind = Kind::text;
        int firstBlock = 0; // [firstBlock, endBlock): the top-level blocks it shows
        int endBlock = 0;
        int units = 0; // text: paragraphs, headings, items and other leaf blocks; code: lines; table: rows
        qsizetype chars = 0; // the characters of text it shows

        bool operator==(const Piece&) const = default;
    };

    QString text;
    std::vector<MarkdownBlock> blocks;
    std::vector<Piece> pieces;
    // How many leading pieces show exactly what the same pieces of `basis` show (0 without a basis).
    int keptPieces = 0;
    // How many trailing pieces, after those, show exactly what the trailing pieces of `basis` show.
    int keptTailPieces = 0;
    std::weak_ptr<const PreparedMarkdown> basis;

    // Parses and cuts `text`; `previous` (may be null) is the text shown now, so that the pieces before
    // the first change keep what was built for them.
    static std::shared_ptr<const PreparedMarkdown>
    prepare(const QString& text, const std::shared_ptr<const PreparedMarkdown>& previous,
            qsizetype pieceChars = textPieceChars);
    // Lets go of `prepared` on a pool thread of its own. The parse of a long text is a tree of many
    // small blocks: freeing that of 15 MB held the window's thread over a second on every rewrite and
    // append of the shown file. Whoever else still holds it lets it go where they are.
    static void releaseInBackground(std::shared_ptr<const PreparedMarkdown>&& prepared);
    // Where they go (one thread: freeing is bound by memory, and their order does not matter).
    static QThreadPool* releasePool();

    // The pieces of `blocks` (exposed for tests).
    static std::vector<Piece> cut(const std::vector<MarkdownBlock>& blocks,
                                  qsizetype pieceChars = textPieceChars);
};
