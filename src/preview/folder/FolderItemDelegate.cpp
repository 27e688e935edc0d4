/*
 * Paints folder entries either as table rows or as grid cells, chosen once by the Layout given at
 * construction; paint and sizeHint branch on it. Row cells share their text-area geometry with the
 * header's padding and with tableCellWidth, so measured column widths and drawn cells agree. A
 * thumbnail comes from the model: a rendition made for the current density when one matches, else
 * the full thumbnail scaled here, else a symbol. Mutable caches (the tile background and the
 * broken name lines) let the const paint calls skip repeated work.
 */
#include "preview/folder/FolderItemDelegate.h"

#include "files/FolderEntry.h"
#include "preview/folder/FolderHeaderView.h"
#include "preview/folder/FolderTableModel.h"
#include "theme/AppPalette.h"
#include "theme/FocusRing.h"
#include "theme/IconRegistry.h"
#include "theme/UiFont.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

QFont captionFont()
{
    return UiFont::system(11);
}

// The pixels per logical pixel: the larger of the device's ratio and the length the x unit vector
// takes under the painter's transform, so a painter scaled by 2 on a 1.0 device gives 2.
qreal paintDensity(const QPainter* painter)
{
    const QTransform t = painter->deviceTransform();
    const qreal scale = std::sqrt(t.m11() * t.m11() + t.m12() * t.m12());
    return std::max(painter->device() ? painter->device()->devicePixelRatioF() : 1.0, scale);
}

// Draws the thumbnail fitted into `box` with rounded corners. The rendition made off the UI thread is
// drawn as it is when it was made for this density; otherwise (a grab at another scale) the full
// thumbnail is scaled and clipped here. False when the entry has no thumbnail (yet).
bool drawThumbnail(QPainter* painter, const QRectF& box, const QModelIndex& index, int renditionRole,
                   qreal radius)
{
    const QImage rendition = index.data(renditionRole).value<QImage>();
    // A rendition is used only when its density matches the painter's. It is drawn unscaled,
    // centred, with its top-left rounded to whole pixels so it stays sharp.
    if (!rendition.isNull() && qFuzzyCompare(rendition.devicePixelRatio(), paintDensity(painter))) {
        const QSizeF size = rendition.deviceIndependentSize();
        const QPointF topLeft(std::round(box.center().x() - size.width() / 2),
                              std::round(box.center().y() - size.height() / 2));
        painter->drawImage(topLeft, rendition);
        return true;
    }
    const QImage image = index.data(FolderTableModel::thumbnailRole).value<QImage>();
    if (image.isNull())
        return false;
    // The fallback: the full thumbnail fitted inside the box by aspect ratio, centred, clipped to
    // rounded corners and smoothed as it is scaled.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), fitted);
    target.moveCenter(box.center());
    QPainterPath clip;
    clip.addRoundedRect(target, radius, radius);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    painter->drawImage(target, image);
    painter->restore();
    return true;
}

} // namespace

FolderItemDelegate::FolderItemDelegate(Layout layout, QObject* parent)
    : QStyledItemDelegate(parent), m_layout(layout)
{}

QPixmap FolderItemDelegate::tileBackground(const QColor& color, qreal dpr) const
{
    // One rounded tile, drawn once and copied into every cell.
    if (m_tileBackground.isNull() || m_tileColor != color || m_tileDpr != dpr) {
        // Allocated at physical size: at dpr 2 the image is 240×240 and is drawn as 120×120
        // logical pixels.
        QImage image(QSize(tileSide, tileSide) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(0, 0, tileSide, tileSide), 6, 6);
        painter.end();
        m_tileBackground = QPixmap::fromImage(image);
        m_tileColor = color;
        m_tileDpr = dpr;
    }
    return m_tileBackground;
}

QList<ThumbnailCache::Rendition> FolderItemDelegate::thumbnailRenditions()
{
    // The grid tile first, then the row image, each with the corner radius drawThumbnail clips to
    // for that layout.
    return {{QSizeF(tileSide, tileSide), 6}, {QSizeF(rowImageSide, rowImageSide), 3}};
}

int FolderItemDelegate::gridNameHeight()
{
    // Room for the at most two lines gridNameLines returns.
    return 2 * QFontMetrics(captionFont()).lineSpacing();
}

QStringList FolderItemDelegate::gridNameLines(const QString& name, const QFont& font, int width)
{
    QTextLayout layout(name, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks at word boundaries, or inside a word when that word alone is wider than `width`.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    // Only the first line's break comes from the layout. The loop stops at two lines or when the
    // layout makes no further line, so a name that fits gives one line.
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest, shortened at its end when it does not fit.
            const QString rest = name.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << name.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

QSize FolderItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A grid cell is m_cellWidth wide and as tall as the tile, a 4-pixel gap, two name lines and
    // the spacing; with a 16-pixel caption line spacing that is 120 + 4 + 32 + 12 = 168.
    if (m_layout == Layout::grid)
        return QSize(m_cellWidth, tileSide + 4 + gridNameHeight() + gridSpacing);
    // Rows keep the base width but a fixed pitch of 31: 30 pixels of row and the separator under
    // it.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), rowPitch);
}

void FolderItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    if (m_layout == Layout::grid)
        paintCell(painter, option, index);
    else
        paintRow(painter, option, index);
}

namespace {

QFont tableFont(bool name)
{
    return name ? UiFont::system(13, QFont::Medium) : UiFont::system(12, QFont::Medium);
}

// A cell's text area: the row's edge takes the header's padding, the dividers between cells 8.
QRect tableTextArea(const QRect& cell, int column)
{
    const bool first = column == FolderTableModel::nameColumn;
    const bool last = column == FolderTableModel::kindColumn;
    QRect area =
        cell.adjusted(first ? FolderHeaderView::padding : 8, 0, last ? -FolderHeaderView::padding : -8, 0);
    if (first)
        area.setLeft(area.left() + FolderItemDelegate::rowImageSide + 8);
    return area;
}

} // namespace

int FolderItemDelegate::tableCellWidth(int column, const QString& text)
{
    // A zero-width cell gives a text area of negative width, and that width negated is the cell's
    // total inset; for the name column it is 12 + 8 + 18 + 8 = 46, so a name measuring 100.2
    // pixels needs 46 + 101 = 147.
    const QRect area = tableTextArea(QRect(0, 0, 0, rowHeight), column);
    const int padding = -area.width();
    // Rounded up: a text that measures a fraction over its box would elide.
    return padding +
           int(std::ceil(
               QFontMetricsF(tableFont(column == FolderTableModel::nameColumn)).horizontalAdvance(text)));
}

int FolderItemDelegate::dateCellWidth(const QLocale& locale)
{
    // Every month's abbreviation with a two-digit day and the hours that write widest (a two-digit
    // hour on either clock), this year: a few dozen measures, whatever the folder holds.
    const int year = QDate::currentDate().year();
    // Day 28 exists in every month, February included, so each of the twelve dates is valid.
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        for (const int hour : {10, 12, 22}) {
            const QDateTime when(QDate(year, month, 28), QTime(hour, 58));
            widest = std::max(widest, tableCellWidth(FolderTableModel::modifiedColumn,
                                                     FolderEntry::modifiedText(when, locale)));
        }
    }
    return widest;
}

QString FolderItemDelegate::dateThatFits(const QString& whole, const QString& withoutYear,
                                         const QFontMetrics& metrics, int width)
{
    // Tried in order: whole, then without the year when a yearless form was given, then the
    // yearless form (or the whole one when there is none) cut at its end.
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    if (!withoutYear.isEmpty() && metrics.horizontalAdvance(withoutYear) <= width)
        return withoutYear;
    return metrics.elidedText(withoutYear.isEmpty() ? whole : withoutYear, Qt::ElideRight, width);
}

void FolderItemDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    painter->save();
    const QWidget* widget = option.widget;
    // Every row, the last one too, ends in a separator line below its 30 pixels.
    const QRect separator(option.rect.left(), option.rect.bottom(), option.rect.width(), 1);
    painter->fillRect(separator, AppPalette::border().resolve(widget, 0.72));
    QStyleOptionViewItem rowOption = option;
    rowOption.rect.setHeight(option.rect.height() - separator.height());
    // Hover is matched by row, so every column's cell in that row fills and the fill reads as one
    // band.
    if (index.row() == m_hoveredRow)
        painter->fillRect(rowOption.rect, AppPalette::accent().resolve(widget));

    const int column = index.column();
    const bool first = column == FolderTableModel::nameColumn;
    QRect area = tableTextArea(rowOption.rect, column);
    const QColor secondary = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
    const QString text = index.data(Qt::DisplayRole).toString();

    if (first) {
        // The image sits in the room that tableTextArea keeps to the left of the text, vertically
        // centred with a half-pixel nudge.
        const QRectF box(area.left() - rowImageSide - 8, area.center().y() - rowImageSide / 2.0 + 0.5,
                         rowImageSide, rowImageSide);
        // Without a thumbnail, the entry's symbol is painted in the same box.
        if (!drawThumbnail(painter, box, index, FolderTableModel::rowThumbnailRole, 3))
            IconRegistry::paint(*painter, box, index.data(FolderTableModel::symbolRole).toString(), 14,
                                QFont::Normal, secondary);
        const QFont font = tableFont(true);
        painter->setFont(font);
        painter->setPen(AppPalette::foreground().resolve(widget));
        // Middle elision keeps both the start and the end of a name visible.
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(text, Qt::ElideMiddle, area.width()));
    } else {
        const QFont font = tableFont(false);
        painter->setFont(font);
        painter->setPen(secondary);
        // Other columns take their alignment from the model.
        const int alignment = index.data(Qt::TextAlignmentRole).toInt();
        const QFontMetrics metrics(font);
        // Dates go through dateThatFits so they are never cut in the middle; other texts elide in
        // the middle.
        const QString shown =
            column == FolderTableModel::modifiedColumn
                ? dateThatFits(text, index.data(FolderTableModel::modifiedWithoutYearRole).toString(),
                               metrics, area.width())
                : metrics.elidedText(text, Qt::ElideMiddle, area.width());
        painter->drawText(area, alignment, shown);
    }
    // The keyboard's current row: one ring across the whole row, drawn with its first cell.
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    // The ring is drawn only with the name cell, so it appears once per row, and it spans the
    // whole viewport width from x 0 rather than that one cell.
    if (first && view && view->currentIndex().row() == index.row() && FocusRing::isShown(view)) {
        const QRect row(0, rowOption.rect.top(), view->viewport()->width(), rowOption.rect.height());
        FocusRing::paint(*painter, QRectF(row), 4, view);
    }
    painter->restore();
}

void FolderItemDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    painter->save();
    const QWidget* widget = option.widget;
    const QRect rect = option.rect;
    // The tile is centred across the cell and sits at its top; the rest of the cell's width is
    // spacing.
    const QRectF tile(rect.left() + (rect.width() - tileSide) / 2, rect.top(), tileSide, tileSide);
    // tileBackground hands back the cached pixmap unless the colour or density changed since the
    // last call.
    painter->drawPixmap(tile.topLeft(),
                        tileBackground(AppPalette::muted().resolve(widget, 0.68), paintDensity(painter)));

    const QColor secondary = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
    if (!drawThumbnail(painter, tile, index, FolderTableModel::tileThumbnailRole, 6))
        IconRegistry::paint(*painter, tile, index.data(FolderTableModel::symbolRole).toString(), 32,
                            QFont::Normal, secondary);

    const QFont font = captionFont();
    painter->setFont(font);
    painter->setPen(AppPalette::foreground().resolve(widget));
    const int lineHeight = QFontMetrics(font).lineSpacing();
    const QString name = index.data(Qt::DisplayRole).toString();
    // Breaking a name into lines is the dearest part of a cell, and a scrolled grid paints the same
    // names again and again.
    auto cached = m_nameLines.constFind(name);
    if (cached == m_nameLines.constEnd()) {
        if (m_nameLines.size() > 4096)
            m_nameLines.clear();
        cached = m_nameLines.insert(name, gridNameLines(name, font, tileSide));
    }
    const QStringList& lines = *cached;
    // The lines start 4 pixels below the tile, the same 4 that sizeHint counts, each one line
    // spacing below the last.
    int y = int(tile.bottom()) + 4;
    for (const QString& line : lines) {
        painter->drawText(QRect(int(tile.left()), y, tileSide, lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                          line);
        y += lineHeight;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    // The ring wraps the tile 3 pixels out on every side, with an 11-pixel radius.
    if (view && view->currentIndex() == index && FocusRing::isShown(view))
        FocusRing::paint(*painter, tile.adjusted(-3, -3, 3, 3), 11, view);
    painter->restore();
}
