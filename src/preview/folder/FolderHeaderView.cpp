/*
 * Paints the folder table's header itself: a tinted bar, each section's title elided to fit with
 * the sort chevron beside it, then a one-pixel border along the bottom. setSort only stores the
 * column and direction and repaints; chevronFor turns them into a symbol name that paintSection
 * draws, so the chevron follows the last setSort call. The section text insets (padding at the
 * outer edges, 8 between columns) are the same ones FolderItemDelegate uses for row cells, so
 * titles line up with the values below.
 */
#include "preview/folder/FolderHeaderView.h"

#include "preview/folder/FolderTableModel.h"
#include "theme/AppPalette.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QPainter>

FolderHeaderView::FolderHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Sections report clicks for sorting, while Qt's own sort indicator and highlight stay off
    // because paintSection draws the chevron.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setFixedHeight(barHeight);
    setMinimumSectionSize(40);
}

void FolderHeaderView::setSort(FolderSortColumn column, FolderSortDirection direction)
{
    m_column = column;
    m_direction = direction;
    // Only a repaint is needed: paintSection reads the stored sort through chevronFor.
    viewport()->update();
}

QString FolderHeaderView::chevronFor(int section) const
{
    // The enum's value is compared directly with the section index, so a column's sort value and
    // its logical index must agree.
    if (section != int(m_column))
        return {};
    return m_direction == FolderSortDirection::ascending ? QStringLiteral("chevron.up")
                                                         : QStringLiteral("chevron.down");
}

QSize FolderHeaderView::sizeHint() const
{
    // The width comes from the base class and the height is pinned to barHeight, so layouts see
    // the same height that setFixedHeight enforces.
    return QSize(QHeaderView::sizeHint().width(), barHeight);
}

void FolderHeaderView::paintEvent(QPaintEvent* event)
{
    {
        // An opaque background first, then the card colour at 34% over it. The inner scope ends
        // this painter before the base class opens its own painter on the same viewport.
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), AppPalette::background().resolve(this));
        painter.fillRect(viewport()->rect(), AppPalette::card().resolve(this, 0.34));
    }
    QHeaderView::paintEvent(event);
    // This line is painted after the sections so it lies over them.
    QPainter painter(viewport());
    painter.fillRect(QRect(0, viewport()->height() - 1, viewport()->width(), 1),
                     AppPalette::border().resolve(this));
}

void FolderHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    const bool first = logicalIndex == FolderTableModel::nameColumn;
    const bool last = logicalIndex == FolderTableModel::kindColumn;
    // The bottom pixel is left out of the text box because the border line takes it.
    const QRect text = rect.adjusted(first ? padding : 8, 0, last ? -padding : -8, -1);
    const QColor secondary = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, this);

    const QString title = FolderTableModel::columnTitle(logicalIndex);
    const QFont font = UiFont::system(12, QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(secondary);
    const QString chevron = chevronFor(logicalIndex);
    // Room kept for the chevron: in a 100-pixel text box the sorted column's title is elided to
    // 100 − 9 − 4 = 87 pixels.
    const int chevronSide = chevron.isEmpty() ? 0 : 9;
    const int gap = chevron.isEmpty() ? 0 : 4;
    const QFontMetrics metrics(font);
    const QString shown =
        metrics.elidedText(title, Qt::ElideRight, qMax(0, text.width() - chevronSide - gap));
    const int textWidth = metrics.horizontalAdvance(shown);
    const bool trailing = logicalIndex == FolderTableModel::sizeColumn;
    // The size column's title and chevron end at the box's right edge, and every other title
    // starts at its left.
    const int left = trailing ? text.right() + 1 - textWidth - chevronSide - gap : text.left();
    painter->drawText(QRect(left, text.top(), textWidth, text.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      shown);
    if (!chevron.isEmpty()) {
        // A 9-pixel square right after the title, centred on the box's middle and nudged 1 pixel
        // down.
        const QRectF box(left + textWidth + gap, text.center().y() - chevronSide / 2.0 + 1, chevronSide,
                         chevronSide);
        IconRegistry::paint(*painter, box, chevron, 8, QFont::Bold, secondary);
    }
    // A divider between neighbouring columns.
    if (!last) {
        QColor divider = AppPalette::border().resolve(this);
        divider.setAlphaF(divider.alphaF() * 0.85);
        // An 18-pixel line on the section's right edge, centred in height, at 85% of the border
        // colour's opacity.
        painter->fillRect(QRect(rect.right(), rect.center().y() - 9, 1, 18), divider);
    }
    painter->restore();
}
