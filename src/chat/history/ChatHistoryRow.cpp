/*
 * Measures and paints one saved chat's row with static helpers sharing fixed paddings and three
 * fonts. previewText folds the preview's whitespace; previewLines wraps it into at most two lines,
 * and heightForWidth reserves one or two preview lines by the same whole-text width test, so the
 * height fits what paint draws without a text layout per row. paint draws the hover fill, the
 * right-aligned date and the title on one baseline, then the preview lines below.
 */
#include "chat/history/ChatHistoryRow.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

QFont ChatHistoryRow::titleFont()
{
    return UiFont::system(12, QFont::DemiBold);
}

QFont ChatHistoryRow::dateFont()
{
    return UiFont::system(10);
}

QFont ChatHistoryRow::previewFont()
{
    return UiFont::system(11);
}

QString ChatHistoryRow::previewText(const ChatHistoryEntry& entry)
{
    // No preview and an empty one both give an empty string, which callers take as no preview.
    return entry.preview ? entry.preview->simplified() : QString();
}

QStringList ChatHistoryRow::previewLines(const ChatHistoryEntry& entry, int width)
{
    const QString text = previewText(entry);
    // A zero or negative width yields no lines rather than a layout at an impossible width.
    if (text.isEmpty() || width <= 0)
        return {};
    const QFont font = previewFont();
    const QFontMetrics metrics(font);
    // The same test heightForWidth makes, so a preview drawn as one line always had one line
    // reserved.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks at a word boundary, or inside a word longer than the width, so the first line never
    // overflows.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    // Trimmed to drop the space left where the line broke.
    const QString firstLine = text.mid(first.textStart(), first.textLength()).trimmed();
    const int rest = first.textStart() + first.textLength();
    layout.endLayout();
    // The second line takes everything that is left, cut to fit.
    return {firstLine, metrics.elidedText(text.mid(rest).trimmed(), Qt::ElideRight, width)};
}

int ChatHistoryRow::heightForWidth(const ChatHistoryEntry& entry, int width)
{
    return heightForWidth(entry, width, QFontMetrics(titleFont()), QFontMetrics(previewFont()));
}

int ChatHistoryRow::heightForWidth(const ChatHistoryEntry& entry, int width, const QFontMetrics& titleMetrics,
                                   const QFontMetrics& previewMetrics)
{
    int height = 2 * verticalPadding + titleMetrics.height();
    const QString text = previewText(entry);
    if (text.isEmpty())
        return height;
    // The width passed is the whole row's; 14 comes off each side, matching the inner width paint
    // gives previewLines.
    const int innerWidth = width - 2 * sidePadding;
    const int lines = previewMetrics.horizontalAdvance(text) <= innerWidth ? 1 : 2;
    return height + lineSpacing + lines * previewMetrics.lineSpacing();
}

void ChatHistoryRow::paint(QPainter& painter, const QRect& rect, const ChatHistoryEntry& entry,
                           const QString& relativeDate, bool hovered, const QWidget* widget)
{
    painter.save();
    if (hovered)
        painter.fillRect(rect, AppPalette::accent().resolve(widget, hoverOpacity));
    const int left = rect.left() + sidePadding;
    const int innerWidth = rect.width() - 2 * sidePadding;

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics dateMetrics(dateFont());
    const int dateWidth = dateMetrics.horizontalAdvance(relativeDate);
    const int baseline = rect.top() + verticalPadding + titleMetrics.ascent();
    painter.setFont(dateFont());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget));
    // rect.right() + 1 is the first pixel past the row, so the date's end sits exactly sidePadding
    // in from the edge.
    painter.drawText(QPoint(rect.right() + 1 - sidePadding - dateWidth, baseline), relativeDate);
    painter.setFont(titleFont());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::primary, widget));
    // Title space loses the date and, only when there is a date, the 12-pixel gap: inner 352 with
    // a date 40 wide leaves 300; qMax stops a wide date making it negative.
    const int titleWidth = qMax(0, innerWidth - dateWidth - (relativeDate.isEmpty() ? 0 : dateGap));
    painter.drawText(QPoint(left, baseline),
                     titleMetrics.elidedText(entry.title, Qt::ElideRight, titleWidth));

    const QStringList lines = previewLines(entry, innerWidth);
    if (!lines.isEmpty()) {
        const QFontMetrics previewMetrics(previewFont());
        painter.setFont(previewFont());
        painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::secondary, widget));
        // Preview starts 3 pixels under the title's full height; each line's baseline is its top
        // plus the ascent.
        int top = rect.top() + verticalPadding + titleMetrics.height() + lineSpacing;
        for (const QString& line : lines) {
            painter.drawText(QPoint(left, top + previewMetrics.ascent()), line);
            top += previewMetrics.lineSpacing();
        }
    }
    // Restores the font and pen saved at the start, leaving the caller's painter as it was.
    painter.restore();
}
