#pragma once

#include "engine/ChatHistoryEntry.h"

#include <QDate>
#include <QList>
#include <QString>

// One section of the recent-chats list.
struct ChatHistoryGroup
{
    QString label; // "Today", "Yesterday" or "Earlier"
    QList<ChatHistoryEntry> entries;

    friend bool operator==(const ChatHistoryGroup&, const ChatHistoryGroup&) = default;
};

// Splits the saved chats (newest first) into Today, Yesterday and Earlier by their local calendar
// day, keeping the listing's order inside each section and leaving empty sections out.
namespace ChatHistoryGroups {

QList<ChatHistoryGroup> group(const QList<ChatHistoryEntry>& entries, const QDate& today);

} // namespace ChatHistoryGroups
