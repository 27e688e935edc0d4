#pragma once

#include <QAbstractItemDelegate>

class ChatHistoryList;

// Paints the recent-chats list: a section header in small upper-case letters, or a saved chat as
// ChatHistoryRow draws it, filled while hovered. Every row spans the list's width.
class ChatHistoryDelegate final : public QAbstractItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryDelegate)

public:
    static constexpr int sectionSidePadding = 14;
    static constexpr int sectionTopPadding = 8;
    static constexpr int sectionBottomPadding = 4;

    explicit ChatHistoryDelegate(ChatHistoryList* list);

    static QFont sectionFont();
    static int sectionHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ChatHistoryList* m_list;
};
