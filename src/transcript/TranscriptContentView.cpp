#include "transcript/TranscriptContentView.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>
#include <limits>

TranscriptContentView::TranscriptContentView(QWidget* parent) : QWidget(parent) {}

void TranscriptContentView::insertRow(int position, QWidget* row)
{
    position = std::clamp(position, 0, int(m_rows.size()));
    row->setParent(this);
    row->installEventFilter(this);
    // Styled now rather than on the first scroll that reveals it.
    row->ensurePolished();
    m_rows.insert(position, Row{row, -1, 0});
    for (int& d : m_dirty)
        if (d >= position)
            ++d;
    m_dirty.append(position);
    reindexFrom(position);
    markFrom(position);
    row->show();
}

void TranscriptContentView::prepareRow(QWidget* row)
{
    if (row->parentWidget() != this)
        row->setParent(this);
    row->installEventFilter(this);
}

void TranscriptContentView::insertRows(int position, const QList<QWidget*>& rows, const QVector<int>& heights,
                                       int column, bool prepared)
{
    if (rows.isEmpty())
        return;
    position = std::clamp(position, 0, int(m_rows.size()));
    const int count = int(rows.size());
    const bool measured = column == m_measuredColumnWidth;
    for (int& d : m_dirty)
        if (d >= position)
            d += count;
    QVector<Row> added;
    added.reserve(count);
    for (int i = 0; i < count; ++i) {
        QWidget* row = rows.at(i);
        if (!prepared)
            prepareRow(row);
        const int height = measured && i < heights.size() ? heights.at(i) : -1;
        added.append(Row{row, height, 0});
        if (height >= 0)
            m_rowsTotal += height;
        else
            m_dirty.append(position + i);
    }
    QVector<Row> rowsNow;
    rowsNow.reserve(m_rows.size() + count);
    rowsNow.append(m_rows.constBegin(), m_rows.constBegin() + position);
    rowsNow.append(added.constBegin(), added.constEnd());
    rowsNow.append(m_rows.constBegin() + position, m_rows.constEnd());
    m_rows.swap(rowsNow);
    m_index.reserve(m_rows.size());
    reindexFrom(position);
    markFrom(position);
}

void TranscriptContentView::removeRow(QWidget* row)
{
    const auto it = m_index.constFind(row);
    if (it == m_index.constEnd())
        return;
    const int position = *it;
    if (m_rows[position].height >= 0)
        m_rowsTotal -= m_rows[position].height;
    m_rows.remove(position);
    m_index.remove(row);
    row->removeEventFilter(this);
    QVector<int> dirty;
    for (int d : std::as_const(m_dirty)) {
        if (d < position)
            dirty.append(d);
        else if (d > position)
            dirty.append(d - 1);
    }
    m_dirty = dirty;
    reindexFrom(position);
    markFrom(position);
}

void TranscriptContentView::markRowDirty(QWidget* row)
{
    const auto it = m_index.constFind(row);
    if (it == m_index.constEnd())
        return;
    m_dirty.append(*it);
}

void TranscriptContentView::setEmptyState(QWidget* widget)
{
    if (m_empty == widget)
        return;
    delete m_empty;
    m_empty = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    markFrom(0);
}

void TranscriptContentView::setIndicator(QWidget* widget)
{
    if (m_indicator == widget)
        return;
    delete m_indicator;
    m_indicator = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
}

void TranscriptContentView::setSpacerHeight(int height)
{
    m_spacer = std::max(0, height);
}

void TranscriptContentView::setAlignTop(bool top)
{
    m_alignTop = top;
}

void TranscriptContentView::setEffectiveWidth(std::optional<int> width)
{
    m_effectiveWidth = width;
}

int TranscriptContentView::columnWidthFor(int width) const
{
    const int framed = m_effectiveWidth.value_or(width);
    return std::max(1, std::min(maxColumnWidth, framed - paddingLeft - paddingRight));
}

int TranscriptContentView::measure(QWidget* widget, int width)
{
    if (widget->hasHeightForWidth())
        return std::max(0, widget->heightForWidth(width));
    return std::max(0, widget->sizeHint().height());
}

void TranscriptContentView::markFrom(int position)
{
    m_firstMoved = std::min(m_firstMoved, position);
}

void TranscriptContentView::reindexFrom(int position)
{
    for (int i = position; i < m_rows.size(); ++i)
        m_index.insert(m_rows[i].widget, i);
}

int TranscriptContentView::fittingHeight(int width)
{
    const int column = columnWidthFor(width);
    if (column != m_measuredColumnWidth) {
        m_measuredColumnWidth = column;
        m_dirty.clear();
        for (int i = 0; i < m_rows.size(); ++i)
            m_dirty.append(i);
    }
    for (int position : std::as_const(m_dirty)) {
        if (position < 0 || position >= m_rows.size())
            continue;
        Row& row = m_rows[position];
        const int height = measure(row.widget, column);
        if (height != row.height) {
            m_rowsTotal += height - std::max(0, row.height);
            row.height = height;
            markFrom(position);
        }
    }
    m_dirty.clear();
    m_emptyHeight = m_empty ? measure(m_empty, column) : 0;
    m_indicatorHeight = m_indicator ? measure(m_indicator, column) : 0;

    // Children: [empty], rows, [indicator], tail (0), spacer, bottom anchor.
    const int children = int(m_rows.size()) + (m_empty ? 1 : 0) + (m_indicator ? 1 : 0) + 3;
    const qint64 total = paddingTop + m_emptyHeight + m_rowsTotal + m_indicatorHeight + m_spacer +
                         bottomAnchorHeight + qint64(spacing) * (children - 1) + paddingBottom;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max() / 2));
}

int TranscriptContentView::columnX() const
{
    const int column = columnWidthFor(width());
    const int framed = m_effectiveWidth.value_or(width());
    const int hstack = column + paddingLeft + paddingRight;
    return (width() - framed) / 2 + (framed - hstack) / 2 + paddingLeft;
}

int TranscriptContentView::firstRowTop() const
{
    return paddingTop + (m_empty ? m_emptyHeight + spacing : 0);
}

void TranscriptContentView::arrange()
{
    const int fitting = fittingHeight(width());
    const int column = m_measuredColumnWidth;
    const int x = columnX();
    const int shift = m_alignTop ? 0 : std::max(0, height() - fitting);
    if (shift != m_placedShift || x != m_placedX) {
        m_placedShift = shift;
        m_placedX = x;
        m_firstMoved = 0;
    }

    int y = paddingTop;
    if (m_empty) {
        m_empty->setGeometry(x, y + shift, column, m_emptyHeight);
        y += m_emptyHeight + spacing;
    }
    const int from = std::min<int>(m_firstMoved, int(m_rows.size()));
    if (from > 0)
        y = m_rows[from - 1].top + std::max(0, m_rows[from - 1].height) + spacing;
    for (int i = from; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        row.top = y;
        const QRect geometry(x, y + shift, column, std::max(0, row.height));
        if (row.widget->geometry() != geometry)
            row.widget->setGeometry(geometry);
        y += std::max(0, row.height) + spacing;
    }
    if (!m_rows.isEmpty() && from >= m_rows.size())
        y = m_rows.last().top + std::max(0, m_rows.last().height) + spacing;
    m_firstMoved = int(m_rows.size());
    if (m_indicator) {
        m_indicator->setGeometry(x, y + shift, column, m_indicatorHeight);
        y += m_indicatorHeight + spacing;
    }
    m_tailY = y + shift;
}

std::optional<int> TranscriptContentView::rowTop(QWidget* row) const
{
    const auto it = m_index.constFind(row);
    if (it == m_index.constEnd())
        return std::nullopt;
    return m_rows[*it].top + std::max(0, m_placedShift);
}

std::optional<int> TranscriptContentView::rowHeight(QWidget* row) const
{
    const auto it = m_index.constFind(row);
    if (it == m_index.constEnd() || m_rows[*it].height < 0)
        return std::nullopt;
    return m_rows[*it].height;
}

bool TranscriptContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        auto* widget = static_cast<QWidget*>(watched);
        const auto it = m_index.constFind(widget);
        if (it != m_index.constEnd() && m_measuredColumnWidth > 0 &&
            measure(widget, m_measuredColumnWidth) != m_rows[*it].height) {
            m_dirty.append(*it);
            if (onRowResized)
                onRowResized();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TranscriptContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void TranscriptContentView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onEmptySpaceClicked)
        onEmptySpaceClicked();
    QWidget::mouseReleaseEvent(event);
}
