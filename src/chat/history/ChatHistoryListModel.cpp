/*
 * Flattens the day groups into the rows the list view shows, each upper-cased section label
 * followed by its chats, and answers the view's text, accessibility and flag queries from that
 * flat list. setGroups either resets the model or, when the new rows match the old ones by
 * section, session id and preview, swaps the rows in place, carries the cached heights over and
 * emits dataChanged. rowHeight caches each row's height for the last width asked in mutable
 * fields, taking the font metrics once per listing. Relative dates are formatted on first request,
 * counted from the listing's time.
 */
#include "chat/history/ChatHistoryListModel.h"

#include "chat/history/ChatHistoryRow.h"
#include "chat/history/ChatHistorySectionHeader.h"
#include "chat/history/RelativeDateText.h"

#include <QFontMetrics>

ChatHistoryListModel::ChatHistoryListModel(QObject* parent) : QAbstractListModel(parent) {}

QString ChatHistoryListModel::Item::relativeDate() const
{
    // The optional marks the text as worked out, so a section's empty string is cached too rather
    // than recomputed on every call.
    if (!relativeDateText)
        relativeDateText =
            isSection() ? QString() : RelativeDateText::formatShort(entry.modifiedAt, listedAt);
    return *relativeDateText;
}

void ChatHistoryListModel::setGroups(const QList<ChatHistoryGroup>& groups, const QDateTime& now)
{
    // Cleared so the first rowHeight after this listing takes the title and preview fonts' metrics
    // again.
    m_titleMetrics.reset();
    m_previewMetrics.reset();
    QList<Item> items;
    for (const ChatHistoryGroup& group : groups) {
        // A group with no label is dropped with all its chats, since an empty section string would
        // turn its header into a chat row.
        if (group.label.isEmpty())
            continue;
        // Fields in order: section, entry, listedAt, cached date text; a header carries no entry
        // and no listing time.
        items.append(Item{group.label.toUpper(), {}, {}, {}});
        for (const ChatHistoryEntry& entry : group.entries)
            items.append(Item{{}, entry, now, {}});
    }
    // Title and date are left out of the match because a row's height depends only on its
    // preview's text, not on the title's text.
    const bool sameRows =
        items.size() == m_items.size() &&
        std::equal(items.cbegin(), items.cend(), m_items.cbegin(), [](const Item& a, const Item& b) {
            return a.section == b.section && a.entry.sessionID == b.entry.sessionID &&
                   a.entry.preview == b.entry.preview;
        });
    if (!sameRows) {
        beginResetModel();
        m_items = items;
        endResetModel();
        return;
    }
    // Same rows, same previews: the heights worked out before still hold.
    for (int row = 0; row < items.size(); ++row) {
        items[row].heightWidth = m_items.at(row).heightWidth;
        items[row].height = m_items.at(row).height;
    }
    m_items = items;
    // Every row is refreshed so new titles and relative dates repaint; an empty list is skipped
    // because index(-1) is invalid.
    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
}

QList<ChatHistoryEntry> ChatHistoryListModel::entries() const
{
    QList<ChatHistoryEntry> entries;
    for (const Item& item : m_items) {
        if (!item.isSection())
            entries.append(item.entry);
    }
    return entries;
}

QStringList ChatHistoryListModel::sectionLabels() const
{
    QStringList labels;
    for (const Item& item : m_items) {
        if (item.isSection())
            labels.append(item.section);
    }
    return labels;
}

int ChatHistoryListModel::rowHeight(int row, int width) const
{
    const Item& item = m_items.at(row);
    // A fresh item's heightWidth of -1 never matches a real width, so the first call always
    // measures.
    if (item.heightWidth != width) {
        // The fonts' metrics are taken once per listing, not once per row.
        if (!m_titleMetrics) {
            m_titleMetrics.emplace(ChatHistoryRow::titleFont());
            m_previewMetrics.emplace(ChatHistoryRow::previewFont());
        }
        item.height = item.isSection() ? ChatHistorySectionHeader::height()
                                       : ChatHistoryRow::heightForWidth(item.entry, width, *m_titleMetrics,
                                                                        *m_previewMetrics);
        item.heightWidth = width;
    }
    return item.height;
}

int ChatHistoryListModel::rowOf(const QString& sessionID) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (!m_items.at(row).isSection() && m_items.at(row).entry.sessionID == sessionID)
            return row;
    }
    return -1;
}

int ChatHistoryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ChatHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.isSection() ? item.section : item.entry.title;
    case Qt::AccessibleDescriptionRole:
        if (item.isSection())
            return {};
        // With a preview the description is the date, a comma and the preview; with none or an
        // empty one it is the date alone.
        return item.entry.preview && !item.entry.preview->isEmpty()
                   ? item.relativeDate() + QStringLiteral(", ") + *item.entry.preview
                   : item.relativeDate();
    default:
        return {};
    }
}

Qt::ItemFlags ChatHistoryListModel::flags(const QModelIndex& index) const
{
    // Headers and invalid indexes get no flags, so they are not enabled.
    if (!index.isValid() || isSection(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled;
}
