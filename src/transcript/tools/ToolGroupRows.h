#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

// The rows of an open tool group, one under the other, 8 pixels apart. A run of a few dozen calls has
// all its rows built at once; a longer one builds only the rows the transcript shows (and a screenful
// around them), placing the others at the height of the rows built so far, and lets go of rows far
// from what is shown, keeping their heights: a turn of thousands of calls opens and scrolls as fast as
// a short one and holds a few screenfuls of rows. Rows are made and let go by the owner's callbacks.
class ToolGroupRows final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolGroupRows)

public:
    static constexpr int spacing = 8;
    // Up to this many rows, all are built at once.
    static constexpr int builtAtOnce = 60;

    using Make = std::function<QWidget*(int index)>;
    using Release = std::function<void(int index, QWidget* row)>;

    ToolGroupRows(int indent, Make make, Release release, QWidget* parent = nullptr);

    int count() const { return int(m_rows.size()); }
    // The rows, built ones given (the others null); a row already built keeps its place only if given.
    void setRows(std::vector<QWidget*> rows);
    // One more row at the end, not built yet.
    void appendRow();
    // A built row changed (its height may have).
    void rowChanged(int index);
    QWidget* row(int index) const { return m_rows[std::size_t(index)]; }
    // The rows built now, in order.
    QList<QWidget*> builtRows() const;
    // True while rows in view wait to be built.
    bool isBuilding() const { return m_buildTimer.isActive(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Rows were built or measured anew: the height may have changed.
    void rowsBuilt();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth(int width) const { return std::max(1, width - m_indent); }
    int measure(QWidget* row, int width) const;
    int heightAt(int index) const;
    // Builds the rows that overlap `band` (in this widget's coordinates), for a share of one turn.
    void buildIn(const QRect& band);
    void buildPending();
    void releaseFarFrom(const QRect& band);
    void place();

    int m_indent;
    Make m_make;
    Release m_release;
    std::vector<QWidget*> m_rows;
    mutable std::vector<int> m_heights; // -1: not measured at m_measuredWidth
    mutable int m_measuredWidth = -1;
    int m_estimate = 0; // the height of a row not built: the last measured one's
    QRect m_pendingBand;
    QTimer m_buildTimer;
};
