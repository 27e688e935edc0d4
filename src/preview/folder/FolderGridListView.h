#pragma once

#include <QListView>

// The folder view's grid: a list view in icon mode with room around the grid. A list view with a grid
// size ignores its spacing, so the padding is kept as margins around the viewport.
class FolderGridListView final : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderGridListView)

public:
    explicit FolderGridListView(QWidget* parent = nullptr);

    void setPadding(const QMargins& padding);
};
