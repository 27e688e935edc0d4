#include "markdown/MarkdownPieceColumn.h"

#include "markdown/MarkdownLinks.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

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

// How far the measured-to-estimated ratio of a kind may drift before the estimates still standing in
// are taken again (each time moves the scroll range, so not on every piece built).
constexpr double kRecalibrateDrift = 0.05;

} // namespace

MarkdownPieceColumn::MarkdownPieceColumn(const MarkdownTheme& theme, QWidget* parent)
    : QWidget(parent), m_factory(theme), m_column(new VirtualColumn(this, this, this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A piece that changed its own height (a table finding its width) is measured again on the next turn.
    connect(m_column, &VirtualColumn::rowResized, this, [this] {
        if (m_layoutQueued)
            return;
        m_layoutQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_layoutQueued = false;
            layOut();
            Q_EMIT extentChanged();
        });
    });
}

// The rows are children of this widget and each holds its own document: they go with it in any order.
MarkdownPieceColumn::~MarkdownPieceColumn()
{
    PreparedMarkdown::releaseInBackground(std::move(m_prepared));
}

const QString& MarkdownPieceColumn::markdown() const
{
    static const QString none;
    return m_prepared ? m_prepared->text : none;
}

const std::vector<MarkdownBlock>& MarkdownPieceColumn::blocks() const
{
    static const std::vector<MarkdownBlock> none;
    return m_prepared ? m_prepared->blocks : none;
}

void MarkdownPieceColumn::activateLink(const QUrl& url)
{
    if (!MarkdownLinks::isOpenable(url))
        return;
    Q_EMIT linkActivated(url);
}

QWidget* MarkdownPieceColumn::segmentWidget(int index) const
{
    return index >= 0 && index < m_column->count() ? m_column->row(index) : nullptr;
}

int MarkdownPieceColumn::segmentTop(int index) const
{
    return m_column->top(index);
}

int MarkdownPieceColumn::segmentHeight(int index) const
{
    return index >= 0 && index < m_column->count() ? m_column->height(index) : 0;
}

int MarkdownPieceColumn::takeShift()
{
    return std::exchange(m_pendingShift, 0);
}

bool MarkdownPieceColumn::isBuilding() const
{
    return m_column->needsLayout();
}

int MarkdownPieceColumn::heightForWidth(int width) const
{
    Q_UNUSED(width); // the pieces are laid out at the view's own width
    return m_column->contentHeight();
}

QSize MarkdownPieceColumn::sizeHint() const
{
    return QSize(width() > 0 ? width() : 480, m_column->contentHeight());
}

void MarkdownPieceColumn::setPrepared(std::shared_ptr<const PreparedMarkdown> prepared)
{
    if (!prepared)
        return;
    const bool sameBasis = m_prepared && prepared->basis.lock() == m_prepared;
    std::shared_ptr<const PreparedMarkdown> old =
        sameBasis ? replaceChanged(std::move(prepared)) : replaceAll(std::move(prepared));
    layOut();
    PreparedMarkdown::releaseInBackground(std::move(old));
}

std::shared_ptr<const PreparedMarkdown>
MarkdownPieceColumn::replaceAll(std::shared_ptr<const PreparedMarkdown> prepared)
{
    const size_t n = prepared->pieces.size();
    // Room for what a file that grows adds: an append that outgrew the records moved every one of them
    // into memory of their own, tens of thousands for a long file, in the turn that showed it.
    const size_t room = n + n / 4;
    std::vector<MarkdownSegment> segments;
    segments.reserve(room);
    segments.resize(n);
    QVector<VirtualColumn::Key> keys(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) {
        initSegment(segments[i], prepared->pieces[i]);
        keys[qsizetype(i)] = QByteArray::number(++m_nextKey);
    }
    // The column releases every row while the old pieces are still where it knows them, and estimates
    // the new ones from the new text.
    std::shared_ptr<const PreparedMarkdown> old = std::exchange(m_prepared, std::move(prepared));
    m_column->setItems(keys);
    m_column->reserve(int(room));
    m_segments = std::move(segments);
    m_bottomMargins.clear();
    m_bottomMargins.reserve(room);
    m_bottomMargins.resize(n, -1);
    m_keys.clear();
    m_keys.reserve(room);
    m_keys.assign(keys.cbegin(), keys.cend());
    m_counted.clear();
    m_counted.reserve(room);
    m_counted.resize(n, 0);
    return old;
}

std::shared_ptr<const PreparedMarkdown>
MarkdownPieceColumn::replaceChanged(std::shared_ptr<const PreparedMarkdown> prepared)
{
    // Only the pieces between the kept head and the kept tail are taken out and put in: a rewrite or an
    // append of a long file costs what it changed, not what the file holds. The kept pieces keep their
    // key (and with it their row and height); the tail's blocks are numbered on from the new middle.
    const size_t oldCount = m_segments.size();
    const size_t n = prepared->pieces.size();
    const size_t keep = std::min(size_t(prepared->keptPieces), std::min(oldCount, n));
    const size_t tail = std::min(size_t(prepared->keptTailPieces), std::min(oldCount, n) - keep);
    const size_t removed = oldCount - keep - tail;
    const size_t added = n - keep - tail;
    const auto at = [keep](auto& v) { return v.begin() + std::ptrdiff_t(keep); };

    // Rows of the pieces taken out go while those pieces are still where the column knows them.
    m_column->removeItems(int(keep), int(removed));
    m_segments.erase(at(m_segments), at(m_segments) + std::ptrdiff_t(removed));
    m_bottomMargins.erase(at(m_bottomMargins), at(m_bottomMargins) + std::ptrdiff_t(removed));
    m_keys.erase(at(m_keys), at(m_keys) + std::ptrdiff_t(removed));
    m_counted.erase(at(m_counted), at(m_counted) + std::ptrdiff_t(removed));

    std::shared_ptr<const PreparedMarkdown> old = std::exchange(m_prepared, std::move(prepared));
    QVector<VirtualColumn::Key> keys(static_cast<qsizetype>(added));
    for (size_t i = 0; i < added; ++i)
        keys[qsizetype(i)] = QByteArray::number(++m_nextKey);
    m_segments.insert(at(m_segments), added, MarkdownSegment());
    for (size_t i = keep; i < keep + added; ++i)
        initSegment(m_segments[i], m_prepared->pieces[i]);
    m_bottomMargins.insert(at(m_bottomMargins), added, -1);
    m_keys.insert(at(m_keys), keys.cbegin(), keys.cend());
    m_counted.insert(at(m_counted), added, 0);
    if (tail > 0) {
        const int moved = m_prepared->pieces[n - tail].firstBlock - m_segments[n - tail].firstBlock;
        for (size_t i = n - tail; moved != 0 && i < n; ++i) {
            m_segments[i].firstBlock += moved;
            m_segments[i].endBlock += moved;
        }
    }
    // Estimated from the new text.
    m_column->insertItems(int(keep), keys);
    return old;
}

void MarkdownPieceColumn::initSegment(MarkdownSegment& segment, const PreparedMarkdown::Piece& piece)
{
    segment.kind = segmentKind(piece.kind);
    segment.firstBlock = piece.firstBlock;
    segment.endBlock = piece.endBlock;
}

void MarkdownPieceColumn::setVisibleBand(int top, int height)
{
    if (m_inLayout)
        return;
    // The owner has not yet scrolled by the shift it is still to take: what it shows at `top` is that
    // much further down in the column.
    m_column->setBand(top + m_pendingShift, height);
    layOut();
}

void MarkdownPieceColumn::layOut()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    m_column->layout();
    recalibrate();
    m_pendingShift += m_column->takeShift();
    const int total = m_column->contentHeight();
    if (total != m_lastTotal) {
        m_lastTotal = total;
        updateGeometry();
    }
    m_inLayout = false;
}

void MarkdownPieceColumn::recalibrate()
{
    const int width = m_column->width();
    if (width <= 0 || !m_prepared)
        return;
    // What was measured for the first time since the last look goes into the sums.
    for (int i = 0; i < m_column->count(); ++i) {
        if (m_counted[size_t(i)] || !m_column->row(i) || !m_column->isMeasured(i))
            continue;
        m_counted[size_t(i)] = 1;
        const size_t k = kindIndex(m_prepared->pieces[size_t(i)].kind);
        m_measuredSum[k] += m_column->height(i);
        m_estimatedSum[k] += estimate(i, width, false);
    }
    bool drifted = false;
    for (size_t k = 0; k < m_measuredSum.size(); ++k) {
        if (m_estimatedSum[k] <= 0)
            continue;
        const double ratio = m_measuredSum[k] / m_estimatedSum[k];
        if (std::abs(ratio - m_appliedRatio[k]) > kRecalibrateDrift * m_appliedRatio[k]) {
            m_appliedRatio[k] = ratio;
            drifted = true;
        }
    }
    if (!drifted)
        return;
    reestimate();
    // Heights above the band changed: the column moves the band along with its anchor.
    m_column->layout();
}

void MarkdownPieceColumn::reestimate()
{
    for (int i = 0; i < m_column->count(); ++i) {
        if (!m_column->row(i) && !m_column->isMeasured(i))
            m_column->itemChanged(i);
    }
}

int MarkdownPieceColumn::estimateHeight(int index, int width) const
{
    ++m_estimatesTaken;
    return estimate(index, width, true);
}

int MarkdownPieceColumn::estimate(int index, int width, bool calibrated) const
{
    if (!m_prepared || index < 0 || size_t(index) >= m_prepared->pieces.size())
        return 0;
    const PreparedMarkdown::Piece& piece = m_prepared->pieces[size_t(index)];
    const MarkdownTheme& theme = m_factory.theme();
    const qreal w = std::max(width, 120);
    qreal height = 0;
    if (m_bodyLine <= 0) {
        // Font metrics are costly to make and every piece not built is estimated again on a new width.
        const QFontMetricsF body(theme.bodyFont());
        m_bodyLine = body.lineSpacing() + theme.lineSpacingEm * theme.bodySize;
        m_bodyCharWidth = body.averageCharWidth();
        m_codeLine = QFontMetricsF(theme.monoFont(theme.codeBlock.fontEm)).lineSpacing() *
                     (1 + theme.codeLineSpacingEm);
    }
    switch (piece.kind) {
    case PreparedMarkdown::Piece::Kind::text: {
        const qreal lines = piece.units + piece.chars * m_bodyCharWidth / w;
        height = lines * m_bodyLine + piece.units * theme.paragraph.marginBottom;
        break;
    }
    case PreparedMarkdown::Piece::Kind::code:
        height = piece.units * m_codeLine + 24 + theme.codeBlock.marginTop + theme.codeBlock.marginBottom;
        break;
    case PreparedMarkdown::Piece::Kind::table:
        height = piece.units * theme.rowMinHeight + theme.table.marginTop + theme.table.marginBottom + 24;
        break;
    }
    if (calibrated)
        height *= m_appliedRatio[kindIndex(piece.kind)];
    return std::max(1, int(std::lround(height)));
}

QWidget* MarkdownPieceColumn::buildRow(int index)
{
    const size_t i = size_t(index);
    const PreparedMarkdown::Piece& piece = m_prepared->pieces[i];
    const MarkdownDocumentBuilder builder(m_factory.theme(), palette());
    m_segments[i] = builder.buildSegment(m_prepared->blocks, piece.firstBlock, piece.endBlock);
    QWidget* row = m_factory.makeWidget(m_segments[i], this, m_column->width(),
                                        [this](const QUrl& url) { activateLink(url); });
    if (i > 0 && m_bottomMargins[i - 1] >= 0)
        m_factory.collapseTop(m_segments[i], row, m_bottomMargins[i - 1]);
    const qreal bottom = m_factory.bottomMargin(m_segments[i]);
    const bool newBottom = !qFuzzyCompare(m_bottomMargins[i] + 1, bottom + 1);
    m_bottomMargins[i] = bottom;
    // The next piece meets this one for the first time: it joins it now, or is measured afresh when built.
    if (newBottom && i + 1 < m_segments.size()) {
        if (QWidget* next = m_column->row(index + 1)) {
            if (m_factory.collapseTop(m_segments[i + 1], next, bottom))
                m_column->itemChanged(index + 1);
        } else if (m_column->isMeasured(index + 1)) {
            m_column->itemChanged(index + 1);
        }
    }
    return row;
}

void MarkdownPieceColumn::releasingRow(int index, QWidget* row)
{
    Q_UNUSED(row); // it holds its own document until the deleter takes it
    MarkdownSegment& segment = m_segments[size_t(index)];
    segment.document.reset();
    segment.blockPositions.clear();
    segment.code.clear();
    segment.language.clear();
}

void MarkdownPieceColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() == event->oldSize().width())
        return;
    m_column->setPlacement(0, 0, event->size().width());
    // The rows near the band are measured at the new width; what is not built is estimated for it.
    for (int i = 0; i < m_column->count(); ++i) {
        if (!m_column->row(i))
            m_column->itemChanged(i);
    }
    layOut();
}

void MarkdownPieceColumn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_rebuilding) {
        // Built again in the new colours; the heights measured so far stand in until then.
        m_rebuilding = true;
        m_column->releaseRows();
        layOut();
        m_rebuilding = false;
        Q_EMIT extentChanged();
    }
}
