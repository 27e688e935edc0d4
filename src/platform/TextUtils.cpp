/*
 * Locale-independent text helpers built on Qt's grapheme boundary finder and on UTF-16 code unit
 * comparisons. They count and cut text by user-perceived characters, find an over-long line, and
 * give a natural order for names, with case folding and code unit values deciding the order.
 */
#include "platform/TextUtils.h"

#include <QTextBoundaryFinder>

namespace TextUtils {

int graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at position 0, so each boundary found ends one cluster: "e" plus a
    // combining accent gives one boundary, at 2, and a count of 1.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(const QString& text, int count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before `count` clusters, so it is returned whole.
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

bool hasLineLongerThan(QStringView text, qsizetype limit)
{
    // No line can be longer than the whole text, so the scan is skipped.
    if (text.size() <= limit)
        return false;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        // A line with no trailing newline runs to the end: "ab\ncde" with limit 2 has lines of 2
        // and 3, so the result is true.
        if ((end < 0 ? text.size() : end) - start > limit)
            return true;
        if (end < 0)
            break;
        start = end + 1;
    }
    return false;
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares two runs of ASCII digits by numeric value without converting (runs may be very long).
int compareDigitRuns(QStringView a, QStringView b)
{
    // Leading zeros are stripped but one digit is kept, so "000" compares as "0". After that the
    // longer run is the larger, and equal lengths compare textually, which for digits is numeric
    // order: "007" against "10" becomes "7" against "10", giving -1.
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int naturalCompare(const QString& a, const QString& b)
{
    const QString fa = a.toCaseFolded();
    const QString fb = b.toCaseFolded();
    qsizetype i = 0, j = 0;
    while (i < fa.size() && j < fb.size()) {
        const bool da = isDigit(fa.at(i));
        const bool db = isDigit(fb.at(j));
        if (da && db) {
            qsizetype ei = i, ej = j;
            while (ei < fa.size() && isDigit(fa.at(ei)))
                ++ei;
            while (ej < fb.size() && isDigit(fb.at(ej)))
                ++ej;
            const int c = compareDigitRuns(QStringView(fa).mid(i, ei - i), QStringView(fb).mid(j, ej - j));
            if (c != 0)
                return c;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = fa.at(i), cb = fb.at(j);
        if (ca != cb)
            return ca.unicode() < cb.unicode() ? -1 : 1;
        ++i;
        ++j;
    }
    // With one name exhausted, the shorter is a prefix of the other and sorts first.
    if (i < fa.size())
        return 1;
    if (j < fb.size())
        return -1;
    // The names are equal but for case or leading zeros ("File" and "file", "a01" and "a1"), so
    // the unfolded exact comparison breaks the tie.
    return a.compare(b);
}

} // namespace TextUtils
