/*
 * Extends the table's vertical scroll range so the last rows can clear an overlay horizontal
 * scroller.
 */
#include "preview/folder/FolderTableView.h"

#include "components/ThinScroller.h"

#include <QHeaderView>
#include <QScrollBar>

FolderTableView::FolderTableView(QWidget* parent) : QTableView(parent) {}

int FolderTableView::bottomRoom()
{
    return ThinScroller::thickness + 2;
}

void FolderTableView::updateGeometries()
{
    QTableView::updateGeometries();
    if (horizontalScrollBar()->maximum() <= 0 || verticalScrollMode() != ScrollPerPixel)
        return;
    QScrollBar* bar = verticalScrollBar();
    // With rows 1000 high and a viewport 600 high, the bar reaches 400 plus bottomRoom, never
    // below 0.
    const int reach = verticalHeader()->length() + bottomRoom() - viewport()->height();
    if (bar->maximum() != std::max(0, reach))
        bar->setRange(0, std::max(0, reach));
}
