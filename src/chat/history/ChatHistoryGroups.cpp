#include "chat/history/ChatHistoryGroups.h"

#include <QCoreApplication>

QList<ChatHistoryGroup> ChatHistoryGroups::group(const QList<ChatHistoryEntry>& entries, const QDate& today)
{
    ChatHistoryGroup todays{QCoreApplication::translate("ChatHistoryGroups", "Today"), {}};
    ChatHistoryGroup yesterdays{QCoreApplication::translate("ChatHistoryGroups", "Yesterday"), {}};
    ChatHistoryGroup earlier{QCoreApplication::translate("ChatHistoryGroups", "Earlier"), {}};
    // The day boundaries are turned into instants once: turning each chat's time into a local date
    // reads the time zone anew every time, which for hundreds of chats held the panel's opening for
    // milliseconds.
    const qint64 yesterdayStarts = today.addDays(-1).startOfDay().toMSecsSinceEpoch();
    const qint64 todayStarts = today.startOfDay().toMSecsSinceEpoch();
    const qint64 tomorrowStarts = today.addDays(1).startOfDay().toMSecsSinceEpoch();
    for (const ChatHistoryEntry& entry : entries) {
        const bool known = entry.modifiedAt.isValid();
        const qint64 at = known ? entry.modifiedAt.toMSecsSinceEpoch() : 0;
        if (known && at >= todayStarts && at < tomorrowStarts)
            todays.entries.append(entry);
        else if (known && at >= yesterdayStarts && at < todayStarts)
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
