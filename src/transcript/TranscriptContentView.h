#pragma once

#include <QHash>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

// The transcript's document: a column of at most 896 pixels, centred in the width it is laid out at,
// holding (top to bottom, 12 apart) the empty-state line, the rows, the activity line, the end of the
// real content (the tail), the pin's spacer and a 1-pixel bottom anchor. Taller than its content it
// keeps the content at its bottom, or at its top while a message is pinned.
//
// Each row's height is measured once per change of that row (or of the column's width) and kept, and
// rows are placed from the first one that moved, so a delta in the last row costs the same however
// many rows are above it. It never measures anything from paint.
class TranscriptContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptContentView)

public:
    static constexpr int maxColumnWidth = 896;
    static constexpr int spacing = 12;
    static constexpr int paddingLeft = 18;
    static constexpr int paddingRight = 18;
    static constexpr int paddingTop = 12;
    static constexpr int paddingBottom = 16;
    static constexpr int bottomAnchorHeight = 1;

    explicit TranscriptContentView(QWidget* parent = nullptr);

    // Rows, in display order; the view takes ownership of added rows and hands removed ones back.
    void insertRow(int position, QWidget* row);
    // Several rows at once, left as they are (hidden rows stay hidden until their owner shows them),
    // with their heights when already measured at `column` (-1: not measured); the indices of the
    // rows below are renumbered once, not once per row.
    // `prepared`: each row went through prepareRow already.
    void insertRows(int position, const QList<QWidget*>& rows, const QVector<int>& heights, int column,
                    bool prepared = false);
    // Readies a row for a later insertRows: what does not depend on its place, done while it is made,
    // so the insertion of many rows stays short.
    void prepareRow(QWidget* row);
    void removeRow(QWidget* row);
    int rowCount() const { return int(m_rows.size()); }
    QWidget* rowAt(int position) const { return m_rows.at(position).widget; }
    // The row's content changed: measure it again.
    void markRowDirty(QWidget* row);

    // Optional children above and below the rows; the view takes ownership, nullptr removes.
    void setEmptyState(QWidget* widget);
    QWidget* emptyState() const { return m_empty; }
    void setIndicator(QWidget* widget);
    QWidget* indicator() const { return m_indicator; }

    void setSpacerHeight(int height);
    int spacerHeight() const { return m_spacer; }
    void setAlignTop(bool top);
    // The width the content is laid out at, centred in the view; none: the view's own width.
    void setEffectiveWidth(std::optional<int> width);

    // The content's natural height when the view is `width` wide (measures what is out of date).
    int fittingHeight(int width);
    // Places every child that moved for the present size.
    void arrange();

    // Row tops and the tail in the view's coordinates, as last placed.
    std::optional<int> rowTop(QWidget* row) const;
    // A row's height as last measured, or none.
    std::optional<int> rowHeight(QWidget* row) const;
    int tailY() const { return m_tailY; }
    int columnWidth() const { return m_measuredColumnWidth; }
    // The column the rows get when the view is `width` wide.
    int columnWidthFor(int width) const;
    // Where the column starts for the present width, and where the first row goes (before the
    // bottom alignment): what arrange() would give a row placed now.
    int columnX() const;
    int firstRowTop() const;
    // A child's height at a column width.
    static int measure(QWidget* widget, int width);

    // A row's height changed on its own (a group opening); told after the row is marked dirty.
    std::function<void()> onRowResized;
    // A click that no child took.
    std::function<void()> onEmptySpaceClicked;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Row
    {
        QWidget* widget = nullptr;
        int height = -1;
        int top = 0; // before the bottom-alignment shift
    };

    void markFrom(int position);
    void reindexFrom(int position);

    QVector<Row> m_rows;
    QHash<QWidget*, int> m_index;
    QVector<int> m_dirty;
    QWidget* m_empty = nullptr;
    QWidget* m_indicator = nullptr;
    int m_emptyHeight = 0;
    int m_indicatorHeight = 0;
    int m_spacer = 0;
    bool m_alignTop = false;
    std::optional<int> m_effectiveWidth;
    int m_measuredColumnWidth = -1;
    qint64 m_rowsTotal = 0;
    int m_firstMoved = 0;
    int m_placedShift = -1;
    int m_placedX = -1;
    int m_tailY = 0;
};
