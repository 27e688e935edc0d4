#pragma once

#include "components/VirtualColumn.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The transcript's document: a column of at most 896 pixels, centred in the width it is laid out at,
// holding (top to bottom, 12 apart) the empty-state line, the rows, the activity line, the end of the
// real content (the tail), the pin's spacer and a 1-pixel bottom anchor. Taller than its content it
// keeps the content at its bottom, or at its top while a message is pinned.
//
// The rows are the items of a virtual column: only those near the visible band have widgets, the
// others are a height (measured when they last had a row, or estimated). The owner (the pane) is the
// column's client and tells it which items there are; the view measures what changed when it is asked
// for its height, and never measures anything from paint.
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

    TranscriptContentView(VirtualColumn::Client* client, QWidget* parent = nullptr);

    VirtualColumn& column() { return *m_column; }
    const VirtualColumn& column() const { return *m_column; }

    // Items, in display order.
    int rowCount() const { return m_column->count(); }
    // The row of the item at `position`, built now when it has none.
    QWidget* rowAt(int position) const { return m_column->ensureRow(position); }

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
    // What the viewport shows, in this view's coordinates; the rows there are built when the view is
    // next measured. At the end: wherever the end of the content will be.
    void setBand(int top, int height) { m_column->setBand(top, height); }
    void setBandAtEnd(int height) { m_column->setBandAtEnd(height); }

    // The content's natural height when the view is `width` wide (builds and measures what the band
    // needs and what is out of date).
    int fittingHeight(int width);
    // Places every child for the present size.
    void arrange();
    // Builds rows ahead of what is shown for up to `budgetNs` (see VirtualColumn::buildAhead); true
    // when a height changed (the owner's next pass places what moved).
    bool buildAhead(qint64 budgetNs);
    // Counts every change of the rows' heights: the owner's layout identity takes it in.
    int heightGeneration() const { return m_heightGeneration; }

    // Row tops and the tail in the view's coordinates, as last placed.
    std::optional<int> rowTop(QWidget* row) const;
    std::optional<int> itemTop(int position) const;
    // A row's height as last measured (or estimated), or none.
    std::optional<int> rowHeight(QWidget* row) const;
    int tailY() const { return m_tailY; }
    int columnWidth() const { return m_measuredColumnWidth; }
    // The column the rows get when the view is `width` wide.
    int columnWidthFor(int width) const;
    // Where the column starts for the present width.
    int columnX() const;
    // A child's height at a column width.
    static int measure(QWidget* widget, int width);

    // A row's height changed on its own (a group opening).
    std::function<void()> onRowResized;
    // A click anywhere in the view that no control of a row handles: on empty space, and on a row's
    // text too (a click there selects nothing and opens no link). Dragging over text, a double click,
    // a click that extends a selection and clicks on buttons are left to the rows.
    std::function<void()> onEmptySpaceClicked;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int columnHeight() const;
    // The text views of the rows take their clicks before this view could see them: while shown, the
    // view watches the application's mouse presses and releases for those that land on its texts.
    void watchTextClicks(bool watch);
    bool isTextClick(QWidget* receiver, const QMouseEvent* release) const;

    VirtualColumn* m_column;
    QWidget* m_empty = nullptr;
    QWidget* m_indicator = nullptr;
    int m_emptyHeight = 0;
    int m_indicatorHeight = 0;
    int m_spacer = 0;
    bool m_alignTop = false;
    std::optional<int> m_effectiveWidth;
    int m_measuredColumnWidth = -1;
    int m_heightGeneration = 0;
    int m_placedShift = 0;
    int m_tailY = 0;
    bool m_watchingTextClicks = false;
    QPointer<QWidget> m_textPressed;
    QPointF m_textPressAt;
};
