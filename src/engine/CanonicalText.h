#pragma once

#include <QString>

// Ids (session, turn, tool-call ids) compare case-sensitively, but two spellings of the same text in
// Unicode (precomposed "é" and "e" + combining accent) count as equal. ASCII text, which is every id
// this system makes, takes the fast path.
namespace CanonicalText {

inline bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The form under which an id is used as a hash key.
inline QString key(const QString& text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

inline bool equal(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return key(a) == key(b);
}

} // namespace CanonicalText
