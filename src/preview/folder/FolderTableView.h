#pragma once

#include <QTableView>

// The folder table's view. While the columns are wider than the pane, the sideways scroller lies over
// the bottom of the viewport; the view then scrolls that much further down, so the last row can be
// brought up above the scroller instead of staying under it.
class FolderTableView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderTableView)

public:
    explicit FolderTableView(QWidget* parent = nullptr);

    // The room kept below the last row while the table scrolls sideways.
    static int bottomRoom();

protected:
    void updateGeometries() override;
};
