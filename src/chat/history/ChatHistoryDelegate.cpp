/*
 * Draws each row through static painters, reading the item from the list's history model by row
 * number rather than through the index's data. Section items go to the section-header painter and
 * saved chats to the row painter. Heights come from the model's rowHeight at the viewport's width.
 */
#include "chat/history/ChatHistoryDelegate.h"

#include "chat/history/ChatHistoryList.h"
#include "chat/history/ChatHistoryListModel.h"
#include "chat/history/ChatHistoryRow.h"
#include "chat/history/ChatHistorySectionHeader.h"

#include <QPainter>

ChatHistoryDelegate::ChatHistoryDelegate(ChatHistoryList* list) : QAbstractItemDelegate(list), m_list(list) {}

void ChatHistoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const ChatHistoryListModel::Item& item = m_list->historyModel()->item(index.row());
    const QWidget* widget = m_list;
    // Section headers take no hover state and return before the row painter.
    if (item.isSection()) {
        ChatHistorySectionHeader::paint(*painter, option.rect, item.section, widget);
        return;
    }
    ChatHistoryRow::paint(*painter, option.rect, item.entry, item.relativeDate(),
                          m_list->hoveredRow() == index.row(), widget);
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The viewport width excludes the scroll bar, so each row spans the visible width; the height
    // is asked for at that width.
    const int width = m_list->viewport()->width();
    return QSize(width, m_list->historyModel()->rowHeight(index.row(), width));
}
