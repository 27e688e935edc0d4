#pragma once

#include "preview/folder/ThumbnailCache.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class QFontMetrics;
class QLocale;

// Paints the folder view's entries: table rows (an 18-pixel thumbnail or symbol, the name shortened in
// its middle, secondary texts, an accent fill under the hovered row) and grid cells (a 120-pixel tile
// with the thumbnail or a large symbol over two centred lines of name).
class FolderItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderItemDelegate)

public:
    enum class Layout
    {
        table,
        grid
    };

    explicit FolderItemDelegate(Layout layout, QObject* parent = nullptr);

    // The table row under the pointer, or -1; the whole row takes the hover fill.
    void setHoveredRow(int row) { m_hoveredRow = row; }
    int hoveredRow() const { return m_hoveredRow; }
    // The grid cell's width, which the grid spreads over its columns.
    void setCellWidth(int width) { m_cellWidth = width; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static constexpr int rowHeight = 30;
    // A row and the 1-pixel separator under it.
    static constexpr int rowPitch = rowHeight + 1;
    static constexpr int tileSide = 120;
    static constexpr int rowImageSide = 18;
    static constexpr int gridSpacing = 12;
    // Around the whole grid (the desktop's usual content padding).
    static constexpr int gridPadding = 16;
    // The sizes thumbnails are drawn at, as the thumbnail cache renders them: the grid tile, then the
    // table row's image.
    static QList<ThumbnailCache::Rendition> thumbnailRenditions();
    // The width a table row's cell needs to show `text` whole in `column`, padding and icon included.
    static int tableCellWidth(int column, const QString& text);
    // The width the date column needs to show any date whole in `locale` (the widest month, day and
    // hour), padding included.
    static int dateCellWidth(const QLocale& locale);
    // The date as a cell `width` pixels wide shows it: whole when it fits, else without its year,
    // else cut at its end: never in its middle, where a cut date reads as another.
    static QString dateThatFits(const QString& whole, const QString& withoutYear, const QFontMetrics& metrics,
                                int width);
    // The grid's name below its tile: two caption lines.
    static int gridNameHeight();
    // The name as the grid shows it: at most two lines, the second ending in an ellipsis when cut.
    static QStringList gridNameLines(const QString& name, const QFont& font, int width);

private:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QPixmap tileBackground(const QColor& color, qreal dpr) const;

    Layout m_layout;
    mutable QPixmap m_tileBackground;
    mutable QColor m_tileColor;
    mutable qreal m_tileDpr = 0;
    mutable QHash<QString, QStringList> m_nameLines;
    int m_hoveredRow = -1;
    int m_cellWidth = tileSide + gridSpacing;
};
