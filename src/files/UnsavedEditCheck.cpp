#include "files/UnsavedEditCheck.h"

#include <algorithm>

void UnsavedEditCheck::reset(qsizetype length)
{
    m_length = length;
    m_prefix = length;
    m_suffix = length;
    m_dirty = false;
}

bool UnsavedEditCheck::noteEdit(QStringView saved, qsizetype position, qsizetype removed, qsizetype added,
                                qsizetype newLength, const Reader& read)
{
    const qsizetype oldLength = m_length;
    m_length = newLength;
    if (position < 0 || removed < 0 || added < 0 || position + removed > oldLength + 1 ||
        oldLength - removed + added != newLength) {
        // An edit that does not add up (a document reporting more than it changed): nothing is
        // known to be untouched.
        m_prefix = 0;
        m_suffix = 0;
    } else {
        m_prefix = std::min(m_prefix, position);
        m_suffix = std::max<qsizetype>(0, std::min(m_suffix, oldLength - (position + removed)));
    }
    if (newLength != saved.size()) {
        m_dirty = true;
        return m_dirty;
    }
    return compare(saved, read);
}

bool UnsavedEditCheck::recheck(QStringView saved, qsizetype length, const Reader& read)
{
    m_length = length;
    m_prefix = 0;
    m_suffix = 0;
    if (length != saved.size()) {
        m_dirty = true;
        return m_dirty;
    }
    return compare(saved, read);
}

bool UnsavedEditCheck::compare(QStringView saved, const Reader& read)
{
    // From each end of the span in turn, a piece at a time, stopping at the first difference: while
    // both ends of an edit still differ this reads two pieces, whatever the span's size.
    constexpr qsizetype piece = 1024;
    const qsizetype length = m_length;
    qsizetype low = std::min(m_prefix, length);
    qsizetype high = std::max(low, length - std::min(m_suffix, length));
    bool differs = false;
    while (low < high && !differs) {
        const qsizetype n = std::min(piece, high - low);
        const QString part = read(low, low + n);
        if (part.size() != n) {
            // The reader and the edits disagree: trust neither end.
            m_prefix = 0;
            m_suffix = 0;
            m_dirty = true;
            return m_dirty;
        }
        qsizetype i = 0;
        while (i < n && part.at(i) == saved.at(low + i))
            ++i;
        low += i;
        differs = i < n;
    }
    if (!differs) {
        reset(length);
        return false;
    }
    while (high > low + 1) {
        const qsizetype n = std::min(piece, high - low - 1);
        const QString part = read(high - n, high);
        if (part.size() != n)
            break;
        qsizetype j = n;
        while (j > 0 && part.at(j - 1) == saved.at(high - n + j - 1))
            --j;
        high = high - n + j;
        if (j > 0)
            break;
    }
    m_prefix = low;
    m_suffix = length - high;
    m_dirty = true;
    return m_dirty;
}
