/*
 * Paints each sidebar tree row from its model entry: a rounded fill when the row is selected or
 * hovered, a chevron for directories, the node's icon, and its middle-elided name. Positions come
 * from the SidebarNodeRow constants that the tree view also uses for hit-testing. Selection, hover
 * and expansion are read from the view rather than the model, so a change to them shows only once
 * the view repaints the row.
 */
#include "sidebar/SidebarRowDelegate.h"

#include "sidebar/SidebarNodeRow.h"
#include "sidebar/SidebarTreeModel.h"
#include "sidebar/SidebarTreeView.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

SidebarRowDelegate::SidebarRowDelegate(SidebarTreeView* view) : QAbstractItemDelegate(view), m_view(view)
{
    // The four fonts, indexed [root][selected], are built once so that paint does not build a font
    // for every row.
    for (int root = 0; root < 2; ++root) {
        for (int selected = 0; selected < 2; ++selected)
            m_fonts[root][selected] = nameFont(root != 0, selected != 0);
    }
}

QFont SidebarRowDelegate::nameFont(bool isWorkspaceRoot, bool isSelected)
{
    return UiFont::system(isWorkspaceRoot ? SidebarNodeRow::rootNamePixelSize : SidebarNodeRow::namePixelSize,
                          isSelected ? QFont::DemiBold : QFont::Medium);
}

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // A width of 0 leaves the width to the view; the height is the 29 pitch, a row plus a
    // one-pixel gap.
    return QSize(0, SidebarNodeRow::rowPitch);
}

void SidebarRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const SidebarTreeModel::Entry* entry = SidebarTreeModel::entry(index);
    // An index with no entry paints nothing.
    if (!entry)
        return;
    using namespace SidebarNodeRow;
    const FileSystemNode& node = *entry->node;
    const QString& key = node.id();
    const bool root = isWorkspaceRoot(key, entry->owner->workspace.id);
    // An empty selected key never matches, so no row looks selected when nothing is selected.
    const bool selected = !m_view->selectedKey().isEmpty() && key == m_view->selectedKey();
    const bool hovered = m_view->hoveredIndex() == index;
    const QWidget* widget = m_view->viewport();

    // The row uses rowHeight rather than option.rect's height, so the last pixel of each 29 pitch
    // stays blank as the gap.
    const QRectF row(option.rect.left(), option.rect.top(), option.rect.width(), rowHeight);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected || hovered) {
        QPainterPath path;
        path.addRoundedRect(row, cornerRadius, cornerRadius);
        painter->fillPath(path, AppPalette::selection().resolve(widget));
    }

    // At depth 2, for example, the chevron starts 2 × 14 + 6 = 34 from the left edge.
    qreal x = row.left() + leadingInset(entry->depth);
    if (node.isDirectory()) {
        const QRectF chevron(x, row.center().y() - chevronHeight / 2.0, chevronWidth, chevronHeight);
        IconRegistry::paint(
            *painter, chevron,
            m_view->isKeyExpanded(key) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
            QFont::DemiBold, AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget));
    }
    // x moves past the chevron slot for files too, so icons and names at the same depth line up.
    x += chevronWidth + spacing;

    QColor iconColor;
    if (selected)
        iconColor = AppPalette::sidebarForeground().resolve(widget);
    else if (root)
        iconColor = AppPalette::sidebarForeground().resolve(widget, rootIconOpacity);
    else
        iconColor = AppPalette::mutedForeground().resolve(widget);
    const QRectF icon(x, row.center().y() - iconFrame / 2.0, iconFrame, iconFrame);
    IconRegistry::paint(*painter, icon, iconName(node, root), 12, QFont::Medium, iconColor);
    x += iconFrame + spacing;

    const QFont& font = m_fonts[root ? 1 : 0][selected ? 1 : 0];
    // The name stops 8 short of the row's right edge.
    qreal right = row.right() - trailingPadding;
    if (SidebarTreeModel::isNotAnsweringRoot(*entry)) {
        // A folder on a mount that stopped answering: its name, and at the trailing edge what it lacks.
        const QFont& small = m_fonts[0][0];
        const QString label = SidebarTreeModel::notAnsweringText();
        const qreal width = QFontMetricsF(small).horizontalAdvance(label);
        painter->setFont(small);
        painter->setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget));
        // The label is right-aligned at the trailing edge but never starts left of x and is never
        // wider than the space from x, so in a narrow row it is clipped instead of overlapping the
        // icon.
        painter->drawText(QRectF(qMax(x, right - width), row.top(), qMin(width, right - x), row.height()),
                          Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label);
        // The name then ends one spacing before the label; if the label took the whole width,
        // right falls back to x.
        right = qMax(x, right - width - spacing);
    }
    // The width is clamped at 0 for rows too narrow to hold any name.
    const QRectF text(x, row.top(), qMax<qreal>(0, right - x), row.height());
    painter->setFont(font);
    painter->setPen(selected ? AppPalette::sidebarForeground().resolve(widget)
                             : AppPalette::mutedForeground().resolve(widget));
    // Middle elision keeps both the start of the name and its suffix visible.
    const QString shown = QFontMetricsF(font).elidedText(node.name(), Qt::ElideMiddle, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    // Restoring drops this row's font, pen and render hint before the view paints its next item.
    painter->restore();
}
