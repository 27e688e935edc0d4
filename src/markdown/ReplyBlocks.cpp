/*
 * Walks a reply line by line with one open-fence state. Lines outside a fence collect into prose,
 * and a fence line flushes that prose and opens code. The matching closing fence emits a code
 * block carrying the opening fence's language. A fence still open at the end goes through the same
 * close, so unterminated code still becomes a code block.
 */
#include "markdown/ReplyBlocks.h"

namespace ReplyBlocks {

std::vector<Block> split(const QString& text)
{
    std::vector<Block> blocks;
    QString prose;
    QString code;
    std::optional<FenceLine> open;

    auto flushProse = [&] {
        if (!prose.isEmpty())
            blocks.push_back(Block{Block::Kind::markdown, prose, std::nullopt});
        prose.clear();
    };
    auto closeCode = [&] {
        // Each collected line got a trailing line feed; chopping one leaves "a\nb" for two lines.
        if (code.endsWith(QLatin1Char('\n')))
            code.chop(1);
        blocks.push_back(Block{Block::Kind::code, code, open->language});
        code.clear();
        open.reset();
    };

    const qsizetype n = text.size();
    qsizetype start = 0;
    while (true) {
        // Lines end at line feeds that are characters of their own: a CR LF pair does not split.
        qsizetype end = start;
        while (end < n &&
               !(text.at(end) == QLatin1Char('\n') && (end == 0 || text.at(end - 1) != QLatin1Char('\r'))))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        const std::optional<FenceLine> fence = fenceLine(line);
        if (!open) {
            if (fence) {
                flushProse();
                open = fence;
            } else {
                prose += line;
                prose += QLatin1Char('\n');
            }
        } else if (fence && fence->closes(*open)) {
            closeCode();
        } else {
            code += line;
            code += QLatin1Char('\n');
        }
        // A text ending in a line feed runs once more for the empty last line, which adds a lone
        // line feed to the prose.
        if (end >= n)
            break;
        start = end + 1;
    }
    if (open)
        closeCode();
    flushProse();
    return blocks;
}

bool isBlank(const QString& prose)
{
    for (const QChar c : prose) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace ReplyBlocks
