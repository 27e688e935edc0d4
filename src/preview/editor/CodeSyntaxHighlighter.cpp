#include "preview/editor/CodeSyntaxHighlighter.h"

#include "markdown/CodeHighlightPalette.h"
#include "markdown/CodeStringScan.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

using CodeHighlighter::Role;

namespace {

// The state the string scan is in at a block's start, from which a scan may go on: where the scan
// position is (past the block's start when a string runs into it), the failure marks still ahead, and
// the quote kinds that failed for want of a partner up to the end of the text (`endKinds`, a bit per
// kind; every later quote of such a kind fails too). Positions are relative to the block's start, so an
// edit before the block leaves them true.
struct ScanState
{
    int resume = 0;
    quint8 endKinds = 0;
    std::array<int, 3> marks{-1, -1, -1};
    bool operator==(const ScanState&) const = default;
};

struct KeptNode;

// What a block holds beyond its packed state: its place among the coloured blocks, and a state too
// large to pack. Most blocks of a long text have none.
class BlockData final : public QTextBlockUserData
{
public:
    ~BlockData() override;

    KeptNode* kept = nullptr;
    // The colouring round the block's colours are from (see CodeSyntaxHighlighter::m_round); 0 for
    // none.
    quint32 colouredIn = 0;
    std::optional<ScanState> state;
};

// A coloured block's place in the highlighter's list of the blocks whose colours it keeps.
struct KeptNode final : CodeSyntaxHighlighter::KeptLink
{
    // Valid as long as the data is, which goes with its block.
    QTextBlock block;
    BlockData* data = nullptr;
};

BlockData::~BlockData()
{
    if (kept && kept->list)
        kept->list->remove(kept);
    delete kept;
}

BlockData* dataOf(const QTextBlock& block)
{
    return static_cast<BlockData*>(block.userData());
}

BlockData* ensureData(QTextBlock block)
{
    if (auto* data = dataOf(block))
        return data;
    auto* data = new BlockData;
    block.setUserData(data);
    return data;
}

// Drops a block's data when it holds nothing any more.
void dropEmptyData(QTextBlock block)
{
    const BlockData* data = dataOf(block);
    if (data && !data->kept && !data->state && data->colouredIn == 0)
        block.setUserData(nullptr);
}

// The packed state in a block's user state: -1 (or any negative value) for a block the scan has not
// reached; otherwise bit 0 set, the end kinds in bits 1 to 3, and either the resume offset from bit 5
// on or, with bit 4, the state in the block's data (failure marks ahead, or a string longer than the
// offset can tell).
constexpr int knownBit = 1;
constexpr int inDataBit = 1 << 4;
constexpr int resumeShift = 5;
constexpr int packedResumeLimit = std::numeric_limits<int>::max() >> resumeShift;

std::optional<ScanState> scanStateOf(const QTextBlock& block)
{
    const int packed = block.userState();
    if (packed < 0 || !(packed & knownBit))
        return std::nullopt;
    if (packed & inDataBit) {
        const BlockData* data = dataOf(block);
        return data ? data->state : std::nullopt;
    }
    ScanState state;
    state.endKinds = quint8((packed >> 1) & 7);
    state.resume = packed >> resumeShift;
    return state;
}

void setScanState(QTextBlock block, const ScanState& state)
{
    const bool packs = state.resume <= packedResumeLimit &&
                       std::all_of(state.marks.begin(), state.marks.end(), [](int m) { return m < 0; });
    if (packs) {
        block.setUserState(knownBit | (state.endKinds << 1) | (state.resume << resumeShift));
        if (BlockData* data = dataOf(block); data && data->state) {
            data->state.reset();
            dropEmptyData(block);
        }
        return;
    }
    ensureData(block)->state = state;
    block.setUserState(knownBit | inDataBit);
}

void forgetScanState(QTextBlock block)
{
    block.setUserState(-1);
    if (BlockData* data = dataOf(block); data && data->state) {
        data->state.reset();
        dropEmptyData(block);
    }
}

CodeHighlighter::StringFailureMarks marksOf(const ScanState& state)
{
    CodeHighlighter::StringFailureMarks marks{-1, -1, -1};
    for (int kind = 0; kind < 3; ++kind) {
        if (state.endKinds & (1 << kind))
            marks[size_t(kind)] = CodeHighlighter::failsAtEnd;
        else
            marks[size_t(kind)] = state.marks[size_t(kind)];
    }
    return marks;
}

// The document's text from one block on, fetched a block at a time as the scan asks for it.
class BlockText
{
public:
    explicit BlockText(const QTextBlock& first) : m_next(first.next())
    {
        m_text = first.text();
        m_blocks.push_back(first);
        m_starts.push_back(0);
    }

    bool has(qsizetype i)
    {
        while (i >= m_text.size()) {
            if (!m_next.isValid())
                return false;
            m_text += QLatin1Char('\n');
            m_starts.push_back(m_text.size());
            m_blocks.push_back(m_next);
            m_text += m_next.text();
            m_next = m_next.next();
        }
        return true;
    }
    char16_t at(qsizetype i) const { return m_text.at(i).unicode(); }

    size_t blockCount() const { return m_blocks.size(); }
    const QTextBlock& block(size_t k) const { return m_blocks[k]; }
    qsizetype start(size_t k) const { return m_starts[k]; }
    qsizetype end(size_t k) const { return k + 1 < m_starts.size() ? m_starts[k + 1] - 1 : m_text.size(); }
    QString textOf(size_t k) const { return m_text.sliced(start(k), end(k) - start(k)); }

private:
    QString m_text;
    std::vector<QTextBlock> m_blocks;
    std::vector<qsizetype> m_starts;
    QTextBlock m_next;
};

// Whether a scan may go on from the start of `block` in the state it held before an edit at document
// position `from`: all the scan had read to reach that state (up to the end of a string running into
// the block, and one past each failure mark ahead) lies before the edit. Quotes that failed up to the
// end read through the edit; the caller sees to them.
bool resumableBefore(const QTextBlock& block, int from)
{
    const std::optional<ScanState> state = scanStateOf(block);
    if (!state)
        return false;
    const int start = block.position();
    if (start + state->resume > from)
        return false;
    return std::all_of(state->marks.begin(), state->marks.end(),
                       [&](int mark) { return mark < 0 || start + mark + 1 < from; });
}

const char16_t quoteOfKind[3] = {u'"', u'\'', u'`'};

// Whether a quote of `kind` that found no partner up to the end of the old text still finds none: its
// search passed the start of `from` and went through everything after the edited blocks unchanged, so
// only the text up to the end of `lastEdited` can tell.
bool stillFailsAtEnd(const QTextBlock& from, const QTextBlock& lastEdited, int kind)
{
    BlockText text(from);
    while (text.block(text.blockCount() - 1) != lastEdited) {
        if (!text.has(text.end(text.blockCount() - 1) + 1))
            break;
    }
    const qsizetype limit = text.end(text.blockCount() - 1);
    const char16_t quote = quoteOfKind[kind];
    qsizetype j = 0;
    while (j < limit) {
        if (!text.has(j))
            return true;
        const char16_t d = text.at(j);
        if (d == quote)
            return false;
        if (d == u'\\') {
            if (!text.has(j + 1) || CodeHighlighter::isRegexLineBreak(text.at(j + 1)))
                return false;
            j += 2;
        } else {
            ++j;
        }
    }
    return true;
}

} // namespace

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QObject* parent) : QObject(parent)
{
    updateFormats();
}

void CodeSyntaxHighlighter::KeptList::append(KeptLink* link)
{
    link->list = this;
    link->previous = last;
    link->next = nullptr;
    (last ? last->next : first) = link;
    last = link;
    ++count;
}

void CodeSyntaxHighlighter::KeptList::remove(KeptLink* link)
{
    (link->previous ? link->previous->next : first) = link->next;
    (link->next ? link->next->previous : last) = link->previous;
    link->previous = link->next = nullptr;
    link->list = nullptr;
    --count;
}

void CodeSyntaxHighlighter::KeptList::clear()
{
    while (first) {
        auto* node = static_cast<KeptNode*>(first);
        remove(node);
        node->data->kept = nullptr;
        delete node;
    }
}

CodeSyntaxHighlighter::~CodeSyntaxHighlighter()
{
    disconnect(m_before);
    disconnect(m_after);
    // The blocks may outlive the highlighter: none may reach its list when it goes.
    letColoursGo();
}

bool CodeSyntaxHighlighter::isScanPending() const
{
    return m_doc && m_scanFrontier < m_doc->blockCount();
}

void CodeSyntaxHighlighter::letColoursGo()
{
    if (!m_doc) {
        m_kept.clear();
        return;
    }
    std::vector<std::pair<int, QTextBlock>> coloured;
    coloured.reserve(size_t(m_kept.count));
    while (m_kept.first) {
        auto* node = static_cast<KeptNode*>(m_kept.first);
        m_kept.remove(node);
        coloured.emplace_back(node->block.blockNumber(), node->block);
        node->data->kept = nullptr;
        node->data->colouredIn = 0;
        delete node;
    }
    clearColours(coloured);
    for (auto& [number, block] : coloured)
        dropEmptyData(block);
}

void CodeSyntaxHighlighter::clearColours(std::vector<std::pair<int, QTextBlock>>& blocks)
{
    if (blocks.empty() || !m_doc)
        return;
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // As a run of colours goes in (colourRun): the view repaints nothing for blocks off screen.
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    // The layout is told of each run of neighbouring blocks as the run is done (the document would fold
    // runs far apart into one change, and the layout drop every line between them).
    for (size_t k = 0; k < blocks.size();) {
        size_t end = k;
        do {
            if (QTextLayout* lines = blocks[end].second.layout())
                lines->clearFormats();
            ++end;
        } while (end < blocks.size() && blocks[end].first == blocks[end - 1].first + 1);
        const int from = blocks[k].second.position();
        const QTextBlock& last = blocks[end - 1].second;
        m_doc->markContentsDirty(from, last.position() + last.length() - from);
        k = end;
    }
    layout->blockSignals(wasBlocked);
}

void CodeSyntaxHighlighter::attach(QTextDocument* document)
{
    disconnect(m_before);
    disconnect(m_after);
    m_aroundBlock = -1;
    ++m_round;
    m_pending.clear();
    // Only the blocks it coloured carry its colours: the old document's other lines are not touched
    // (its blocks may go on another thread next: none of them may reach the list then).
    letColoursGo();
    m_doc = nullptr;
    m_editsWait = false;
    m_scanFrontier = 0;
    m_target = document;
    // A text with no language is left as it is: no scan, no colours, nothing kept per line.
    if (!document || !CodeHighlighter::isEditorLanguage(m_language))
        return;
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    m_doc = document;
    m_before =
        connect(document, &QTextDocument::contentsChange, this, &CodeSyntaxHighlighter::beforeFormatting);
    m_after = connect(document, &QTextDocument::contentsChange, this, [this] { afterFormatting(); });
    // What an earlier scan left is of no use (the text may have changed since), and no line is walked
    // to forget it: a line past the scan's frontier counts as unscanned whatever it holds, and the scan
    // writes each line's state afresh as it reaches it.
    m_blockCount = document->blockCount();
    if (document->isEmpty()) {
        m_scanFrontier = m_blockCount;
        return;
    }
    if (isColouredAtOnce(document)) {
        m_scanFrontier = scanFrom(document->begin(), 0, {-1, -1, -1}, QTextBlock(), m_blockCount, nullptr);
        rehighlightAll();
        return;
    }
    // A long text it holds is scanned a slice per turn and left uncoloured, as a replaced text is: the
    // editor colours what it shows as the scan reaches it. Scanning all of it here took half a second
    // and more for a file of ten megabytes.
    m_editsWait = true;
    ++m_round;
    scheduleScan();
}

void CodeSyntaxHighlighter::replaceText(const std::function<void()>& replace)
{
    if (!m_doc) {
        replace();
        return;
    }
    // The new text is not coloured as it goes in; its strings are still scanned.
    m_editsUncoloured = true;
    disconnect(m_after);
    replace();
    m_editsUncoloured = false;
    m_after = connect(m_doc, &QTextDocument::contentsChange, this, [this] { afterFormatting(); });
    m_pending.clear();
    m_editedFirst = QTextBlock();
    m_editedLast = QTextBlock();
    // None of the new text is coloured: the editor colours what it shows.
    ++m_round;
}

void CodeSyntaxHighlighter::appendText(const std::function<void()>& append)
{
    if (!m_doc) {
        append();
        return;
    }
    m_editsUncoloured = true;
    m_appending = true;
    append();
    m_appending = false;
    m_editsUncoloured = false;
}

void CodeSyntaxHighlighter::colourBlocks(const QTextBlock& from, int count)
{
    if (!from.isValid() || count <= 0 || document() != from.document() || !isLanguageColoured())
        return;
    colourUncoloured(from, count);
    // The lines around the screen follow on the next turn, so that scrolling on finds them coloured.
    // A number, not a cursor: a cursor made or dropped while the document reports a clear() is left
    // registered with it after it is freed, and the next edit writes through it.
    m_aroundBlock = from.blockNumber();
    m_aroundCount = count;
    scheduleAround();
}

void CodeSyntaxHighlighter::colourUncoloured(const QTextBlock& from, int count, const QElapsedTimer* clock)
{
    QTextBlock block = from;
    // A block the scan has not reached is left as it is, for the scan to tell the editor when it has.
    const auto waiting = [this](const QTextBlock& b) { return isBlockColoured(b) || !isColourable(b); };
    for (int k = 0; k < count && block.isValid();) {
        if (waiting(block)) {
            block = block.next();
            ++k;
            continue;
        }
        if (clock && double(clock->nsecsElapsed()) / 1e6 >= sliceBudgetMs)
            return;
        const QTextBlock first = block;
        int run = 0;
        int characters = 0;
        while (k < count && run < chunkBlocks && characters < chunkCharacters && block.isValid() &&
               !waiting(block)) {
            characters += block.length();
            block = block.next();
            ++run;
            ++k;
        }
        colourRun(first, run);
    }
}

void CodeSyntaxHighlighter::colourRun(const QTextBlock& from, int count)
{
    // The whole run is laid out again once. The layout would ask the view for a whole repaint, wherever
    // the run lies; the view repaints what it shows of the run.
    QAbstractTextDocumentLayout* layout = from.document()->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    applyColours(from, count);
    layout->blockSignals(wasBlocked);
    QTextBlock last = from;
    for (int k = 1; k < count && last.next().isValid(); ++k)
        last = last.next();
    Q_EMIT coloured(from, last);
}

void CodeSyntaxHighlighter::applyColours(const QTextBlock& from, int count)
{
    QTextBlock block = from;
    QTextBlock last = from;
    for (int k = 0; k < count && block.isValid(); ++k) {
        applyBlockColours(block);
        last = block;
        block = block.next();
    }
    const bool wasSelf = std::exchange(m_selfFormatting, true);
    m_doc->markContentsDirty(from.position(), last.position() + last.length() - from.position());
    m_selfFormatting = wasSelf;
}

void CodeSyntaxHighlighter::applyBlockColours(QTextBlock block)
{
    QTextLayout* layout = block.layout();
    if (!layout)
        return;
    if (!isColourable(block)) {
        layout->clearFormats();
        if (BlockData* data = dataOf(block))
            data->colouredIn = 0;
        return;
    }
    ++m_colouredBlocks;
    BlockData* data = ensureData(block);
    data->colouredIn = m_round;
    if (!data->kept) {
        data->kept = new KeptNode;
        data->kept->block = block;
        data->kept->data = data;
    } else if (data->kept->list) {
        m_kept.remove(data->kept);
    }
    m_kept.append(data->kept);
    QList<QTextLayout::FormatRange> ranges;
    const QString text = block.text();
    for (const CodeHighlighter::Span& span : CodeHighlighter::spansOf(rolesOf(block, text))) {
        if (span.role == Role::plain)
            continue;
        ranges.append(QTextLayout::FormatRange{span.start, span.length, m_formats[size_t(span.role)]});
    }
    layout->setFormats(ranges);
}

bool CodeSyntaxHighlighter::isLanguageColoured() const
{
    return m_doc && CodeHighlighter::isEditorLanguage(m_language);
}

bool CodeSyntaxHighlighter::isBlockColoured(const QTextBlock& block) const
{
    const BlockData* data = dataOf(block);
    return data && data->colouredIn == m_round;
}

bool CodeSyntaxHighlighter::isColourable(const QTextBlock& block) const
{
    // Past the frontier a line may still hold the state of an earlier scan of another text.
    const QTextBlock next = block.next();
    if ((next.isValid() ? next : block).blockNumber() >= m_scanFrontier || !scanStateOf(block))
        return false;
    return !next.isValid() || scanStateOf(next).has_value();
}

bool CodeSyntaxHighlighter::isColoured(const QTextBlock& block) const
{
    return isColoured(block, block);
}

bool CodeSyntaxHighlighter::isColoured(const QTextBlock& first, const QTextBlock& last) const
{
    if (!isLanguageColoured())
        return true;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (!isBlockColoured(b))
            return false;
        if (b == last)
            break;
    }
    return true;
}

void CodeSyntaxHighlighter::finishColouring()
{
    if (!isLanguageColoured())
        return;
    while (isScanPending())
        scanSlice();
    for (QTextBlock b = document()->begin(); b.isValid();) {
        QTextBlock next = b;
        for (int k = 0; k < chunkBlocks && next.isValid(); ++k)
            next = next.next();
        colourUncoloured(b, chunkBlocks);
        b = next;
    }
}

void CodeSyntaxHighlighter::leaveUncoloured(const QTextBlock& first, const QTextBlock& last)
{
    // Blocks off screen keep what they showed until they are shown again, and are coloured then.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (auto* data = dataOf(b))
            data->colouredIn = 0;
        if (b == last)
            break;
    }
}

// A posted call rather than a zero timer: a zero timer started while a long text went in was still
// waiting minutes later in a loop that processed every posted event.
void CodeSyntaxHighlighter::scheduleAround()
{
    if (m_aroundQueued)
        return;
    m_aroundQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_aroundQueued = false;
            colourNextChunk();
        },
        Qt::QueuedConnection);
}

void CodeSyntaxHighlighter::scheduleScan()
{
    if (m_scanQueued || !isScanPending())
        return;
    m_scanQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scanQueued = false;
            scanSlice();
        },
        Qt::QueuedConnection);
}

void CodeSyntaxHighlighter::scanSlice()
{
    if (!isScanPending())
        return;
    QElapsedTimer clock;
    clock.start();
    const int before = m_scanFrontier;
    // The scan takes up at the start of the last block whose state it knows (that block's strings may
    // reach into the next one, so it is scanned again).
    QTextBlock restart = m_doc->begin();
    std::optional<ScanState> state = ScanState{};
    if (m_scanFrontier > 0) {
        restart = m_doc->findBlockByNumber(m_scanFrontier - 1);
        state = scanStateOf(restart);
        if (!state) {
            restart = m_doc->begin();
            state = ScanState{};
        }
    }
    const int restartNumber = restart.blockNumber();
    const int written =
        scanFrom(restart, state->resume, marksOf(*state), QTextBlock(), m_doc->blockCount(), &clock);
    m_scanFrontier = std::max(m_scanFrontier, restartNumber + written);
    // The lines around the screen that the slice made ready to colour.
    if (m_aroundBlock >= 0 && before <= m_aroundBlock + 3 * m_aroundCount)
        Q_EMIT leftUncoloured();
    scheduleScan();
}

void CodeSyntaxHighlighter::scanThrough(const QTextBlock& last, int maxCharacters)
{
    if (!isScanPending() || !last.isValid() || last.document() != m_doc)
        return;
    // A block is coloured once the scan has also gone past the block after it.
    const int target = std::min(last.blockNumber() + 2, m_doc->blockCount());
    if (m_scanFrontier >= target)
        return;
    const QTextBlock from = m_doc->findBlockByNumber(std::max(0, m_scanFrontier - 1));
    const QTextBlock to = m_doc->findBlockByNumber(target - 1);
    if (to.position() + to.length() - from.position() > maxCharacters)
        return;
    while (isScanPending() && m_scanFrontier < target)
        scanSlice();
}

void CodeSyntaxHighlighter::colourNextChunk()
{
    if (m_aroundBlock < 0 || !isLanguageColoured())
        return;
    // A screen above and one below what was last shown, within a slice's time; the clock is read
    // before a run starts, so a slice never starts one after its budget, whatever the last one cost.
    QElapsedTimer clock;
    clock.start();
    // An edit since may have taken the block away: the nearest one left stands for it.
    QTextBlock from = document()->findBlockByNumber(m_aroundBlock);
    if (!from.isValid())
        from = document()->lastBlock();
    for (int k = 0; k < m_aroundCount && from.previous().isValid(); ++k)
        from = from.previous();
    const int count = 3 * m_aroundCount;
    colourUncoloured(from, count, &clock);
    dropFarColours();
    QTextBlock b = from;
    for (int k = 0; k < count && b.isValid(); ++k, b = b.next()) {
        if (!isBlockColoured(b) && isColourable(b)) {
            scheduleAround();
            return;
        }
    }
}

// Run from the posted call only, never while the document reports a change: the layout is told of the
// dropped blocks at once, which inside a report would widen the change the layout is told of next.
void CodeSyntaxHighlighter::dropFarColours()
{
    const int kept = std::max(keptBlocks, 12 * m_aroundCount);
    if (m_kept.count <= kept || m_aroundBlock < 0)
        return;
    // The lines around the screen (one screen above, two below), and a screen more each way.
    const int keepFrom = m_aroundBlock - 2 * m_aroundCount;
    const int keepTo = m_aroundBlock + 4 * m_aroundCount;
    std::vector<std::pair<int, QTextBlock>> far;
    for (int k = m_kept.count; k > 0; --k) {
        auto* node = static_cast<KeptNode*>(m_kept.first);
        m_kept.remove(node);
        const int number = node->block.blockNumber();
        if (number >= keepFrom && number < keepTo) {
            m_kept.append(node);
            continue;
        }
        far.emplace_back(number, node->block);
        node->data->kept = nullptr;
        node->data->colouredIn = 0;
        delete node;
    }
    if (far.empty())
        return;
    clearColours(far);
    // The blocks' lines are dropped after (telling the layout of one block alone lays that block out
    // again), and what the blocks held of their own with them.
    const bool wasBlocked = m_doc->documentLayout()->blockSignals(true);
    for (auto& [number, block] : far) {
        block.clearLayout();
        dropEmptyData(block);
    }
    m_doc->documentLayout()->blockSignals(wasBlocked);
}

void CodeSyntaxHighlighter::setLanguage(const QString& languageId)
{
    if (languageId == m_language)
        return;
    const bool coloured = CodeHighlighter::isEditorLanguage(m_language);
    m_language = languageId;
    // To or from a text with no language: the document is taken over afresh (or let go, which clears
    // its colours).
    if (CodeHighlighter::isEditorLanguage(languageId) != coloured) {
        attach(m_target);
        return;
    }
    recolour();
}

void CodeSyntaxHighlighter::setPalette(const QPalette& palette)
{
    m_palette = palette;
    updateFormats();
    recolour();
}

bool CodeSyntaxHighlighter::isColouredAtOnce(const QTextDocument* document)
{
    return document->blockCount() <= recolourAtOnceBlocks &&
           document->characterCount() <= recolourAtOnceCharacters;
}

// A long document is coloured again in chunks, like a replaced text; a short one at once.
void CodeSyntaxHighlighter::recolour()
{
    QTextDocument* doc = document();
    if (!doc || isColouredAtOnce(doc)) {
        rehighlightAll();
        return;
    }
    // What any block showed is of the old round now; the editor colours what it shows.
    ++m_round;
}

void CodeSyntaxHighlighter::updateFormats()
{
    for (size_t k = 0; k < m_formats.size(); ++k) {
        QTextCharFormat format;
        if (Role(k) != Role::plain) {
            format.setForeground(CodeHighlightPalette::editorColor(Role(k), m_palette));
            // Roles of one colour (numbers and HTML attributes) stay apart.
            format.setProperty(QTextFormat::UserProperty, int(k));
        }
        m_formats[k] = format;
    }
}

void CodeSyntaxHighlighter::rehighlightAll()
{
    if (!m_doc || m_doc->isEmpty())
        return;
    while (isScanPending())
        scanSlice();
    applyColours(m_doc->begin(), m_doc->blockCount());
    m_editsWait = false;
}

void CodeSyntaxHighlighter::beforeFormatting(int from, int charsRemoved, int charsAdded)
{
    if (m_selfFormatting)
        return;
    QTextDocument* doc = document();
    if (!doc)
        return;
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->lastBlock();
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    // The blocks an edit colours (unless edits wait, see attach()).
    QTextBlock lastFormatted = doc->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    if (!lastFormatted.isValid())
        lastFormatted = doc->lastBlock();
    m_editedFirst = first;
    m_editedLast = lastFormatted;
    const int oldCount = std::exchange(m_blockCount, doc->blockCount());
    const int delta = m_blockCount - oldCount;
    const int firstNumber = first.blockNumber();
    const bool caughtUp = m_scanFrontier >= oldCount;
    // An edit at or past the last block whose state is known leaves every known state true: the scan
    // takes it in when it gets there.
    if (!caughtUp && firstNumber >= m_scanFrontier - 1) {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (b.blockNumber() >= m_scanFrontier)
                forgetScanState(b);
            if (b == last)
                break;
        }
        if (m_appending)
            leaveUncoloured(first, QTextBlock());
        scheduleScan();
        return;
    }
    // The blocks past the edit that held known states keep them (their positions are relative).
    const int cap =
        caughtUp ? std::numeric_limits<int>::max() : std::max(m_scanFrontier + delta, last.blockNumber() + 1);
    // What the edited blocks held says nothing about their new text, nor where they now start.
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        forgetScanState(b);
        if (b == last)
            break;
    }
    // The scan goes on from the nearest block before the edit whose state the edit cannot have changed,
    // inside a string or not: in a text where a stray quote put every line break inside a string,
    // the nearest block outside every string may lie thousands of lines back.
    QTextBlock restart = first;
    while (restart.previous().isValid() && !resumableBefore(restart, from))
        restart = restart.previous();
    const auto stateAt = [](const QTextBlock& block) {
        return block.previous().isValid() ? scanStateOf(block).value_or(ScanState{}) : ScanState{};
    };
    // A quote that failed for want of a partner up to the end reaches over every later edit; as long
    // as the edit gives it none, the scan need not go back to it.
    const quint8 endKinds = stateAt(restart).endKinds;
    bool stillFail = true;
    for (int kind = 0; kind < 3 && stillFail; ++kind) {
        if (endKinds & (1 << kind))
            stillFail = stillFailsAtEnd(restart, last, kind);
    }
    if (!stillFail) {
        do
            restart = restart.previous();
        while (restart.previous().isValid() &&
               !(resumableBefore(restart, from) && scanStateOf(restart)->endKinds == 0));
    }
    const ScanState state = stateAt(restart);
    const int restartNumber = restart.blockNumber();
    const int written = scanFrom(restart, state.resume, marksOf(state), last, cap, nullptr);
    // Every block up to the cap holds a known state now: the scan's, or the one it held before.
    m_scanFrontier = caughtUp ? m_blockCount : std::max(restartNumber + written, std::min(cap, m_blockCount));
    // The scanned blocks' strings may have changed: those coloured outside the edit's own blocks are
    // coloured again.
    QTextBlock b = restart;
    bool inEdited = false;
    for (int k = 0; k < written && b.isValid(); ++k, b = b.next()) {
        if (b == first)
            inEdited = true;
        if (!inEdited && isBlockColoured(b))
            m_pending.push_back(b);
        if (b == lastFormatted)
            inEdited = false;
    }
    if (m_appending)
        leaveUncoloured(first, QTextBlock());
    if (CodeHighlighter::editorExtrasSpanLines(m_language))
        addNeighbourhood(first, lastFormatted);
    scheduleScan();
}

int CodeSyntaxHighlighter::scanFrom(const QTextBlock& restart, int resume,
                                    CodeHighlighter::StringFailureMarks marks, const QTextBlock& lastEdited,
                                    int cap, const QElapsedTimer* clock)
{
    BlockText text(restart);
    const int restartNumber = restart.blockNumber();
    size_t entered = 0; // blocks the scan position has reached
    bool pastEdit = !lastEdited.isValid();
    bool stopped = false;
    // The scan position has reached `to`: the blocks that begin up to there take the state it is in.
    const auto advance = [&](qsizetype, qsizetype to) {
        while (entered < text.blockCount() && text.start(entered) <= to) {
            if (restartNumber + qsizetype(entered) >= cap) {
                stopped = true;
                return false;
            }
            if (clock && entered > 0 && entered % scanStepBlocks == 0 &&
                double(clock->nsecsElapsed()) / 1e6 >= sliceBudgetMs) {
                stopped = true;
                return false;
            }
            const qsizetype start = text.start(entered);
            ScanState state;
            state.resume = int(to - start);
            for (int kind = 0; kind < 3; ++kind) {
                const qsizetype mark = marks[size_t(kind)];
                if (mark == CodeHighlighter::failsAtEnd)
                    state.endKinds |= quint8(1 << kind);
                else if (mark >= to) // one the position just reached was read one past
                    state.marks[size_t(kind)] = int(mark - start);
            }
            const QTextBlock& block = text.block(entered);
            // Past the edit, a block in the state it held before ends the scan: from there on the
            // scan would go as it went.
            if (pastEdit && lastEdited.isValid() && scanStateOf(block) == state) {
                stopped = true;
                return false;
            }
            setScanState(block, state);
            if (block == lastEdited)
                pastEdit = true;
            ++entered;
        }
        return true;
    };
    const auto onString = [](qsizetype, qsizetype) {};
    // Going on inside a string that runs into the first block: the scan takes up after it.
    text.has(resume);
    advance(0, resume);
    if (!stopped)
        CodeHighlighter::scanStrings(text, resume, marks, onString, advance);
    m_scannedBlocks += int(entered);
    return int(entered);
}

// The strings of one block, found again from its state: the scan of the block alone, where a quote
// whose search runs past the block's end is settled by the next block's state (a string that runs into
// it left the scan position there; a quote that failed left its mark or end kind there).
std::vector<std::pair<int, int>> CodeSyntaxHighlighter::stringsOf(const QTextBlock& block,
                                                                  const QString& text) const
{
    std::vector<std::pair<int, int>> strings;
    const std::optional<ScanState> state = scanStateOf(block);
    if (!state)
        return strings;
    const QTextBlock nextBlock = block.next();
    const std::optional<ScanState> next = nextBlock.isValid() ? scanStateOf(nextBlock) : std::nullopt;
    const qsizetype length = text.size();
    if (state->resume > 0)
        strings.emplace_back(0, int(std::min<qsizetype>(state->resume, length)));
    CodeHighlighter::StringFailureMarks marks = marksOf(*state);
    for (qsizetype i = state->resume; i < length;) {
        const char16_t c = text.at(i).unicode();
        const int kind = c == u'"' ? 0 : c == u'\'' ? 1 : c == u'`' ? 2 : -1;
        qsizetype nextPosition = i + 1;
        if (kind >= 0 && i >= marks[size_t(kind)]) {
            qsizetype j = i + 1;
            bool closed = false;
            bool stoppedInside = false;
            while (j < length) {
                const char16_t d = text.at(j).unicode();
                if (d == c) {
                    closed = true;
                    break;
                }
                if (d == u'\\') {
                    // The block's end is a line break, or the text's end: either stops the search.
                    if (j + 1 >= length || CodeHighlighter::isRegexLineBreak(text.at(j + 1).unicode())) {
                        stoppedInside = true;
                        break;
                    }
                    j += 2;
                } else {
                    ++j;
                }
            }
            if (closed) {
                strings.emplace_back(int(i), int(j + 1));
                nextPosition = j + 1;
            } else if (stoppedInside) {
                marks[size_t(kind)] = j;
            } else if (next && next->resume > 0 && !(next->endKinds & (1 << kind)) &&
                       next->marks[size_t(kind)] < 0) {
                // The string runs on into the next block.
                strings.emplace_back(int(i), int(length));
                break;
            } else {
                marks[size_t(kind)] = CodeHighlighter::failsAtEnd;
            }
        }
        i = nextPosition;
    }
    return strings;
}

// YAML keys and CSS properties reach over blank lines: the blocks around an edit up to the second line
// that is not blank on either side may change colour.
void CodeSyntaxHighlighter::addNeighbourhood(const QTextBlock& first, const QTextBlock& last)
{
    int nonBlank = 0;
    int blank = 0;
    for (QTextBlock b = first.previous(); b.isValid() && nonBlank < 2 && blank <= blankLineReach;
         b = b.previous()) {
        m_pending.push_back(b);
        CodeHighlighter::isBlankLine(b.text()) ? ++blank : ++nonBlank;
    }
    nonBlank = 0;
    blank = 0;
    for (QTextBlock b = last.next(); b.isValid() && nonBlank < 2 && blank <= blankLineReach; b = b.next()) {
        m_pending.push_back(b);
        CodeHighlighter::isBlankLine(b.text()) ? ++blank : ++nonBlank;
    }
}

void CodeSyntaxHighlighter::afterFormatting()
{
    if (m_selfFormatting)
        return;
    const QTextBlock editedFirst = std::exchange(m_editedFirst, QTextBlock());
    const QTextBlock editedLast = std::exchange(m_editedLast, QTextBlock());
    if (editedFirst.isValid() && !m_editsUncoloured) {
        if (m_editsWait) {
            leaveUncoloured(editedFirst, editedLast.isValid() ? editedLast : editedFirst);
        } else {
            int count = 1;
            for (QTextBlock b = editedFirst; b.isValid() && b != editedLast; b = b.next())
                ++count;
            applyColours(editedFirst, count);
        }
    }
    std::vector<QTextBlock> pending = std::exchange(m_pending, {});
    // Lines removed or added move lines never coloured on screen without a scroll: after any edit the
    // editor colours what it now shows (the text going in does so after each slice).
    if (pending.empty()) {
        if (!m_appending)
            Q_EMIT leftUncoloured();
        return;
    }
    // A quote that turned a long run of lines into a string or back: the editor colours what of the run
    // it shows. While text goes in, the few blocks an appended quote changed wait for the editor too:
    // colouring one here, inside the document's report of the insertion, widens the change the layout
    // is then told of back to that block, which held the window for up to a tenth of a second a slice
    // while a 5 MB file went in.
    if (pending.size() > size_t(immediateBlocks) || m_appending) {
        QTextBlock first;
        QTextBlock last;
        for (const QTextBlock& block : pending) {
            if (!block.isValid())
                continue;
            if (!first.isValid() || block.position() < first.position())
                first = block;
            if (!last.isValid() || block.position() > last.position())
                last = block;
        }
        leaveUncoloured(first, last);
        if (!m_appending)
            Q_EMIT leftUncoloured();
        return;
    }
    // A block never shown (or shown in an older round) takes its colours when it is shown.
    for (const QTextBlock& block : pending) {
        if (block.isValid() && isBlockColoured(block))
            applyColours(block, 1);
    }
    Q_EMIT leftUncoloured();
}

std::vector<Role> CodeSyntaxHighlighter::rolesOf(const QTextBlock& block, const QString& text) const
{
    std::vector<Role> roles(size_t(text.size()), Role::plain);
    CodeHighlighter::colorEditorComments(roles, text, m_language);
    for (const auto& [start, end] : stringsOf(block, text)) {
        const int to = std::min(end, int(text.size()));
        if (start < to)
            std::fill(roles.begin() + start, roles.begin() + to, Role::string);
    }
    const bool isFirst = !block.previous().isValid();
    if (!CodeHighlighter::editorExtrasSpanLines(m_language)) {
        CodeHighlighter::overlayEditorRoles(roles, text, isFirst, m_language);
        return roles;
    }
    // The neighbourhood: back to the nearest line that is not blank, on to the second one after.
    QStringList before;
    int blank = 0;
    for (QTextBlock b = block.previous(); b.isValid() && blank <= blankLineReach; b = b.previous()) {
        before.prepend(b.text());
        if (!CodeHighlighter::isBlankLine(before.front()))
            break;
        ++blank;
    }
    QStringList after;
    int nonBlank = 0;
    blank = 0;
    for (QTextBlock b = block.next(); b.isValid() && nonBlank < 2 && blank <= blankLineReach; b = b.next()) {
        after.append(b.text());
        CodeHighlighter::isBlankLine(after.back()) ? ++blank : ++nonBlank;
    }
    QString window;
    for (const QString& line : std::as_const(before))
        window += line + QLatin1Char('\n');
    const qsizetype blockStart = window.size();
    window += text;
    for (const QString& line : std::as_const(after))
        window += QLatin1Char('\n') + line;
    CodeHighlighter::overlayEditorRoles(roles, text, isFirst, m_language, window, blockStart);
    return roles;
}

std::vector<Role> CodeSyntaxHighlighter::blockRoles(const QTextBlock& block) const
{
    std::vector<Role> roles(size_t(std::max(0, block.length() - 1)), Role::plain);
    if (!block.layout())
        return roles;
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange& r : ranges) {
        const Role role = Role(r.format.property(QTextFormat::UserProperty).toInt());
        for (int i = r.start; i < r.start + r.length && i < int(roles.size()); ++i)
            roles[size_t(i)] = role;
    }
    return roles;
}
