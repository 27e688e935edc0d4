#pragma once

#include "files/FolderEntrySort.h"

#include <QHeaderView>

// The folder table's header: titles in the secondary style, thin dividers, a chevron on the sorted
// column (up when ascending, down when descending). A click anywhere in a column's section sorts by it.
class FolderHeaderView final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderHeaderView)

public:
    explicit FolderHeaderView(QWidget* parent = nullptr);

    void setSort(FolderSortColumn column, FolderSortDirection direction);
    FolderSortColumn sortColumn() const { return m_column; }
    FolderSortDirection sortDirection() const { return m_direction; }
    // The symbol painted in `section`, empty when it is not the sorted column.
    QString chevronFor(int section) const;

    static constexpr int barHeight = 30;
    static constexpr int padding = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    FolderSortColumn m_column = FolderSortColumn::name;
    FolderSortDirection m_direction = FolderSortDirection::ascending;
};
