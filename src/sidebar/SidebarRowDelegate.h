#pragma once

#include <QAbstractItemDelegate>
#include <QFont>

class SidebarTreeView;

// Paints one file-tree row of the sidebar: the highlight, the disclosure chevron, the icon and the
// middle-elided name. It reads what a row looks like from the view (expansion set, navigation
// selection, hovered row) at paint time and keeps no state of its own beyond its fonts.
class SidebarRowDelegate final : public QAbstractItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarRowDelegate)

public:
    explicit SidebarRowDelegate(SidebarTreeView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The name's font: 13 for a workspace root, 12 otherwise; semibold when selected.
    static QFont nameFont(bool isWorkspaceRoot, bool isSelected);

private:
    SidebarTreeView* m_view;
    QFont m_fonts[2][2];
};
