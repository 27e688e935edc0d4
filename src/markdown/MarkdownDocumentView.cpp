#include "markdown/MarkdownDocumentView.h"

#include "markdown/MarkdownCodeBlock.h"
#include "markdown/MarkdownLinks.h"
#include "markdown/MarkdownTableBlock.h"
#include "markdown/MarkdownTextBlock.h"
#include "markdown/MarkdownTextFormats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One idle turn's work in the progressive mode: a piece at least, then more while the turn allows.
constexpr qint64 kSliceNs = 4'000'000;

// Hiding the focused widget hands focus on, and the scroll area around scrolls to wherever it lands:
// a piece going away drops its focus instead.
void hideWithoutHandingFocusOn(QWidget* widget)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus)))
        focus->clearFocus();
    widget->hide();
}

size_t kindIndex(PreparedMarkdown::Piece::Kind kind)
{
    return size_t(kind);
}

MarkdownSegment::Kind segmentKind(PreparedMarkdown::Piece::Kind kind)
{
    switch (kind) {
    case PreparedMarkdown::Piece::Kind::code:
        return MarkdownSegment::Kind::code;
    case PreparedMarkdown::Piece::Kind::table:
        return MarkdownSegment::Kind::table;
    case PreparedMarkdown::Piece::Kind::text:
        break;
    }
    return MarkdownSegment::Kind::text;
}

} // namespace

MarkdownDocumentView::MarkdownDocumentView(const MarkdownTheme& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_opener = [](const QUrl& url) { MarkdownLinks::open(url); };
}

MarkdownDocumentView::~MarkdownDocumentView()
{
    // Widgets first: they show the segments' documents.
    for (QWidget* w : m_widgets)
        delete w;
    m_widgets.clear();
    for (QWidget* w : m_retired)
        delete w;
    m_retired.clear();
}

const QString& MarkdownDocumentView::markdown() const
{
    static const QString none;
    if (m_progressive)
        return m_prepared ? m_prepared->text : none;
    return m_model.text();
}

const std::vector<MarkdownBlock>& MarkdownDocumentView::blocks() const
{
    static const std::vector<MarkdownBlock> none;
    if (m_progressive)
        return m_prepared ? m_prepared->blocks : none;
    return m_model.blocks();
}

void MarkdownDocumentView::setLinkOpener(std::function<void(const QUrl&)> opener)
{
    m_opener = std::move(opener);
}

void MarkdownDocumentView::activateLink(const QUrl& url)
{
    if (!MarkdownLinks::isOpenable(url))
        return;
    if (m_opener)
        m_opener(url);
    Q_EMIT linkOpened(url);
}

QWidget* MarkdownDocumentView::segmentWidget(int index) const
{
    return index >= 0 && index < int(m_widgets.size()) ? m_widgets[size_t(index)] : nullptr;
}

void MarkdownDocumentView::setMarkdown(const QString& markdown)
{
    if (m_progressive) {
        if (!m_prepared || markdown != m_prepared->text)
            setPrepared(PreparedMarkdown::prepare(markdown, m_prepared));
        return;
    }
    const int firstChanged = m_model.update(markdown);
    if (firstChanged >= int(m_model.blocks().size()) && firstChanged > 0 && !m_segments.empty() &&
        m_segments.back().endBlock == int(m_model.blocks().size()))
        return; // same text
    rebuildFrom(firstChanged);
}

QWidget* MarkdownDocumentView::makeWidget(const MarkdownSegment& segment)
{
    QWidget* widget = nullptr;
    switch (segment.kind) {
    case MarkdownSegment::Kind::text: {
        auto* text =
            new MarkdownTextBlock(segment.document, MarkdownTextBlock::Sizing::heightForWidth, this, width());
        text->setOnLink([this](const QUrl& url) { activateLink(url); });
        widget = text;
        break;
    }
    case MarkdownSegment::Kind::code:
        widget = new MarkdownCodeBlock(segment.document, segment.code, segment.language, m_theme, this);
        break;
    case MarkdownSegment::Kind::table: {
        auto* table = new MarkdownTableBlock(segment.document, m_theme, this);
        table->tableView()->setOnLink([this](const QUrl& url) { activateLink(url); });
        widget = table;
        break;
    }
    }
    return widget;
}

void MarkdownDocumentView::rebuildFrom(int firstChanged)
{
    const MarkdownDocumentBuilder builder(m_theme, palette());
    const auto& blocks = m_model.blocks();
    const int blockCount = int(blocks.size());

    // Keep every segment that ends before the first changed block; a text segment holding it is cut back.
    size_t keep = 0;
    while (keep < m_segments.size() && m_segments[keep].endBlock <= firstChanged)
        ++keep;
    if (keep < m_segments.size() && m_segments[keep].kind == MarkdownSegment::Kind::text &&
        m_segments[keep].firstBlock <= firstChanged) {
        MarkdownSegment& segment = m_segments[keep];
        const int cut = firstChanged - segment.firstBlock;
        QTextCursor cursor(segment.document.get());
        // A block's position is the end of the block before it: removing from there takes its separator too.
        cursor.setPosition(segment.blockPositions[size_t(cut)]);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (cut == 0) {
            // Emptied: the one block left must not stay in a list of the old content.
            if (QTextList* list = cursor.currentList())
                list->remove(cursor.block());
            cursor.setBlockFormat(QTextBlockFormat());
        }
        segment.blockPositions.resize(size_t(cut));
        segment.endBlock = firstChanged;
        ++keep;
    }
    for (size_t i = keep; i < m_widgets.size(); ++i)
        delete m_widgets[i];
    m_widgets.resize(std::min(keep, m_widgets.size()));
    m_segments.resize(keep);
    int resumeAt = m_segments.empty() ? 0 : m_segments.back().endBlock;

    // A kept text segment at the end takes the following prose blocks before any new segment starts.
    if (!m_segments.empty() && m_segments.back().kind == MarkdownSegment::Kind::text) {
        int end = resumeAt;
        while (end < blockCount && !MarkdownDocumentBuilder::isOwnSegment(blocks[size_t(end)]))
            ++end;
        if (end > resumeAt) {
            builder.appendText(m_segments.back(), blocks, resumeAt, end);
            static_cast<MarkdownTextBlock*>(m_widgets.back())->documentGrew();
        }
        resumeAt = end;
    }
    std::vector<MarkdownSegment> fresh = builder.build(blocks, resumeAt);
    // Many new pieces (a file opened, not a streamed delta) are made while the view is hidden: each
    // one shown into a view on screen would be laid out and measured on its own first.
    const bool hideWhileBuilding = fresh.size() > 16 && isVisible();
    if (hideWhileBuilding)
        hide();
    for (MarkdownSegment& segment : fresh) {
        QWidget* widget = makeWidget(segment);
        m_layout->addWidget(widget);
        // Shown now, not at the layout's queued show: until then the layout would measure it as empty
        // (a view that is already on screen measures right after setting its text).
        widget->show();
        m_widgets.push_back(widget);
        m_segments.push_back(std::move(segment));
    }
    collapseMargins(keep > 0 ? keep - 1 : 0);
    if (hideWhileBuilding)
        show();
    updateGeometry();
}

// The space between two neighbouring blocks is the larger of their margins, as it is between the
// blocks inside one text document; between pieces shown by separate widgets it would otherwise be the
// sum. Each piece after the first gives up as much of its top margin as the piece before leaves below.

qreal MarkdownDocumentView::themeTopMargin(size_t index) const
{
    const MarkdownSegment& segment = m_segments[index];
    switch (segment.kind) {
    case MarkdownSegment::Kind::code:
        return m_theme.codeBlock.marginTop;
    case MarkdownSegment::Kind::table:
        return m_theme.table.marginTop;
    case MarkdownSegment::Kind::text:
        break;
    }
    const QTextBlockFormat format = segment.document->begin().blockFormat();
    const QVariant stored = format.property(MarkdownTextFormats::ThemeTopMargin);
    return stored.isValid() ? stored.toReal() : format.topMargin();
}

qreal MarkdownDocumentView::bottomMargin(size_t index) const
{
    const MarkdownSegment& segment = m_segments[index];
    switch (segment.kind) {
    case MarkdownSegment::Kind::code:
        return m_theme.codeBlock.marginBottom;
    case MarkdownSegment::Kind::table:
        return m_theme.table.marginBottom;
    case MarkdownSegment::Kind::text:
        break;
    }
    return segment.document->lastBlock().blockFormat().bottomMargin();
}

void MarkdownDocumentView::collapseMargins(size_t from)
{
    for (size_t i = std::max<size_t>(from, 1); i < m_segments.size(); ++i)
        collapseAt(i);
}

bool MarkdownDocumentView::collapseAt(size_t i)
{
    const qreal natural = themeTopMargin(i);
    const qreal top = std::max<qreal>(0, natural - bottomMargin(i - 1));
    const MarkdownSegment& segment = m_segments[i];
    QWidget* widget = m_widgets[i];
    if (segment.kind == MarkdownSegment::Kind::text) {
        QTextBlock first = segment.document->begin();
        QTextBlockFormat format = first.blockFormat();
        if (qFuzzyCompare(format.topMargin() + 1, top + 1))
            return false;
        format.setProperty(MarkdownTextFormats::ThemeTopMargin, natural);
        format.setTopMargin(top);
        QTextCursor(first).setBlockFormat(format);
        static_cast<MarkdownTextBlock*>(widget)->documentGrew();
        return true;
    }
    const QMargins margins = widget->contentsMargins();
    if (margins.top() == int(top))
        return false;
    widget->setContentsMargins(margins.left(), int(top), margins.right(), margins.bottom());
    return true;
}

void MarkdownDocumentView::rebuildAll()
{
    if (m_progressive) {
        // Built again near the view first; the heights measured so far stand in until then.
        retireFrom(0);
        m_cursor = 0;
        bandPass();
        if (isBuilding() || !m_retired.empty())
            m_sliceTimer->start();
        return;
    }
    for (QWidget* w : m_widgets)
        delete w;
    m_widgets.clear();
    m_segments.clear();
    rebuildFrom(0);
}

int MarkdownDocumentView::heightForWidth(int width) const
{
    if (m_progressive) {
        // The pieces are laid out at the view's own width; those not yet there count as estimated.
        updateTops();
        return m_tops.back();
    }
    // A text of code blocks and tables alone has no height-for-width item: its height is its size hint.
    const int height = m_layout->hasHeightForWidth() ? m_layout->heightForWidth(width) : m_layout->sizeHint().height();
    return std::max(0, height);
}

QSize MarkdownDocumentView::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return QSize(w, heightForWidth(w));
}

void MarkdownDocumentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
        m_rebuilding = true;
        rebuildAll();
        m_rebuilding = false;
    }
}

void MarkdownDocumentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_progressive && event->size().width() != event->oldSize().width()) {
        // Every piece is laid out again at the new width: those near the band now (keeping the first
        // one there in place), the rest later. Until then they keep their old heights.
        m_cursor = 0;
        for (size_t i = 0; i < m_segments.size(); ++i) {
            if (!m_widgets[i])
                m_heights[i] = estimate(i, width());
        }
        touched(0);
        bandPass();
        if (isBuilding())
            m_sliceTimer->start();
    }
}

void MarkdownDocumentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_progressive) {
        bandPass();
        if (isBuilding() || !m_retired.empty())
            m_sliceTimer->start();
    }
}

// The progressive mode

void MarkdownDocumentView::enableProgressiveBuild()
{
    if (m_progressive)
        return;
    m_progressive = true;
    m_sliceTimer = new QTimer(this);
    m_sliceTimer->setSingleShot(true);
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &MarkdownDocumentView::slice);
    m_tops.assign(1, 0);
}

void MarkdownDocumentView::setPrepared(std::shared_ptr<const PreparedMarkdown> prepared)
{
    if (!m_progressive || !prepared)
        return;
    const bool sameBasis = m_prepared && prepared->basis.lock() == m_prepared;
    const size_t oldCount = m_segments.size();
    const size_t keep = sameBasis ? std::min(size_t(prepared->keptPieces), oldCount) : 0;
    const size_t tail = sameBasis ? std::min(size_t(prepared->keptTailPieces), oldCount - keep) : 0;
    // The pieces after the change show what they showed: their widgets move along to their new index.
    std::vector<MarkdownSegment> tailSegments(std::make_move_iterator(m_segments.end() - qsizetype(tail)),
                                              std::make_move_iterator(m_segments.end()));
    std::vector<QWidget*> tailWidgets(m_widgets.end() - qsizetype(tail), m_widgets.end());
    std::vector<int> tailHeights(m_heights.end() - qsizetype(tail), m_heights.end());
    std::vector<int> tailMeasured(m_measuredAt.end() - qsizetype(tail), m_measuredAt.end());
    m_segments.resize(oldCount - tail);
    m_widgets.resize(oldCount - tail);
    m_heights.resize(oldCount - tail);
    m_measuredAt.resize(oldCount - tail);
    retireFrom(keep);
    m_prepared = std::move(prepared);
    const size_t n = m_prepared->pieces.size();
    m_segments.resize(n);
    m_widgets.resize(n, nullptr);
    m_heights.resize(n, 0);
    m_measuredAt.resize(n, -1);
    for (size_t i = keep; i < n; ++i) {
        const PreparedMarkdown::Piece& piece = m_prepared->pieces[i];
        if (i >= n - tail) {
            const size_t t = i - (n - tail);
            MarkdownSegment& segment = tailSegments[t];
            const int moved = piece.firstBlock - segment.firstBlock;
            segment.firstBlock += moved;
            segment.endBlock += moved;
            m_segments[i] = std::move(segment);
            m_widgets[i] = tailWidgets[t];
            m_heights[i] = tailHeights[t];
            m_measuredAt[i] = tailMeasured[t];
            continue;
        }
        MarkdownSegment segment;
        segment.kind = segmentKind(piece.kind);
        segment.firstBlock = piece.firstBlock;
        segment.endBlock = piece.endBlock;
        m_segments[i] = std::move(segment);
        m_widgets[i] = nullptr;
        m_measuredAt[i] = -1;
        m_heights[i] = estimate(i, width());
    }
    // The pieces next to the change meet new neighbours: their margins are collapsed again as those
    // are built.
    m_cursor = std::min(m_cursor, keep);
    touched(keep);
    // A piece in view that is kept stays where it was (the owner scrolls along with what changed above
    // it); otherwise the view stays where it is and only what it shows there changes.
    if (keep > 0 && m_anchor < keep) {
        // m_anchorTop still holds its place.
    } else if (tail > 0 && m_anchor >= oldCount - tail && m_anchor < oldCount) {
        m_anchor = m_anchor - (oldCount - tail) + (n - tail);
    } else {
        setAnchorFromBand();
    }
    bandPass();
    if (isBuilding() || !m_retired.empty())
        m_sliceTimer->start();
}

void MarkdownDocumentView::retireFrom(size_t index)
{
    for (size_t i = index; i < m_segments.size(); ++i) {
        if (QWidget* w = m_widgets[i]) {
            hideWithoutHandingFocusOn(w);
            m_retired.push_back(w);
            m_widgets[i] = nullptr;
        }
        MarkdownSegment& segment = m_segments[i];
        segment.document.reset();
        segment.blockPositions.clear();
        segment.code.clear();
        segment.language.clear();
        m_measuredAt[i] = -1;
        m_heights[i] = estimate(i, width());
    }
    touched(index);
}

int MarkdownDocumentView::estimate(size_t index, int width, bool calibrated) const
{
    if (!m_prepared || index >= m_prepared->pieces.size())
        return 0;
    const PreparedMarkdown::Piece& piece = m_prepared->pieces[index];
    const qreal w = std::max(width, 120);
    qreal height = 0;
    if (m_bodyLine <= 0) {
        // Font metrics are costly to make and every piece not built is estimated again each slice.
        const QFontMetricsF body(m_theme.bodyFont());
        m_bodyLine = body.lineSpacing() + m_theme.lineSpacingEm * m_theme.bodySize;
        m_bodyCharWidth = body.averageCharWidth();
        m_codeLine = QFontMetricsF(m_theme.monoFont(m_theme.codeBlock.fontEm)).lineSpacing() *
                     (1 + m_theme.codeLineSpacingEm);
    }
    switch (piece.kind) {
    case PreparedMarkdown::Piece::Kind::text: {
        const qreal lines = piece.units + piece.chars * m_bodyCharWidth / w;
        height = lines * m_bodyLine + piece.units * m_theme.paragraph.marginBottom;
        break;
    }
    case PreparedMarkdown::Piece::Kind::code:
        height = piece.units * m_codeLine + 24 + m_theme.codeBlock.marginTop + m_theme.codeBlock.marginBottom;
        break;
    case PreparedMarkdown::Piece::Kind::table:
        height =
            piece.units * m_theme.rowMinHeight + m_theme.table.marginTop + m_theme.table.marginBottom + 24;
        break;
    }
    const size_t k = kindIndex(piece.kind);
    if (calibrated && m_estimatedSum[k] > 0)
        height *= m_measuredSum[k] / m_estimatedSum[k];
    return std::max(1, int(std::lround(height)));
}

bool MarkdownDocumentView::needsWork(size_t index) const
{
    return !m_widgets[index] || m_measuredAt[index] != width();
}

void MarkdownDocumentView::buildSegment(size_t index)
{
    const MarkdownDocumentBuilder builder(m_theme, palette());
    const PreparedMarkdown::Piece& piece = m_prepared->pieces[index];
    m_segments[index] = builder.buildSegment(m_prepared->blocks, piece.firstBlock, piece.endBlock);
    // Made hidden (the view is on screen): shown once it is laid out and near the band.
    m_widgets[index] = makeWidget(m_segments[index]);
}

int MarkdownDocumentView::measureSegment(size_t index) const
{
    // What the column's box layout would give it at this width.
    QWidget* w = m_widgets[index];
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width()) : w->sizeHint().height();
    return std::clamp(h, w->minimumHeight(), w->maximumHeight());
}

bool MarkdownDocumentView::layOut(size_t index)
{
    const int before = m_heights[index];
    if (!m_widgets[index]) {
        buildSegment(index);
        if (index > 0 && m_widgets[index - 1])
            collapseAt(index);
        const int h = measureSegment(index);
        const size_t k = kindIndex(m_prepared->pieces[index].kind);
        m_measuredSum[k] += h;
        m_estimatedSum[k] += estimate(index, width(), false);
        m_heights[index] = h;
        m_measuredAt[index] = width();
        // The next piece, already built, now meets this one.
        if (index + 1 < m_segments.size() && m_widgets[index + 1] && collapseAt(index + 1) &&
            m_measuredAt[index + 1] == width()) {
            m_heights[index + 1] = measureSegment(index + 1);
        }
    } else if (m_measuredAt[index] != width()) {
        m_heights[index] = measureSegment(index);
        m_measuredAt[index] = width();
    }
    touched(index);
    return m_heights[index] != before;
}

void MarkdownDocumentView::touched(size_t index)
{
    m_topsDirty = true;
    m_firstMoved = std::min(m_firstMoved, index);
}

void MarkdownDocumentView::updateTops() const
{
    if (!m_topsDirty && m_tops.size() == m_segments.size() + 1)
        return;
    m_tops.resize(m_segments.size() + 1);
    int y = 0;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i];
    }
    m_tops.back() = y;
    m_topsDirty = false;
}

std::pair<size_t, size_t> MarkdownDocumentView::segmentsIn(int top, int bottom) const
{
    updateTops();
    const size_t n = m_segments.size();
    // The first piece ending below `top`, then every piece starting above `bottom`.
    const auto first = std::upper_bound(m_tops.begin() + 1, m_tops.end(), top);
    const size_t from = std::min(n, size_t(first - (m_tops.begin() + 1)));
    const auto last = std::lower_bound(m_tops.begin(), m_tops.begin() + qsizetype(n), bottom);
    const size_t to = std::max(from, size_t(last - m_tops.begin()));
    return {from, to};
}

void MarkdownDocumentView::setVisibleBand(int top, int height)
{
    m_bandTop = top;
    m_bandHeight = std::max(0, height);
    if (!m_progressive || m_inPass)
        return;
    setAnchorFromBand();
    bandPass();
    if (isBuilding())
        m_sliceTimer->start();
}

void MarkdownDocumentView::setAnchorFromBand()
{
    updateTops();
    const size_t n = m_segments.size();
    m_anchor = n == 0 ? 0 : std::min(n - 1, segmentsIn(m_bandTop, m_bandTop + 1).first);
    m_anchorTop = m_tops[m_anchor];
}

void MarkdownDocumentView::bandPass()
{
    if (!m_progressive || m_inPass || !isVisible() || width() <= 0)
        return;
    m_inPass = true;
    // What the band shows and half a screen around it, laid out before anything paints. Laying a piece
    // out can bring others into the band (an estimate that was too tall): a few rounds settle it.
    const int margin = std::max(m_bandHeight, 200) / 2;
    for (int round = 0; round < 8; ++round) {
        const auto [from, to] =
            segmentsIn(m_bandTop - margin, m_bandTop + std::max(m_bandHeight, 200) + margin);
        bool changed = false;
        for (size_t i = from; i < to; ++i) {
            if (needsWork(i))
                changed = layOut(i) || changed;
        }
        if (!changed)
            break;
        // The band follows the anchor, which the owner keeps still.
        updateTops();
        const int moved = m_tops[m_anchor] - m_anchorTop;
        m_anchorTop = m_tops[m_anchor];
        m_bandTop += moved;
        m_pendingShift += moved;
    }
    commit();
    showNearBand();
    m_inPass = false;
}

void MarkdownDocumentView::commit()
{
    updateTops();
    if (!m_segments.empty()) {
        const int moved = m_tops[m_anchor] - m_anchorTop;
        m_anchorTop = m_tops[m_anchor];
        m_bandTop += moved;
        m_pendingShift += moved;
    }
    const int w = width();
    // Pieces above the first one whose height changed stay where they are.
    for (size_t i = m_firstMoved; i < m_segments.size(); ++i) {
        QWidget* widget = m_widgets[i];
        if (!widget)
            continue;
        // A piece not laid out at this width keeps its size until it is (it is away from the band).
        const bool current = m_measuredAt[i] == w;
        const QRect geometry(0, m_tops[i], current ? std::min(w, widget->maximumWidth()) : widget->width(),
                             current ? m_heights[i] : widget->height());
        if (widget->geometry() != geometry)
            widget->setGeometry(geometry);
    }
    m_firstMoved = m_segments.size();
    if (m_tops.back() != m_lastTotal) {
        m_lastTotal = m_tops.back();
        updateGeometry();
        m_extentDirty = true;
    }
    if (m_pendingShift != 0)
        m_extentDirty = true;
}

void MarkdownDocumentView::showNearBand()
{
    const int screen = std::max(m_bandHeight, 200);
    const auto [from, to] = segmentsIn(m_bandTop - screen, m_bandTop + 2 * screen);
    for (size_t i = from; i < to; ++i) {
        QWidget* widget = m_widgets[i];
        if (widget && widget->isHidden() && m_measuredAt[i] == width())
            widget->show();
    }
}

void MarkdownDocumentView::deleteGradually()
{
    if (!m_progressive || m_widgets.size() < 64) {
        delete this;
        return;
    }
    m_deleting = true;
    // Leaving the parent hides the view; focus inside it is dropped first so it is not handed on.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    setParent(nullptr);
    for (QWidget* w : m_widgets) {
        if (w)
            m_retired.push_back(w);
    }
    m_widgets.clear();
    m_segments.clear();
    m_heights.clear();
    m_measuredAt.clear();
    touched(0);
    m_sliceTimer->start();
}

void MarkdownDocumentView::slice()
{
    if (!m_progressive)
        return;
    QElapsedTimer clock;
    clock.start();
    while (!m_retired.empty() && clock.nsecsElapsed() < (m_deleting ? kSliceNs : kSliceNs / 2)) {
        delete m_retired.back();
        m_retired.pop_back();
    }
    if (m_deleting) {
        if (m_retired.empty())
            deleteLater();
        else
            m_sliceTimer->start();
        return;
    }
    if (isVisible() && width() > 0 && !m_inPass) {
        m_inPass = true;
        const size_t n = m_segments.size();
        bool worked = false;
        // Near the band first (the user may have jumped ahead of the build), then in order.
        const int screen = std::max(m_bandHeight, 200);
        const auto [from, to] =
            segmentsIn(m_bandTop - screen - screen / 2, m_bandTop + 2 * screen + screen / 2);
        for (size_t i = from; i < to && (!worked || clock.nsecsElapsed() < kSliceNs); ++i) {
            if (needsWork(i)) {
                layOut(i);
                worked = true;
            }
        }
        while (m_cursor < n && (!worked || clock.nsecsElapsed() < kSliceNs)) {
            if (needsWork(m_cursor)) {
                layOut(m_cursor);
                worked = true;
            }
            ++m_cursor;
        }
        // The estimates of what is left follow what was measured.
        if (worked) {
            for (size_t i = m_cursor; i < n; ++i) {
                if (!m_widgets[i])
                    m_heights[i] = estimate(i, width());
            }
            touched(m_cursor);
        }
        commit();
        showNearBand();
        m_inPass = false;
    }
    if (m_extentDirty) {
        m_extentDirty = false;
        Q_EMIT extentChanged();
    }
    if ((isBuilding() && isVisible()) || !m_retired.empty())
        m_sliceTimer->start();
}

bool MarkdownDocumentView::isBuilding() const
{
    if (!m_progressive)
        return false;
    for (size_t i = m_cursor; i < m_segments.size(); ++i) {
        if (needsWork(i))
            return true;
    }
    return false;
}

int MarkdownDocumentView::builtCount() const
{
    return int(std::count_if(m_widgets.begin(), m_widgets.end(), [](QWidget* w) { return w != nullptr; }));
}

int MarkdownDocumentView::segmentTop(int index) const
{
    updateTops();
    return index >= 0 && size_t(index) < m_segments.size() ? m_tops[size_t(index)] : m_tops.back();
}

int MarkdownDocumentView::segmentHeight(int index) const
{
    return index >= 0 && size_t(index) < m_heights.size() ? m_heights[size_t(index)] : 0;
}

int MarkdownDocumentView::takeShift()
{
    m_extentDirty = false;
    return std::exchange(m_pendingShift, 0);
}
