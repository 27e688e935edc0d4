/*
 * Hands the grid's padding to the viewport margins; nothing else is overridden.
 */
#include "preview/folder/FolderGridListView.h"

FolderGridListView::FolderGridListView(QWidget* parent) : QListView(parent) {}

void FolderGridListView::setPadding(const QMargins& padding)
{
    setViewportMargins(padding);
}
