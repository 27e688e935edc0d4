/*
 * Supplies the fixed earliest date that unreadable transcript dates take.
 */
#include "engine/ChatHistoryEntry.h"

#include <QTimeZone>

QDateTime ChatHistoryEntry::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}
