#include "markdown/MarkdownParser.h"

#include "markdown/MarkdownFence.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Node types the GFM extensions register at start-up.
extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace MarkdownParser {

namespace {

void registerExtensions()
{
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

// Where the parser's tree lives while its blocks are read: slabs of its own, let go together once the
// blocks are out. A tree is a few hundred thousand small blocks for each MB parsed; freed one by one, they
// left the heap of the thread that parsed riddled with holes between the blocks that were kept, and the
// system went on counting the holes as resident. The slabs of a long text are large enough to be mapped
// on their own, so letting them go gives their pages back. One arena per parse, reached through the thread
// that parses (the parser's allocator takes no context), so parses on other threads never share one.
class TreeArena
{
public:
    TreeArena() : m_outer(std::exchange(s_current, this)) {}
    ~TreeArena()
    {
        s_current = m_outer;
        for (void* slab : m_slabs)
            std::free(slab);
    }
    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;

    static cmark_mem* allocator()
    {
        static cmark_mem mem{&TreeArena::zeroed, &TreeArena::resized, &TreeArena::released};
        return &mem;
    }

private:
    // Slabs double from the first size to the largest: a short text (a streamed reply's tail, parsed
    // again with each delta) takes one small slab, a long one soon takes slabs mapped on their own.
    static constexpr std::size_t firstSlabSize = 64 << 10;
    static constexpr std::size_t largestSlabSize = 1 << 20;
    // Each block starts with its size, so that a resize knows how much to copy.
    static constexpr std::size_t header = alignof(std::max_align_t);

    static std::size_t rounded(std::size_t size) { return (size + header - 1) / header * header; }
    static std::size_t& sizeOf(void* block)
    {
        return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - header);
    }

    void* take(std::size_t size)
    {
        const std::size_t needed = header + rounded(size);
        if (needed > m_left) {
            const std::size_t slab = std::max(needed, m_slabSize);
            m_slabSize = std::min(m_slabSize * 2, largestSlabSize);
            char* memory = static_cast<char*>(std::malloc(slab));
            if (!memory)
                std::abort(); // as the parser's own allocator does: it never expects to be refused
            m_slabs.push_back(memory);
            m_next = memory;
            m_left = slab;
        }
        void* block = m_next + header;
        m_next += needed;
        m_left -= needed;
        sizeOf(block) = size;
        return block;
    }

    static void* zeroed(std::size_t count, std::size_t size)
    {
        if (size != 0 && count > std::numeric_limits<std::size_t>::max() / 2 / size)
            std::abort();
        void* block = s_current->take(count * size);
        std::memset(block, 0, count * size);
        return block;
    }

    static void* resized(void* block, std::size_t size)
    {
        TreeArena* arena = s_current;
        if (!block)
            return arena->take(size);
        const std::size_t old = sizeOf(block);
        if (rounded(size) <= rounded(old)) {
            sizeOf(block) = size;
            return block;
        }
        // The last block taken grows in place while its slab has room (a buffer growing as it fills).
        char* end = static_cast<char*>(block) + rounded(old);
        if (end == arena->m_next && rounded(size) - rounded(old) <= arena->m_left) {
            arena->m_next += rounded(size) - rounded(old);
            arena->m_left -= rounded(size) - rounded(old);
            sizeOf(block) = size;
            return block;
        }
        void* moved = arena->take(size);
        std::memcpy(moved, block, old);
        return moved;
    }

    static void released(void*) {}

    static thread_local TreeArena* s_current;
    TreeArena* m_outer;
    std::vector<void*> m_slabs;
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_slabSize = firstSlabSize;
};

thread_local TreeArena* TreeArena::s_current = nullptr;

struct ParserDeleter
{
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter
{
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter
{
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

// The characters that can start markup inside a line. A very long line carries each of them through
// the parser as a stand-in from the private use area, so the parser sees one run of plain text: a
// backslash escape per character would cost a node each (hundreds of bytes per character of a line
// made mostly of markup). The stand-ins are only used for a text that holds none of them.
constexpr QStringView kLineMarkup = u"\\`*_[]<>!&~|";
constexpr char16_t kFirstStandIn = 0xF8E0;

bool isStandIn(QChar c)
{
    return c.unicode() >= kFirstStandIn && c.unicode() < kFirstStandIn + kLineMarkup.size();
}

QString restoreStandIns(QString text)
{
    for (QChar& c : text) {
        if (isStandIn(c))
            c = kLineMarkup.at(c.unicode() - kFirstStandIn);
    }
    return text;
}

QString literal(cmark_node* node, bool standIns)
{
    const char* text = cmark_node_get_literal(node);
    if (!text)
        return QString();
    return standIns ? restoreStandIns(QString::fromUtf8(text)) : QString::fromUtf8(text);
}

QString url(cmark_node* node, bool standIns)
{
    const char* text = cmark_node_get_url(node);
    if (!text)
        return QString();
    return standIns ? restoreStandIns(QString::fromUtf8(text)) : QString::fromUtf8(text);
}

bool isTaskItem(cmark_node* node)
{
    return qstrcmp(cmark_node_get_type_string(node), "tasklist") == 0;
}

// Walks the cmark tree once with its iterator (no recursion) and builds the block model.
class Converter
{
public:
    // `standIns`: the text went through the parser with long lines' markup replaced by stand-ins.
    explicit Converter(bool standIns) : m_standIns(standIns) {}

    std::vector<MarkdownBlock> run(cmark_node* document)
    {
        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER)
                enter(node, iter.get());
            else
                exit(node);
        }
        return std::move(m_top);
    }

private:
    // The block list new blocks go into.
    std::vector<MarkdownBlock>& currentList()
    {
        return m_containers.empty() ? m_top : m_containers.back().block->children;
    }

    MarkdownBlock& addBlock(MarkdownBlock::Kind kind, cmark_node* node)
    {
        std::vector<MarkdownBlock>& list = currentList();
        list.emplace_back();
        MarkdownBlock& block = list.back();
        block.kind = kind;
        block.startLine = cmark_node_get_start_line(node);
        block.endLine = cmark_node_get_end_line(node);
        return block;
    }

    void enterContainer(MarkdownBlock::Kind kind, cmark_node* node)
    {
        // Beyond the depth cap the container's content joins the deepest container as it is.
        if (int(m_containers.size()) >= maxDepth) {
            m_containers.push_back(Container{m_containers.back().block, true});
            return;
        }
        MarkdownBlock& block = addBlock(kind, node);
        m_containers.push_back(Container{&block, false});
    }

    void beginInlines(std::vector<MarkdownInline>* target, cmark_node* node)
    {
        m_inlines = target;
        m_inlineOwner = node;
        m_styles = {};
        m_links.clear();
    }

    void addRun(MarkdownInline::Kind kind, QString text)
    {
        if (!m_inlines)
            return;
        if (m_imageDepth > 0) { // everything inside an image is its alt text
            if (kind == MarkdownInline::Kind::softBreak || kind == MarkdownInline::Kind::hardBreak)
                text = QStringLiteral(" ");
            m_inlines->back().text += text;
            return;
        }
        MarkdownInline run;
        run.kind = kind;
        run.text = std::move(text);
        run.styles = currentStyles();
        if (!m_links.empty())
            run.url = m_links.back();
        // Neighbouring text with the same look is one run.
        if (kind == MarkdownInline::Kind::text && !m_inlines->empty()) {
            MarkdownInline& last = m_inlines->back();
            if (last.kind == run.kind && last.styles == run.styles && last.url == run.url) {
                last.text += run.text;
                return;
            }
        }
        m_inlines->push_back(std::move(run));
    }

    std::uint8_t currentStyles() const
    {
        std::uint8_t s = 0;
        if (m_styles.emphasis > 0)
            s |= MarkdownInline::emphasis;
        if (m_styles.strong > 0)
            s |= MarkdownInline::strong;
        if (m_styles.strike > 0)
            s |= MarkdownInline::strikethrough;
        return s;
    }

    void enter(cmark_node* node, cmark_iter*)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            enterContainer(MarkdownBlock::Kind::quote, node);
            return;
        case CMARK_NODE_LIST: {
            enterContainer(MarkdownBlock::Kind::list, node);
            MarkdownBlock* list = m_containers.back().block;
            if (!m_containers.back().flattened) {
                list->ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
                list->start = cmark_node_get_list_start(node);
                list->tight = cmark_node_get_list_tight(node) != 0;
            }
            return;
        }
        case CMARK_NODE_ITEM: {
            // An item goes into its list; a list flattened by the depth cap takes its items' blocks.
            enterContainer(MarkdownBlock::Kind::item, node);
            MarkdownBlock* item = m_containers.back().block;
            if (!m_containers.back().flattened && isTaskItem(node)) {
                item->task = cmark_gfm_extensions_get_tasklist_item_checked(node)
                                 ? MarkdownBlock::Task::checked
                                 : MarkdownBlock::Task::unchecked;
            }
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            MarkdownBlock& block = addBlock(MarkdownBlock::Kind::code, node);
            block.code = literal(node, m_standIns);
            int length = 0, offset = 0;
            char fenceChar = 0;
            block.fenced = cmark_node_get_fenced(node, &length, &offset, &fenceChar) != 0;
            const char* info = cmark_node_get_fence_info(node);
            block.info = info ? QString::fromUtf8(info).trimmed() : QString();
            qsizetype word = 0;
            while (word < block.info.size() && !block.info.at(word).isSpace())
                ++word;
            block.language = block.info.left(word);
            return;
        }
        case CMARK_NODE_HTML_BLOCK: {
            MarkdownBlock& block = addBlock(MarkdownBlock::Kind::html, node);
            block.code = literal(node, m_standIns);
            return;
        }
        case CMARK_NODE_PARAGRAPH: {
            // A paragraph inside a table cell does not exist; inside items and quotes it is a block.
            MarkdownBlock& block = addBlock(MarkdownBlock::Kind::paragraph, node);
            beginInlines(&block.inlines, node);
            return;
        }
        case CMARK_NODE_HEADING: {
            MarkdownBlock& block = addBlock(MarkdownBlock::Kind::heading, node);
            block.level = qBound(1, cmark_node_get_heading_level(node), 6);
            beginInlines(&block.inlines, node);
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            addBlock(MarkdownBlock::Kind::thematicBreak, node);
            return;
        case CMARK_NODE_TEXT:
            addRun(MarkdownInline::Kind::text, literal(node, m_standIns));
            return;
        case CMARK_NODE_SOFTBREAK:
            addRun(MarkdownInline::Kind::softBreak, QStringLiteral(" "));
            return;
        case CMARK_NODE_LINEBREAK:
            addRun(MarkdownInline::Kind::hardBreak, QStringLiteral("\n"));
            return;
        case CMARK_NODE_CODE:
            addRun(MarkdownInline::Kind::code, literal(node, m_standIns));
            return;
        case CMARK_NODE_HTML_INLINE:
            addRun(MarkdownInline::Kind::rawHtml, literal(node, m_standIns));
            return;
        case CMARK_NODE_EMPH:
            ++m_styles.emphasis;
            return;
        case CMARK_NODE_STRONG:
            ++m_styles.strong;
            return;
        case CMARK_NODE_LINK:
            m_links.push_back(url(node, m_standIns));
            return;
        case CMARK_NODE_IMAGE:
            if (m_imageDepth == 0 && m_inlines) {
                MarkdownInline run;
                run.kind = MarkdownInline::Kind::image;
                run.styles = currentStyles();
                run.url = url(node, m_standIns);
                m_inlines->push_back(std::move(run));
            }
            ++m_imageDepth;
            return;
        default:
            break;
        }
        if (type == CMARK_NODE_STRIKETHROUGH) {
            ++m_styles.strike;
        } else if (type == CMARK_NODE_TABLE) {
            MarkdownBlock& block = addBlock(MarkdownBlock::Kind::table, node);
            const int columns = cmark_gfm_extensions_get_table_columns(node);
            const uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
            for (int c = 0; c < columns; ++c) {
                const uint8_t a = aligns ? aligns[c] : 0;
                block.alignments.push_back(a == 'l'   ? MarkdownAlignment::left
                                           : a == 'c' ? MarkdownAlignment::center
                                           : a == 'r' ? MarkdownAlignment::right
                                                      : MarkdownAlignment::none);
            }
            m_table = &block;
        } else if (type == CMARK_NODE_TABLE_ROW) {
            if (m_table)
                m_table->rows.emplace_back();
        } else if (type == CMARK_NODE_TABLE_CELL) {
            if (m_table && !m_table->rows.empty()) {
                m_table->rows.back().emplace_back();
                beginInlines(&m_table->rows.back().back(), node);
            }
        }
    }

    void exit(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
            if (!m_containers.empty())
                m_containers.pop_back();
            return;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            if (m_inlineOwner == node)
                m_inlines = nullptr;
            return;
        case CMARK_NODE_EMPH:
            --m_styles.emphasis;
            return;
        case CMARK_NODE_STRONG:
            --m_styles.strong;
            return;
        case CMARK_NODE_LINK:
            if (!m_links.empty())
                m_links.pop_back();
            return;
        case CMARK_NODE_IMAGE:
            --m_imageDepth;
            return;
        default:
            break;
        }
        if (type == CMARK_NODE_STRIKETHROUGH) {
            --m_styles.strike;
        } else if (type == CMARK_NODE_TABLE) {
            m_table = nullptr;
        } else if (type == CMARK_NODE_TABLE_CELL) {
            if (m_inlineOwner == node)
                m_inlines = nullptr;
        }
    }

    struct Container
    {
        MarkdownBlock* block;
        bool flattened; // past the depth cap: stands for the deepest real container
    };
    struct Styles
    {
        int emphasis = 0;
        int strong = 0;
        int strike = 0;
    };

    std::vector<MarkdownBlock> m_top;
    bool m_standIns;
    std::vector<Container> m_containers;
    std::vector<MarkdownInline>* m_inlines = nullptr;
    cmark_node* m_inlineOwner = nullptr;
    MarkdownBlock* m_table = nullptr;
    Styles m_styles;
    std::vector<QString> m_links;
    int m_imageDepth = 0;
};

// The parser's inline pass slows down by the square of a paragraph's length when emphasis and links
// alternate over it. A line this long is no hand-written Markdown: outside code fences its inline markup
// is taken as written (carried by stand-ins, or escaped when the text holds stand-in characters), so it
// shows as the text it is and costs linear time.
constexpr qsizetype longLine = 64 * 1024;

struct LongLinesGuarded
{
    QString text;
    bool standIns = false;
};

LongLinesGuarded guardLongLines(const QString& markdown)
{
    if (markdown.size() <= longLine)
        return {markdown, false};
    const bool standIns = std::none_of(markdown.begin(), markdown.end(), isStandIn);
    QString out;
    bool copying = false; // nothing escaped yet: the text is returned as it is
    std::optional<MarkdownFence> open;
    const qsizetype n = markdown.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && markdown.at(end) != QLatin1Char('\n') && markdown.at(end) != QLatin1Char('\r'))
            ++end;
        if (end < n)
            ++end; // the line keeps its terminator (a CR LF pair keeps its LF as the next, empty line)
        const QStringView line = QStringView(markdown).mid(start, end - start);
        const auto fence = MarkdownFence::scan(line);
        if (fence && !open) {
            open = fence;
        } else if (fence && open) {
            if (fence->closes(*open))
                open.reset();
        } else if (!open && line.size() > longLine) {
            if (!copying) {
                out.reserve(n + n / 8);
                out += QStringView(markdown).first(start);
                copying = true;
            }
            for (const QChar c : line) {
                const qsizetype markup = kLineMarkup.indexOf(c);
                if (markup < 0) {
                    out += c;
                } else if (standIns) {
                    out += QChar(char16_t(kFirstStandIn + markup));
                } else {
                    out += QLatin1Char('\\');
                    out += c;
                }
            }
            start = end;
            continue;
        }
        if (copying)
            out += line;
        start = end;
    }
    if (!copying)
        return {markdown, false};
    return {out, standIns};
}

} // namespace

std::vector<MarkdownBlock> parse(const QString& markdown)
{
    registerExtensions();
    // Declared first, so the parser and its tree are done with before their memory goes.
    const TreeArena arena;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, TreeArena::allocator()));
    for (const char* name : {"autolink", "strikethrough", "tagfilter", "tasklist", "table"}) {
        if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), ext);
    }
    const LongLinesGuarded guarded = guardLongLines(markdown);
    const QByteArray utf8 = guarded.text.toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return {};
    return Converter(guarded.standIns).run(document.get());
}

QString plainText(const std::vector<MarkdownInline>& inlines)
{
    QString text;
    for (const MarkdownInline& run : inlines)
        text += run.text;
    return text;
}

} // namespace MarkdownParser
