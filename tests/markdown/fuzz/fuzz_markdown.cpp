// Fuzz harness for the Markdown path outside text takes: repair, reply splitting, parsing into the block
// model (whole and incrementally, in pieces), building the styled documents, and both highlighters.
// The incremental parse must always equal the whole parse; a difference aborts.

#include "markdown/CodeHighlighter.h"
#include "markdown/IncrementalMarkdown.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "markdown/MarkdownParser.h"
#include "markdown/MarkdownTheme.h"
#include "markdown/ReplyBlocks.h"
#include "markdown/StreamingMarkdownRepair.h"

#include <QGuiApplication>
#include <QPalette>

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts rather than asserting, so a failed check stops the run in any build, and the fuzzer
// records the input.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Created on the first call and never deleted. argc and argv are static because QGuiApplication
// requires them to stay valid for its whole life. The palette read at 590 comes from this
// application.
QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "fuzz_markdown";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

const char* languages[] = {"", "swift", "python", "json", "yaml", "html", "css", "go", "rb", "typescript"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString repaired = repairStreamingMarkdown(text);
    // Repair may shorten the text by at most one character.
    check(repaired.size() >= text.size() - 1);
    for (const ReplyBlocks::Block& block : ReplyBlocks::split(repaired)) {
        if (block.kind == ReplyBlocks::Block::Kind::code) {
            const auto spans = CodeHighlighter::chatCodeSpans(block.text, block.language.value_or(QString()));
            for (const auto& s : spans)
                check(s.start >= 0 && s.length > 0 && s.start + s.length <= block.text.size());
        }
    }
    // Picks one of the ten language names by input size. For example, a 23-byte input gives index
    // 3 ("json"), and sizes that are multiples of ten use the empty name.
    const QString language = QString::fromLatin1(languages[size % (sizeof(languages) / sizeof(*languages))]);
    for (const auto& s : CodeHighlighter::highlightCode(text, language))
        check(s.start >= 0 && s.length > 0 && s.start + s.length <= text.size());

    const std::vector<MarkdownBlock> blocks = MarkdownParser::parse(text);

    // Streamed in pieces, the parse must match at every step.
    IncrementalMarkdown incremental;
    // The step is a fifth of the text, and at least 1. For 12 characters the step is 2: the same
    // IncrementalMarkdown sees prefixes of 2, 4, 6, 8 and 10, then the whole text at 586.
    const qsizetype step = qMax<qsizetype>(1, text.size() / 5);
    for (qsizetype end = step; end < text.size(); end += step) {
        const QString prefix = text.left(end);
        incremental.update(prefix);
        check(incremental.blocks() == MarkdownParser::parse(prefix));
    }
    incremental.update(text);
    check(incremental.blocks() == blocks);

    // Both themes build styled segments from the same whole-text parse. Each segment needs a
    // document and a non-empty block range.
    for (const MarkdownTheme& theme : {MarkdownTheme::reply(), MarkdownTheme::fileView()}) {
        const MarkdownDocumentBuilder builder(theme, application().palette());
        const auto segments = builder.build(blocks);
        for (const MarkdownSegment& s : segments)
            check(s.document != nullptr && s.firstBlock < s.endBlock);
    }
    return 0;
}
