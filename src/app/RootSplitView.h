#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

// The splitter that holds the three panes side by side: 8-pixel dividers drawn as a thin line. While
// the sidebar is collapsed its divider draws no line, shows no resize cursor and cannot be dragged.
// It only lays out and reports; the width rules live in ThreePaneSplitView.
class RootSplitView final : public QSplitter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootSplitView)

public:
    explicit RootSplitView(QWidget* parent = nullptr);

    bool sidebarCollapsed() const { return m_sidebarCollapsed; }
    // Mirrors the stored setting; refreshes the first divider's cursor and drawing when it changes.
    void setSidebarCollapsed(bool collapsed);

    // Limits where a dragged divider may go: (divider index, proposed position) -> allowed position.
    void setDividerConstraint(std::function<int(int, int)> constraint)
    {
        m_constraint = std::move(constraint);
    }
    int constrainedPosition(int dividerIndex, int proposed) const;

    // Called after every resize of the splitter.
    void setOnLayout(std::function<void()> onLayout) { m_onLayout = std::move(onLayout); }

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_sidebarCollapsed = false;
    std::function<int(int, int)> m_constraint;
    std::function<void()> m_onLayout;
};

// One divider of RootSplitView. Drags go through the splitter's constraint before they move it.
class RootSplitHandle final : public QSplitterHandle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootSplitHandle)

public:
    RootSplitHandle(Qt::Orientation orientation, RootSplitView* parent);

    int dividerIndex() const;
    bool isInert() const;
    void refreshCursor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RootSplitView* m_view;
    bool m_pressed = false;
    int m_pressOffset = 0;
};
