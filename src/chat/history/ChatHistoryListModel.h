#pragma once

#include "chat/history/ChatHistoryGroups.h"
#include "engine/ChatHistoryEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QFontMetrics>
#include <QList>

#include <optional>

// The recent-chats list as the list view shows it: each section header followed by its saved chats,
// with the relative date of each taken once when the list is set. Setting the same chats again in the
// same order with the same previews (the usual relisting on every opening) only refreshes their
// contents, so no row changes height and the view keeps its scroll position and hover; any other
// change replaces the list.
class ChatHistoryListModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatHistoryListModel)

public:
    struct Item
    {
        QString section; // the header's label as shown (upper case); empty for a chat
        ChatHistoryEntry entry;
        QDateTime listedAt; // the "now" the relative date is counted from
        // How long before the listing the chat was written, worked out when first shown: a list
        // of hundreds opens without formatting the dates of rows nobody has seen.
        QString relativeDate() const;
        mutable std::optional<QString> relativeDateText;
        // The row's height at the width it was last asked for (the list asks on every layout).
        mutable int heightWidth = -1;
        mutable int height = 0;

        bool isSection() const { return !section.isEmpty(); }
    };

    explicit ChatHistoryListModel(QObject* parent = nullptr);

    void setGroups(const QList<ChatHistoryGroup>& groups, const QDateTime& now);

    const Item& item(int row) const { return m_items.at(row); }
    bool isSection(int row) const { return row >= 0 && row < m_items.size() && m_items.at(row).isSection(); }
    // The chats in list order, and the section labels as shown.
    QList<ChatHistoryEntry> entries() const;
    QStringList sectionLabels() const;
    // The row's height in a list `width` wide, worked out once per width.
    int rowHeight(int row, int width) const;
    // The row of the chat with that session id, or -1.
    int rowOf(const QString& sessionID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<Item> m_items;
    mutable std::optional<QFontMetrics> m_titleMetrics;
    mutable std::optional<QFontMetrics> m_previewMetrics;
};
