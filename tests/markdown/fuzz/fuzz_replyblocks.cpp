// Fuzz harness for a streamed reply's prose and code blocks: the text is fed as it grows, cut where the
// input's first bytes say (inside a "\r\n" pair, a fence or a surrogate pair as well), and after every
// piece the blocks must be those a whole reading of the text so far gives, with the blocks before the
// reported first change unchanged. A text that does not grow the last one is read whole. A difference
// aborts.

#include "markdown/IncrementalReplyBlocks.h"
#include "markdown/ReplyBlocks.h"
#include "markdown/StreamingMarkdownRepair.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<ReplyBlocks::Block> wholeBlocks(QString text)
{
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return ReplyBlocks::split(repairStreamingMarkdown(text));
}

void feed(IncrementalReplyBlocks& reply, std::vector<ReplyBlocks::Block>& before, const QString& text)
{
    const int firstChanged = reply.update(text);
    const std::vector<ReplyBlocks::Block> whole = wholeBlocks(text);
    check(reply.blocks() == whole);
    check(firstChanged >= 0);
    for (std::size_t i = 0; i < std::size_t(firstChanged) && i < before.size(); ++i)
        check(i < whole.size() && before[i] == whole[i]);
    before = whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first bytes give the lengths of the pieces, the rest is the reply.
    constexpr size_t cutBytes = 8;
    if (size < cutBytes)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + cutBytes), qsizetype(size - cutBytes));

    IncrementalReplyBlocks reply;
    std::vector<ReplyBlocks::Block> before;
    qsizetype end = 0;
    for (size_t piece = 0; end < text.size(); ++piece) {
        // A piece of 1 to 32 characters, or the rest of the text once the lengths run out.
        end = piece < cutBytes ? std::min(text.size(), end + 1 + data[piece] % 32) : text.size();
        feed(reply, before, text.left(end));
    }
    // The last text again (a delta that brought nothing), then a shorter one, read whole, and the whole
    // text after a clear().
    feed(reply, before, text);
    feed(reply, before, text.left(text.size() / 2));
    reply.clear();
    before.clear();
    feed(reply, before, text);
    return 0;
}
