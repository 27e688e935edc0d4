#include "files/UnsavedEditCheck.h"

#include <algorithm>

void UnsavedEditCheck::reset(qsizetype length)
{
    m_length = length;
    m_prefix = length;
    m_suffix = length;
    m_dirty = false;
}

bool UnsavedEditCheck::noteEdit(const TextDigest& saved, qsizetype position, qsizetype removed,
                                qsizetype added, qsizetype newLength, const Reader& read)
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
    if (newLength != saved.length()) {
        m_dirty = true;
        return m_dirty;
    }
    return compare(saved, read);
}

bool UnsavedEditCheck::recheck(const TextDigest& saved, qsizetype length, const Reader& read)
{
    m_length = length;
    m_prefix = 0;
    m_suffix = 0;
    if (length != saved.length()) {
        m_dirty = true;
        return m_dirty;
    }
    return compare(saved, read);
}

bool UnsavedEditCheck::compare(const TextDigest& saved, const Reader& read)
{
    // The texts are of one length and agree outside the span, so their pieces line up. From each end
    // of the span in turn, a piece at a time, stopping at the first that differs: while both ends of
    // an edit still differ this reads two pieces, whatever the span's size.
    const qsizetype length = m_length;
    qsizetype low = std::min(m_prefix, length);
    qsizetype high = std::max(low, length - std::min(m_suffix, length));
    const auto pieceDiffers = [&](qsizetype index, bool& unreadable) {
        const qsizetype from = saved.pieceStart(index);
        const qsizetype to = saved.pieceEnd(index);
        const QString part = read(from, to);
        unreadable = part.size() != to - from;
        return unreadable || !saved.pieceEquals(index, part);
    };
    bool unreadable = false;
    bool differs = false;
    while (low < high) {
        const qsizetype index = low / TextDigest::pieceLength;
        differs = pieceDiffers(index, unreadable);
        if (differs)
            break;
        low = saved.pieceEnd(index);
    }
    if (unreadable) {
        // The reader and the edits disagree: trust neither end.
        m_prefix = 0;
        m_suffix = 0;
        m_dirty = true;
        return m_dirty;
    }
    if (!differs) {
        reset(length);
        return false;
    }
    // `low` lies in the first piece that differs; the last one is looked for from the other end.
    const qsizetype firstDiffering = low / TextDigest::pieceLength;
    while (high > low) {
        const qsizetype index = (high - 1) / TextDigest::pieceLength;
        if (index == firstDiffering || pieceDiffers(index, unreadable))
            break;
        high = saved.pieceStart(index);
    }
    m_prefix = low;
    m_suffix = length - high;
    m_dirty = true;
    return m_dirty;
}
