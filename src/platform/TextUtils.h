#pragma once

#include <QString>

// Text helpers that must behave the same under every locale, CI's "C" locale included.
namespace TextUtils {

// Number of user-perceived characters (extended grapheme clusters): an emoji with modifiers or a
// letter with combining marks counts once.
int graphemeCount(const QString& text);

// The first `count` grapheme clusters of `text` (all of it when it is shorter).
QString graphemePrefix(const QString& text, int count);

// Natural, case-insensitive order as a file manager shows names: digit runs compare by value
// ("file9" < "file10"), letters without regard to case. Returns <0, 0 or >0. Names equal but for
// case or leading zeros are ordered by a final exact comparison so the order is total.
int naturalCompare(const QString& a, const QString& b);
inline bool naturalLess(const QString& a, const QString& b)
{
    return naturalCompare(a, b) < 0;
}

// Whether a line of `text` (lines end at "\n") is longer than `limit` UTF-16 units.
bool hasLineLongerThan(QStringView text, qsizetype limit);

// Trims whitespace and newlines at both ends (Unicode white space, as QString::trimmed).
inline QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace TextUtils
