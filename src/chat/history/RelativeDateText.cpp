/*
 * Turns the gap between two moments into one short translated phrase. The absolute gap in seconds
 * is reduced through minutes, hours and days until it falls below the next unit's threshold.
 * phrase() then picks the past or the future sentence for that unit.
 */
#include "chat/history/RelativeDateText.h"

#include <QCoreApplication>

#include <limits>

namespace {

enum class Unit
{
    minute,
    hour,
    day,
    week,
    month,
    year
};

// Each unit gets its own full sentence for the past and the future so a translation can order
// words freely; the days are the only unit whose short form has a singular.
QString phrase(Unit unit, qint64 count, bool future)
{
    // The count is clamped to int because the translation's plural count is an int, so a gap of
    // more units than int holds still yields a phrase.
    const int n = int(qMin<qint64>(count, std::numeric_limits<int>::max()));
    const auto tr = [n](const char* text) {
        return QCoreApplication::translate("RelativeDateText", text, nullptr, n);
    };
    switch (unit) {
    case Unit::minute:
        return future ? tr("in %n min") : tr("%n min ago");
    case Unit::hour:
        return future ? tr("in %n hr") : tr("%n hr ago");
    case Unit::day:
        if (n == 1)
            return future ? tr("in 1 day") : tr("1 day ago");
        return future ? tr("in %n days") : tr("%n days ago");
    case Unit::week:
        return future ? tr("in %n wk") : tr("%n wk ago");
    case Unit::month:
        return future ? tr("in %n mo") : tr("%n mo ago");
    case Unit::year:
        return future ? tr("in %n yr") : tr("%n yr ago");
    }
    return {};
}

} // namespace

QString RelativeDateText::formatShort(const QDateTime& then, const QDateTime& now)
{
    if (!then.isValid() || !now.isValid())
        return QString();
    // secsTo is positive when then lies before now, so a negative value means the moment is still
    // ahead.
    const qint64 signedSeconds = then.secsTo(now);
    const bool future = signedSeconds < 0;
    const qint64 seconds = future ? -signedSeconds : signedSeconds;
    if (seconds < 60)
        return QCoreApplication::translate("RelativeDateText", "now");
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return phrase(Unit::minute, minutes, future);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return phrase(Unit::hour, hours, future);
    const qint64 days = hours / 24;
    if (days < 7)
        return phrase(Unit::day, days, future);
    if (days < 30)
        return phrase(Unit::week, days / 7, future);
    // Months are 30-day blocks below a year: 100 days give 3 mo, 364 days give 12 mo, and 365
    // switch to 1 yr.
    if (days < 365)
        return phrase(Unit::month, qMax<qint64>(1, days / 30), future);
    return phrase(Unit::year, days / 365, future);
}
