/*
 * Measures and paints a section header of a list from one shared font and fixed paddings, so the
 * height the model reports always matches the area that paint fills with left-aligned, single-line
 * text.
 */
#include "chat/history/ChatHistorySectionHeader.h"

#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QPainter>

QFont ChatHistorySectionHeader::font()
{
    QFont font = UiFont::system(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

int ChatHistorySectionHeader::height()
{
    // Only the font's line height and the two paddings count, so the result never depends on the
    // rect's width.
    return topPadding + QFontMetrics(font()).height() + bottomPadding;
}

void ChatHistorySectionHeader::paint(QPainter& painter, const QRect& rect, const QString& label,
                                     const QWidget* widget)
{
    painter.save();
    painter.setFont(font());
    painter.setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget));
    const QRect text = rect.adjusted(sidePadding, topPadding, -sidePadding, -bottomPadding);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    painter.restore();
}
