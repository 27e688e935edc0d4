#pragma once

#include <QDateTime>
#include <QString>

// How long ago (or how far ahead) a moment is, in short units: "now", "5 min ago", "3 hr ago",
// "2 days ago", "3 wk ago", "4 mo ago", "2 yr ago", "in 5 min". The one wording every relative date
// in the window uses; `now` is passed in so callers (and tests) choose the clock.
namespace RelativeDateText {

QString formatShort(const QDateTime& then, const QDateTime& now);

} // namespace RelativeDateText
