/*
 * Paints a palette row from left to right: a rounded selection fill on the selected row, then the
 * trigger centred in a narrow column, then the label, then the description in the space left.
 * drawLine lays out each piece with QTextLayout, clips it to its width and returns the width used,
 * so the next piece starts after it. matchedRanges maps grapheme offsets to UTF-16 ranges, so the
 * matched characters can stand out in the primary colour against a secondary label.
 */
#include "chat/palette/PaletteRow.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kOuterInset = 6; // the fill stands this far in from the panel's edges
constexpr int kInnerPadding = 10;
constexpr int kSpacing = 8;
constexpr int kTriggerWidth = 10;

// Draws `text` on one line at `x`, vertically centred in `row`, cut at `maxWidth` with an ellipsis
// when `elide` is set; `formats` colour parts of it.
int drawLine(QPainter* p, const QString& text, const QFont& font, const QColor& color, const QRect& row,
             int x, int maxWidth, const QList<QTextLayout::FormatRange>& formats = {}, bool elide = false)
{
    if (maxWidth <= 0 || text.isEmpty())
        return 0;
    const QFontMetrics fm(font);
    QString shown = elide ? fm.elidedText(text, Qt::ElideRight, maxWidth) : text;
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Format ranges index the original text, so once elision has shortened it they are dropped
    // rather than misplaced.
    layout.setFormats(shown == text ? formats : QList<QTextLayout::FormatRange>{});
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(maxWidth);
    layout.endLayout();
    const qreal y = row.top() + (row.height() - line.height()) / 2.0;
    p->save();
    p->setPen(color);
    p->setClipRect(QRect(x, row.top(), maxWidth, row.height()));
    layout.draw(p, QPointF(x, y));
    p->restore();
    // The natural width is rounded up and never exceeds maxWidth, so a short label leaves its
    // unused space to the description.
    return std::min(int(std::ceil(line.naturalTextWidth())), maxWidth);
}

} // namespace

PaletteRow::PaletteRow(QObject* parent) : QStyledItemDelegate(parent) {}

QList<QPair<int, int>> PaletteRow::matchedRanges(const QString& label, const QList<int>& offsets)
{
    QList<QPair<int, int>> ranges;
    if (offsets.isEmpty())
        return ranges;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, label);
    int index = 0;
    qsizetype start = 0;
    // Walks the grapheme boundaries while counting graphemes in index, and each grapheme spans
    // start to next in UTF-16 units. For a label of one-unit graphemes with offsets 1 and 2, index
    // 1 appends (1, 1), and index 2 starts where that range ends and extends it to (1, 2).
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary(), ++index) {
        if (offsets.contains(index)) {
            if (!ranges.isEmpty() && ranges.last().first + ranges.last().second == start)
                ranges.last().second += int(next - start);
            else
                ranges.append({int(start), int(next - start)});
        }
        start = next;
    }
    return ranges;
}

QSize PaletteRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The width follows the view and the height is fixed, which fits the uniform item sizes the
    // panel sets.
    return QSize(option.rect.width(), rowHeight);
}

void PaletteRow::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QWidget* widget = option.widget;
    const QRect fill = option.rect.adjusted(kOuterInset, 0, -kOuterInset, 0);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.data(SelectedRole).toBool()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(fill), 5, 5);
        p->fillPath(path, AppPalette::selection().resolve(widget));
    }
    p->restore();

    const QColor primary = AppPalette::foreground(AppPalette::ForegroundLevel::primary, widget);
    const QColor secondary = AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget);
    const QColor tertiary = AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget);

    int x = fill.left() + kInnerPadding;
    // right keeps the inner padding plus one spacing gap clear at the end of the fill.
    const int right = fill.right() - kInnerPadding - kSpacing;

    // The trigger glyph, centred in its own narrow column.
    const QFont triggerFont = UiFont::monospaced(12);
    const QString trigger = index.data(TriggerRole).toString();
    const int glyph = QFontMetrics(triggerFont).horizontalAdvance(trigger);
    // The glyph is centred in a column kTriggerWidth wide; a glyph wider than the column starts
    // left of it, since (kTriggerWidth - glyph) / 2 turns negative.
    drawLine(p, trigger, triggerFont, tertiary, fill, x + (kTriggerWidth - glyph) / 2, std::max(glyph, 1));
    x += kTriggerWidth + kSpacing;

    const QString label = index.data(LabelRole).toString();
    const QList<int> matched = index.data(MatchedRole).value<QList<int>>();
    QList<QTextLayout::FormatRange> formats;
    QColor labelColor = primary;
    // With a match, the label is dimmed and only its matched parts get the primary colour; without
    // one, it is drawn entirely in primary.
    if (!matched.isEmpty()) {
        labelColor = secondary;
        for (const auto& [start, length] : matchedRanges(label, matched)) {
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = length;
            range.format.setForeground(primary);
            formats.append(range);
        }
    }
    const int labelWidth = drawLine(p, label, UiFont::system(12, QFont::Medium), labelColor, fill, x,
                                    std::max(0, right - x), formats, true);
    x += labelWidth + kSpacing;

    const QString description = index.data(DescriptionRole).toString();
    if (!description.isEmpty())
        drawLine(p, description, UiFont::system(11), secondary, fill, x, std::max(0, right - x), {}, true);
}
