#pragma once

#include <QAbstractItemDelegate>

class ChatHistoryList;

// Paints the recent-chats list: a section header as ChatHistorySectionHeader draws it, or a saved chat
// as ChatHistoryRow draws it, filled while hovered. Every row spans the list's width.
class ChatHistoryDelegate final : public QAbstractItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryDelegate)

public:
    explicit ChatHistoryDelegate(ChatHistoryList* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ChatHistoryList* m_list;
};
