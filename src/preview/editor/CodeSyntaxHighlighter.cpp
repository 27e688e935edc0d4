#include "preview/editor/CodeSyntaxHighlighter.h"

#include "markdown/CodeHighlightPalette.h"
#include "markdown/CodeStringScan.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>

using CodeHighlighter::Role;

namespace {

// What the string scan left in a block: where its strings lie, and the scan's state where the block
// begins, from which a later scan may go on: where the scan position is (past the block's start when
// a string runs into it), the failure marks still ahead, and the quote kinds that failed for want of a
// partner up to the end of the text (`endKinds`, a bit per kind; every later quote of such a kind fails
// too). Positions are relative to the block's start, so an edit before the block leaves them true.
class StringBlockData;

// A coloured block's place in the highlighter's list of the blocks whose colours it keeps. Only
// coloured blocks have one: every block of a long text has its data.
struct KeptNode final : CodeSyntaxHighlighter::KeptLink
{
    // Valid as long as the data is, which goes with its block.
    QTextBlock block;
    StringBlockData* data = nullptr;
};

class StringBlockData final : public QTextBlockUserData
{
public:
    ~StringBlockData() override
    {
        if (kept && kept->list)
            kept->list->remove(kept);
        delete kept;
    }

    KeptNode* kept = nullptr;
    bool valid = false;
    quint8 endKinds = 0;
    // The colouring round the block's colours are from (see CodeSyntaxHighlighter::m_round); 0 for
    // none.
    quint32 colouredIn = 0;
    int resume = 0;
    std::array<int, 3> marks{-1, -1, -1};
    std::vector<std::pair<int, int>> strings; // [start, end) in the block's text
};

// The state the scan is in at a block's start.
struct ScanState
{
    int resume = 0;
    quint8 endKinds = 0;
    std::array<int, 3> marks{-1, -1, -1};
    bool operator==(const ScanState&) const = default;
};

ScanState stateOf(const StringBlockData& data)
{
    return ScanState{data.resume, data.endKinds, data.marks};
}

StringBlockData* dataOf(const QTextBlock& block)
{
    return static_cast<StringBlockData*>(block.userData());
}

StringBlockData* ensureData(QTextBlock block)
{
    if (auto* data = dataOf(block))
        return data;
    auto* data = new StringBlockData;
    block.setUserData(data);
    return data;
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

struct ScanResult
{
    ScanState state;
    std::vector<std::pair<int, int>> strings;
};

// Whether a scan may go on from the start of `block` in the state it held before an edit at document
// position `from`: all the scan had read to reach that state (up to the end of a string running into
// the block, and one past each failure mark ahead) lies before the edit. Quotes that failed up to the
// end read through the edit; the caller sees to them.
bool resumableBefore(const QTextBlock& block, int from)
{
    const StringBlockData* data = dataOf(block);
    if (!data || !data->valid)
        return false;
    const int start = block.position();
    if (start + data->resume > from)
        return false;
    return std::all_of(data->marks.begin(), data->marks.end(),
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

CodeSyntaxHighlighter::CodeSyntaxHighlighter(QObject* parent) : QSyntaxHighlighter(parent)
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
    // The blocks may outlive the highlighter: none may reach its list when it goes.
    m_kept.clear();
    // The base class clears the formats on its way out, which the slots of this half must not see.
    disconnect(m_before);
    disconnect(m_after);
    m_selfFormatting = true;
    setDocument(nullptr);
}

void CodeSyntaxHighlighter::attach(QTextDocument* document)
{
    disconnect(m_before);
    disconnect(m_after);
    m_aroundBlock = -1;
    ++m_round;
    m_pending.clear();
    // The old document's blocks may go on another thread: none of them may reach the list then.
    m_kept.clear();
    m_baseWaits = false;
    m_target = document;
    m_selfFormatting = true;
    setDocument(nullptr);
    m_selfFormatting = false;
    // A text with no language is left as it is: no scan, no colours, nothing kept per line.
    if (!document || !CodeHighlighter::isEditorLanguage(m_language))
        return;
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    // Connected around the base class's own slot: the strings are known before it colours the edited
    // blocks, and the blocks beyond them are coloured right after.
    m_before =
        connect(document, &QTextDocument::contentsChange, this, &CodeSyntaxHighlighter::beforeFormatting);
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (auto* data = dataOf(b))
            data->valid = false;
    }
    rescanStrings(document->begin(), 0, {-1, -1, -1}, document->begin(), document->lastBlock(),
                  document->lastBlock());
    m_pending.clear();
    m_selfFormatting = true;
    setDocument(document);
    m_selfFormatting = false;
    m_after = connect(document, &QTextDocument::contentsChange, this, [this] { afterFormatting(); });
    if (document->isEmpty())
        return;
    if (document->blockCount() <= recolourAtOnceBlocks) {
        rehighlightAll();
        return;
    }
    // A long text it holds is left uncoloured, as a replaced text is: the editor colours what it shows.
    // Colouring all of it here, as the base class asks for itself on the next turn with a queued call,
    // took a second and more for a document of many megabytes and kept colours for every line. That
    // call is the only one queued to this object now (the lines around the screen of the document let
    // go of are of no use any more), and it goes.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    m_aroundQueued = false;
    // The base class waits for that pass from now on and colours no edited block: those are left
    // uncoloured, for the editor to colour as it shows them.
    m_baseWaits = true;
    ++m_round;
}

void CodeSyntaxHighlighter::replaceText(const std::function<void()>& replace)
{
    QTextDocument* doc = document();
    if (!doc) {
        replace();
        return;
    }
    // The base class would colour every block of the new text before the first paint. Its slot is left
    // out while the text goes in; the strings are still scanned.
    connectToDocument(doc, false);
    disconnect(m_after);
    replace();
    connectToDocument(doc, true);
    m_pending.clear();
    // None of the new text is coloured: the editor colours what it shows.
    ++m_round;
}

void CodeSyntaxHighlighter::appendText(const std::function<void()>& append)
{
    QTextDocument* doc = document();
    if (!doc) {
        append();
        return;
    }
    connectToDocument(doc, false);
    m_appending = true;
    append();
    m_appending = false;
    connectToDocument(doc, true);
}

void CodeSyntaxHighlighter::connectToDocument(QTextDocument* document, bool withBase)
{
    disconnect(document, &QTextDocument::contentsChange, this, nullptr);
    m_before =
        connect(document, &QTextDocument::contentsChange, this, &CodeSyntaxHighlighter::beforeFormatting);
    // The only way to the base class's slot is by name.
    if (withBase)
        connect(document, SIGNAL(contentsChange(int, int, int)), this,
                SLOT(_q_reformatBlocks(int, int, int)));
    m_after = connect(document, &QTextDocument::contentsChange, this, [this] { afterFormatting(); });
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
    for (int k = 0; k < count && block.isValid();) {
        if (isBlockColoured(block)) {
            block = block.next();
            ++k;
            continue;
        }
        if (clock && double(clock->nsecsElapsed()) / 1e6 >= sliceBudgetMs)
            return;
        const QTextBlock first = block;
        int run = 0;
        while (k < count && run < chunkBlocks && block.isValid() && !isBlockColoured(block)) {
            block = block.next();
            ++run;
            ++k;
        }
        colourRun(first, run);
    }
}

void CodeSyntaxHighlighter::colourRun(const QTextBlock& from, int count)
{
    // Each block of the run changes its state, which makes the base class go on to the next one: the
    // whole run is coloured in one pass and laid out again once. The layout would ask the view for a
    // whole repaint with each block, wherever it lies; the view repaints what it shows of the run.
    QAbstractTextDocumentLayout* layout = from.document()->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    m_forceNext = count - 1;
    m_selfFormatting = true;
    rehighlightBlock(from);
    m_selfFormatting = false;
    m_forceNext = 0;
    layout->blockSignals(wasBlocked);
    QTextBlock last = from;
    for (int k = 1; k < count && last.next().isValid(); ++k)
        last = last.next();
    Q_EMIT coloured(from, last);
}

bool CodeSyntaxHighlighter::isLanguageColoured() const
{
    return document() && CodeHighlighter::isEditorLanguage(m_language);
}

bool CodeSyntaxHighlighter::isBlockColoured(const QTextBlock& block) const
{
    const StringBlockData* data = dataOf(block);
    return data && data->colouredIn == m_round;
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
        if (!isBlockColoured(b)) {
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
    std::sort(far.begin(), far.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // As a run of colours goes in (colourRun): the view repaints nothing for blocks off screen.
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const bool wasBlocked = layout->blockSignals(true);
    // The layout is told of each run of neighbouring blocks as the run is done (the document would fold
    // runs far apart into one change, and the layout drop every line between them), and the blocks' lines
    // are dropped after (telling it of one block alone lays that block out again).
    for (size_t k = 0; k < far.size();) {
        size_t end = k;
        do {
            far[end].second.layout()->clearFormats();
            ++end;
        } while (end < far.size() && far[end].first == far[end - 1].first + 1);
        const int from = far[k].second.position();
        const QTextBlock& last = far[end - 1].second;
        doc->markContentsDirty(from, last.position() + last.length() - from);
        k = end;
    }
    for (auto& [number, block] : far)
        block.clearLayout();
    layout->blockSignals(wasBlocked);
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

// A long document is coloured again in chunks, like a replaced text; a short one at once.
void CodeSyntaxHighlighter::recolour()
{
    QTextDocument* doc = document();
    if (!doc || doc->blockCount() <= recolourAtOnceBlocks) {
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
    if (!document() || document()->isEmpty())
        return;
    m_selfFormatting = true;
    rehighlight();
    m_selfFormatting = false;
    m_baseWaits = false;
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
    // The base class colours these blocks itself (unless it waits, see attach()).
    QTextBlock lastFormatted = doc->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    if (!lastFormatted.isValid())
        lastFormatted = doc->lastBlock();
    m_editedFirst = first;
    m_editedLast = lastFormatted;
    // What the edited blocks held says nothing about their new text, nor where they now start.
    // (A block with no data yet, one the edit brought, is not valid anyway.)
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (auto* data = dataOf(b))
            data->valid = false;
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
        return block.previous().isValid() ? stateOf(*dataOf(block)) : ScanState{};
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
               !(resumableBefore(restart, from) && dataOf(restart)->endKinds == 0));
    }
    const ScanState state = stateAt(restart);
    CodeHighlighter::StringFailureMarks marks{-1, -1, -1};
    for (int kind = 0; kind < 3; ++kind) {
        if (state.endKinds & (1 << kind))
            marks[size_t(kind)] = CodeHighlighter::failsAtEnd;
        else
            marks[size_t(kind)] = state.marks[size_t(kind)];
    }
    rescanStrings(restart, state.resume, marks, first, last, lastFormatted);
    if (CodeHighlighter::editorExtrasSpanLines(m_language))
        addNeighbourhood(first, lastFormatted);
}

void CodeSyntaxHighlighter::rescanStrings(const QTextBlock& restart, int resume,
                                          CodeHighlighter::StringFailureMarks marks,
                                          const QTextBlock& firstEdited, const QTextBlock& lastEdited,
                                          const QTextBlock& lastFormatted)
{
    BlockText text(restart);
    std::vector<ScanResult> results(1);
    size_t entered = 0; // blocks the scan position has reached
    // Indices of the edit's bounds once fetched; past `lastEdited` a block in the state it held before
    // ends the scan: from there on the scan would go as it went.
    const size_t none = size_t(-1);
    size_t firstIndex = restart == firstEdited ? 0 : none;
    size_t lastIndex = restart == lastEdited ? 0 : none;
    size_t lastFormattedIndex = restart == lastFormatted ? 0 : none;
    size_t stopAt = none;

    auto noteFetched = [&] {
        for (size_t k = results.size(); k < text.blockCount(); ++k) {
            const QTextBlock& b = text.block(k);
            if (firstIndex == none && b == firstEdited)
                firstIndex = k;
            if (lastIndex == none && b == lastEdited)
                lastIndex = k;
            if (lastFormattedIndex == none && b == lastFormatted)
                lastFormattedIndex = k;
        }
        results.resize(text.blockCount());
    };
    const auto onString = [&](qsizetype start, qsizetype end) {
        noteFetched();
        for (size_t k = std::max<size_t>(entered, 1) - 1; k < text.blockCount() && text.start(k) < end; ++k) {
            const qsizetype from = std::max(start, text.start(k));
            const qsizetype to = std::min(end, text.end(k));
            if (to > from)
                results[k].strings.emplace_back(int(from - text.start(k)), int(to - text.start(k)));
        }
    };
    // The scan position has reached `to`: the blocks that begin up to there take the state it is in.
    const auto advance = [&](qsizetype, qsizetype to) {
        noteFetched();
        while (entered < text.blockCount() && text.start(entered) <= to) {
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
            if (lastIndex != none && entered > lastIndex) {
                const StringBlockData* old = dataOf(text.block(entered));
                if (old && old->valid && stateOf(*old) == state) {
                    stopAt = entered;
                    return false;
                }
            }
            results[entered].state = state;
            ++entered;
        }
        return true;
    };

    // Going on inside a string that runs into the first block: the string's part up to `resume` is
    // known, and the scan takes up after it.
    text.has(resume);
    if (resume > 0)
        onString(0, resume);
    advance(0, resume);
    if (stopAt == none)
        CodeHighlighter::scanStrings(text, resume, marks, onString, advance);
    noteFetched();
    m_scannedBlocks += int(stopAt == none ? entered : stopAt);

    const size_t count = stopAt == none ? entered : stopAt;
    for (size_t k = 0; k < count; ++k) {
        StringBlockData* data = ensureData(text.block(k));
        const bool changed = !data->valid || data->strings != results[k].strings;
        data->valid = true;
        data->resume = results[k].state.resume;
        data->endKinds = results[k].state.endKinds;
        data->marks = results[k].state.marks;
        data->strings = std::move(results[k].strings);
        const bool formattedAnyway =
            firstIndex != none && k >= firstIndex && (lastFormattedIndex == none || k <= lastFormattedIndex);
        if (changed && !formattedAnyway)
            m_pending.push_back(text.block(k));
    }
    // The blocks the base class would have coloured are left uncoloured from the first one on.
    if (m_appending)
        leaveUncoloured(firstEdited, QTextBlock());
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
    if (m_baseWaits && m_editedFirst.isValid())
        leaveUncoloured(m_editedFirst, m_editedLast.isValid() ? m_editedLast : m_editedFirst);
    m_editedFirst = QTextBlock();
    m_editedLast = QTextBlock();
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
    m_selfFormatting = true;
    for (const QTextBlock& block : pending) {
        if (block.isValid() && isBlockColoured(block))
            rehighlightBlock(block);
    }
    m_selfFormatting = false;
    Q_EMIT leftUncoloured();
}

std::vector<Role> CodeSyntaxHighlighter::rolesOf(const QTextBlock& block, const QString& text) const
{
    std::vector<Role> roles(size_t(text.size()), Role::plain);
    CodeHighlighter::colorEditorComments(roles, text, m_language);
    if (const StringBlockData* data = dataOf(block); data && data->valid) {
        for (const auto& [start, end] : data->strings) {
            const int to = std::min(end, int(text.size()));
            if (start < to)
                std::fill(roles.begin() + start, roles.begin() + to, Role::string);
        }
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

void CodeSyntaxHighlighter::highlightBlock(const QString& text)
{
    ++m_colouredBlocks;
    StringBlockData* data = ensureData(currentBlock());
    data->colouredIn = m_round;
    if (!data->kept) {
        data->kept = new KeptNode;
        data->kept->block = currentBlock();
        data->kept->data = data;
    } else if (data->kept->list) {
        m_kept.remove(data->kept);
    }
    m_kept.append(data->kept);
    if (m_forceNext > 0) {
        --m_forceNext;
        setCurrentBlockState(currentBlockState() == 1 ? 2 : 1);
    }
    for (const CodeHighlighter::Span& span : CodeHighlighter::spansOf(rolesOf(currentBlock(), text)))
        setFormat(span.start, span.length, m_formats[size_t(span.role)]);
}
