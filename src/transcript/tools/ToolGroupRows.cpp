/*
 * Lays out rows virtually: a slot in m_rows is null until its row is built, and m_heights runs
 * alongside it. heightForWidth clears the heights of built rows when the width changes. heightAt
 * measures built rows lazily and gives unbuilt ones m_estimate, and place sets built rows at the
 * summed offsets. When a painted band holds unbuilt rows, a zero-delay timer runs buildPending.
 * That lets go of rows far from the band through m_release, then builds the band's rows through
 * m_make within a time slice, starting itself again when the slice runs out. rowsBuilt tells the
 * owner the height may have changed.
 */
#include "transcript/tools/ToolGroupRows.h"

#include <QElapsedTimer>
#include <QPaintEvent>

#include <algorithm>

namespace {

// The share of one turn of the event loop that building rows may take.
constexpr qint64 kSliceMs = 8;
// A row's height before any row was measured.
constexpr int kFirstEstimate = 90;

} // namespace

ToolGroupRows::ToolGroupRows(int indent, Make make, Release release, QWidget* parent)
    : QWidget(parent), m_indent(indent), m_make(std::move(make)), m_release(std::move(release)),
      m_estimate(kFirstEstimate)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width on, the parent's layout asks heightForWidth at the width it offers
    // instead of taking sizeHint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_buildTimer.setSingleShot(true);
    // Interval 0: buildPending runs on the next turn of the event loop, never inside the paint
    // that asked for it.
    m_buildTimer.setInterval(0);
    connect(&m_buildTimer, &QTimer::timeout, this, &ToolGroupRows::buildPending);
}

void ToolGroupRows::setRows(std::vector<QWidget*> rows)
{
    m_rows = std::move(rows);
    // Every height is cleared, rows handed in built included, since they may now sit at a new
    // width.
    m_heights.assign(m_rows.size(), -1);
    m_measuredWidth = -1;
    // Up to 60 rows, the band reaches QWIDGETSIZE_MAX and the time slice never applies, so every
    // row is built here without the timer.
    if (count() <= builtAtOnce) {
        buildIn(QRect(0, 0, std::max(1, width()), QWIDGETSIZE_MAX));
    } else {
        // Opened from its header: its first rows are what comes into view.
        m_pendingBand = QRect(0, 0, std::max(1, width()), window()->height());
        m_buildTimer.start();
    }
    place();
    updateGeometry();
}

void ToolGroupRows::appendRow()
{
    m_rows.push_back(nullptr);
    m_heights.push_back(-1);
    if (count() <= builtAtOnce)
        buildIn(QRect(0, 0, std::max(1, width()), QWIDGETSIZE_MAX));
    else
        update(); // built when it is painted in view
    updateGeometry();
}

void ToolGroupRows::rowChanged(int index)
{
    // An unbuilt row has no measured height to drop; it keeps the estimate or the height it had
    // when let go.
    if (!m_rows[std::size_t(index)])
        return;
    m_heights[std::size_t(index)] = -1;
    place();
    updateGeometry();
}

QList<QWidget*> ToolGroupRows::builtRows() const
{
    QList<QWidget*> rows;
    for (QWidget* row : m_rows)
        if (row)
            rows.append(row);
    return rows;
}

int ToolGroupRows::measure(QWidget* row, int width) const
{
    const int w = rowWidth(width);
    return row->hasHeightForWidth() ? row->heightForWidth(w) : row->sizeHint().height();
}

int ToolGroupRows::heightAt(int index) const
{
    const std::size_t i = std::size_t(index);
    if (m_heights[i] >= 0)
        return m_heights[i];
    if (QWidget* row = m_rows[i]) {
        // m_measuredWidth is -1 before the first heightForWidth, hence the floor of 1.
        m_heights[i] = measure(row, std::max(1, m_measuredWidth));
        return m_heights[i];
    }
    // Never built or never measured: the last measured row's height, 90 before any.
    return m_estimate;
}

int ToolGroupRows::heightForWidth(int width) const
{
    // Example: going from 400 to 500 wide marks built rows -1, while a row let go at 120 high
    // keeps 120.
    if (width != m_measuredWidth) {
        // Built rows are measured again at the new width; rows let go keep the height they had.
        m_measuredWidth = width;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i])
                m_heights[i] = -1;
    }
    int total = 0;
    for (int i = 0; i < count(); ++i)
        total += heightAt(i);
    // Example: three rows of 90 give 270 + 2 * 8 = 286; no rows give 0.
    return total + std::max(0, count() - 1) * spacing;
}

QSize ToolGroupRows::sizeHint() const
{
    // Before its first resize the width is 0, so 400 stands in for it.
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void ToolGroupRows::place()
{
    if (width() != m_measuredWidth)
        heightForWidth(width());
    int y = 0;
    for (int i = 0; i < count(); ++i) {
        // Unbuilt rows still move y by their estimate, so the rows after them sit where
        // heightForWidth counted them.
        const int h = heightAt(i);
        if (QWidget* row = m_rows[std::size_t(i)]) {
            const QRect geometry(m_indent, y, rowWidth(width()), h);
            if (row->geometry() != geometry)
                row->setGeometry(geometry);
            if (row->isHidden())
                row->show();
        }
        y += h + spacing;
    }
}

void ToolGroupRows::buildIn(const QRect& band)
{
    if (width() != m_measuredWidth)
        heightForWidth(std::max(1, width()));
    QElapsedTimer clock;
    clock.start();
    bool made = false;
    bool left = false;
    int y = 0;
    // Rows below the band's bottom stay unbuilt.
    for (int i = 0; i < count() && y <= band.bottom(); ++i) {
        const int h = heightAt(i);
        const std::size_t at = std::size_t(i);
        if (!m_rows[at] && y + h >= band.top()) {
            // At least one row is made per call, so each turn makes progress even when one make
            // outlasts the 8 ms slice.
            if (made && count() > builtAtOnce && clock.elapsed() >= kSliceMs) {
                left = true;
                break;
            }
            m_rows[at] = m_make(i);
            m_heights[at] = measure(m_rows[at], std::max(1, m_measuredWidth));
            // Rows not yet built are then placed as tall as the one made last.
            m_estimate = m_heights[at];
            made = true;
        }
        // heightAt again rather than h: a row just made now has its measured height, not the
        // estimate.
        y += heightAt(i) + spacing;
    }
    if (left) {
        m_pendingBand = band;
        m_buildTimer.start();
    }
    // When nothing was made, there is no relayout and no signal.
    if (made) {
        place();
        updateGeometry();
        Q_EMIT rowsBuilt();
    }
}

void ToolGroupRows::buildPending()
{
    // Letting go first keeps only a few screenfuls of rows alive; heights are kept, so the offsets
    // of the rows that remain do not move.
    releaseFarFrom(m_pendingBand);
    buildIn(m_pendingBand);
}

void ToolGroupRows::releaseFarFrom(const QRect& band)
{
    if (count() <= builtAtOnce)
        return;
    // Example: a band 1000 high keeps 4000 above and below it; a band 200 high is treated as 400,
    // so 1600 are kept.
    const int margin = 4 * std::max(band.height(), 400);
    const QRect kept = band.adjusted(0, -margin, 0, margin);
    int y = 0;
    for (int i = 0; i < count(); ++i) {
        const int h = heightAt(i);
        QWidget*& row = m_rows[std::size_t(i)];
        if (row && (y + h < kept.top() || y > kept.bottom())) {
            QWidget* gone = std::exchange(row, nullptr);
            // m_heights keeps the last measured height, which heightAt returns for the null slot.
            m_release(i, gone); // the height stays
        }
        y += h + spacing;
    }
}

void ToolGroupRows::paintEvent(QPaintEvent* event)
{
    // What is painted is what the transcript shows of the rows: build what is there and a screenful
    // around it, on the next turn (never while painting).
    const int screen = window()->height();
    // The exposed rect, widened by one window height above and below.
    const QRect band = event->rect().adjusted(0, -screen, 0, screen);
    int y = 0;
    for (int i = 0; i < count() && y <= band.bottom(); ++i) {
        const int h = heightAt(i);
        // The first unbuilt row overlapping the band hands the whole band to buildPending;
        // starting an active timer only restarts it.
        if (!m_rows[std::size_t(i)] && y + h >= band.top()) {
            m_pendingBand = band;
            m_buildTimer.start();
            return;
        }
        y += h + spacing;
    }
}

void ToolGroupRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // place measures rows again at the new width before moving them.
    place();
}
