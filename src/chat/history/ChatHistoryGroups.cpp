#include "chat/history/ChatHistoryGroups.h"

#include <QCoreApplication>

QList<ChatHistoryGroup> ChatHistoryGroups::group(const QList<ChatHistoryEntry>& entries, const QDate& today)
{
    ChatHistoryGroup todays{QCoreApplication::translate("ChatHistoryGroups", "Today"), {}};
    ChatHistoryGroup yesterdays{QCoreApplication::translate("ChatHistoryGroups", "Yesterday"), {}};
    ChatHistoryGroup earlier{QCoreApplication::translate("ChatHistoryGroups", "Earlier"), {}};
    const QDate yesterday = today.addDays(-1);
    for (const ChatHistoryEntry& entry : entries) {
        const QDate day = entry.modifiedAt.isValid() ? entry.modifiedAt.toLocalTime().date() : QDate();
        if (day.isValid() && day == today)
            todays.entries.append(entry);
        else if (day.isValid() && day == yesterday)
            yesterdays.entries.append(entry);
        else
            earlier.entries.append(entry);
    }
    QList<ChatHistoryGroup> groups;
    for (ChatHistoryGroup* g : {&todays, &yesterdays, &earlier})
        if (!g->entries.isEmpty())
            groups.append(std::move(*g));
    return groups;
}
