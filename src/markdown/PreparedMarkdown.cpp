/*
 * Parses a Markdown text, cuts its top-level blocks into pieces, and compares the result with the
 * previous prepared text so that unchanged leading and trailing pieces can be reused. prepare runs
 * the parser, LongTextCut::cutTopLevel and then cut, whose sizes come from measureProse and
 * inlineChars. Kept-piece counts are found by comparing piece records first and then the blocks
 * each covers. Prepared texts are freed on a one-thread pool so the caller's thread does not pay
 * for tearing down the block tree.
 */
#include "markdown/PreparedMarkdown.h"

#include "markdown/LongTextCut.h"
#include "markdown/MarkdownParser.h"

#include <QThreadPool>

namespace {

// Each run counts its text plus one, so runs "ab" and "c" measure 5, and an empty run still counts
// one.
qsizetype inlineChars(const std::vector<MarkdownInline>& inlines)
{
    qsizetype n = 0;
    for (const MarkdownInline& run : inlines)
        n += run.text.size() + 1;
    return n;
}

// Leaf blocks and characters of a prose block, walked without recursion (nesting is capped, but a
// list of lists still has many levels of children).
void measureProse(const MarkdownBlock& top, int& units, qsizetype& chars)
{
    // An explicit stack; children are pushed in reverse so they pop, and are measured, in document
    // order.
    std::vector<const MarkdownBlock*> stack{&top};
    while (!stack.empty()) {
        const MarkdownBlock* block = stack.back();
        stack.pop_back();
        switch (block->kind) {
        case MarkdownBlock::Kind::quote:
        case MarkdownBlock::Kind::list:
        case MarkdownBlock::Kind::item:
            for (auto it = block->children.rbegin(); it != block->children.rend(); ++it)
                stack.push_back(&*it);
            // An item with no children still counts as one unit.
            if (block->kind == MarkdownBlock::Kind::item && block->children.empty())
                ++units;
            break;
        case MarkdownBlock::Kind::code:
        case MarkdownBlock::Kind::html:
            // One unit per line: a text with two line feeds is three units.
            units += int(block->code.count(QLatin1Char('\n'))) + 1;
            chars += block->code.size();
            break;
        case MarkdownBlock::Kind::table:
            // A table counts its rows as units and the inline characters of every cell.
            units += int(block->rows.size());
            for (const auto& row : block->rows)
                for (const auto& cell : row)
                    chars += inlineChars(cell);
            break;
        default:
            // Every other kind counts as one leaf block with its inline characters.
            ++units;
            chars += inlineChars(block->inlines);
            break;
        }
    }
}

// Code blocks and tables always get a piece of their own.
bool isOwnPiece(const MarkdownBlock& block)
{
    return block.kind == MarkdownBlock::Kind::code || block.kind == MarkdownBlock::Kind::table;
}

} // namespace

std::vector<PreparedMarkdown::Piece> PreparedMarkdown::cut(const std::vector<MarkdownBlock>& blocks,
                                                           qsizetype pieceChars)
{
    std::vector<Piece> pieces;
    const int n = int(blocks.size());
    for (int i = 0; i < n;) {
        const MarkdownBlock& block = blocks[size_t(i)];
        Piece piece;
        piece.firstBlock = i;
        if (isOwnPiece(block)) {
            if (block.kind == MarkdownBlock::Kind::code) {
                piece.kind = Piece::Kind::code;
                // Units are the line feeds alone, with no +1: "a\nb" gives one unit.
                piece.units = int(block.code.count(QLatin1Char('\n')));
                piece.chars = block.code.size();
            } else {
                piece.kind = Piece::Kind::table;
                measureProse(block, piece.units, piece.chars);
            }
            // A code block or table closes its piece at once.
            piece.endBlock = ++i;
            pieces.push_back(piece);
            continue;
        }
        // The first block always joins, so a single block over the limits still gets a piece and
        // the loop always advances. Limits are checked before adding, so a piece can overshoot:
        // with pieceChars 6000, blocks of 5000 and 5000 chars share a piece of 10000, and a third
        // block starts the next.
        while (i < n && !isOwnPiece(blocks[size_t(i)]) &&
               (i == piece.firstBlock || (piece.chars < pieceChars && piece.units < textPieceUnits))) {
            measureProse(blocks[size_t(i)], piece.units, piece.chars);
            ++i;
        }
        piece.endBlock = i;
        pieces.push_back(piece);
    }
    return pieces;
}

std::shared_ptr<const PreparedMarkdown>
PreparedMarkdown::prepare(const QString& text, const std::shared_ptr<const PreparedMarkdown>& previous,
                          qsizetype pieceChars)
{
    auto prepared = std::make_shared<PreparedMarkdown>();
    prepared->text = text;
    prepared->blocks = MarkdownParser::parse(text);
    LongTextCut::cutTopLevel(prepared->blocks);
    prepared->pieces = cut(prepared->blocks, pieceChars);
    if (previous) {
        // Held weakly: the new text does not keep the previous one alive.
        prepared->basis = previous;
        const size_t count = std::min(previous->pieces.size(), prepared->pieces.size());
        size_t kept = 0;
        // A leading piece is kept only when its record and every block it covers compare equal;
        // the first mismatch stops the walk, so keptPieces counts an unbroken prefix.
        for (; kept < count; ++kept) {
            const Piece& now = prepared->pieces[kept];
            if (!(now == previous->pieces[kept]))
                break;
            bool same = true;
            for (int b = now.firstBlock; b < now.endBlock && same; ++b)
                same = prepared->blocks[size_t(b)] == previous->blocks[size_t(b)];
            if (!same)
                break;
        }
        prepared->keptPieces = int(kept);
        // The same from the end, where block indices differ by what the change added or removed.
        const auto& oldPieces = previous->pieces;
        const auto& newPieces = prepared->pieces;
        size_t tail = 0;
        // kept + tail < count keeps the tail from overlapping the kept head: with 5 old and 6 new
        // pieces of which 3 are kept, at most 2 trailing pieces can be kept.
        for (; kept + tail < count; ++tail) {
            const Piece& now = newPieces[newPieces.size() - 1 - tail];
            const Piece& was = oldPieces[oldPieces.size() - 1 - tail];
            // Trailing pieces compare block counts rather than firstBlock, which shifts with every
            // block inserted or removed earlier.
            if (now.kind != was.kind || now.units != was.units || now.chars != was.chars ||
                now.endBlock - now.firstBlock != was.endBlock - was.firstBlock)
                break;
            bool same = true;
            for (int b = 0; b < now.endBlock - now.firstBlock && same; ++b)
                same = prepared->blocks[size_t(now.firstBlock + b)] ==
                       previous->blocks[size_t(was.firstBlock + b)];
            if (!same)
                break;
        }
        prepared->keptTailPieces = int(tail);
    }
    return prepared;
}

QThreadPool* PreparedMarkdown::releasePool()
{
    // Never deleted: a QThreadPool waits for its jobs when it goes, and the end of the process need
    // not wait for memory to be freed.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("kavri-markdown-release"));
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

void PreparedMarkdown::releaseInBackground(std::shared_ptr<const PreparedMarkdown>&& prepared)
{
    if (!prepared)
        return;
    // The job takes over the caller's reference; if it was the last one, the blocks are destroyed
    // on the pool thread when reset runs.
    releasePool()->start([held = std::move(prepared)]() mutable { held.reset(); });
}
