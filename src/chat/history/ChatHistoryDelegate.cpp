#include "chat/history/ChatHistoryDelegate.h"

#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryListModel.h"
#include "chat/history/ChatHistoryRow.h"
#include "theme/AppPalette.h"
#include "theme/UiFont.h"

#include <QFontMetrics>
#include <QPainter>

ChatHistoryDelegate::ChatHistoryDelegate(ChatHistoryList* list) : QAbstractItemDelegate(list), m_list(list) {}

QFont ChatHistoryDelegate::sectionFont()
{
    QFont font = UiFont::system(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    return font;
}

int ChatHistoryDelegate::sectionHeight()
{
    return sectionTopPadding + QFontMetrics(sectionFont()).height() + sectionBottomPadding;
}

void ChatHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const ChatHistoryListModel::Item& item = m_list->historyModel()->item(index.row());
    const QWidget* widget = m_list;
    if (item.isSection()) {
        painter->save();
        painter->setFont(sectionFont());
        painter->setPen(AppPalette::foreground(AppPalette::ForegroundLevel::tertiary, widget));
        const QRect text = option.rect.adjusted(sectionSidePadding, sectionTopPadding, -sectionSidePadding,
                                                -sectionBottomPadding);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item.section);
        painter->restore();
        return;
    }
    ChatHistoryRow::paint(*painter, option.rect, item.entry, item.relativeDate(),
                          m_list->hoveredRow() == index.row(), widget);
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = m_list->viewport()->width();
    return QSize(width, m_list->historyModel()->rowHeight(index.row(), width));
}
