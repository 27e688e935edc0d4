#pragma once

#include "files/TextDigest.h"

#include <QString>

#include <functional>

// Tells whether an edited text still equals the text it started from, at the cost of a keystroke
// whatever the text's size. It follows the edits as (position, removed, added) and keeps the length
// of the start and of the end that are known to be untouched; only when the lengths are equal does
// it read the span in between (through `Reader`) and compare it with the saved text's digest a piece
// at a time, and every comparison narrows that span to the pieces where the texts really differ. So typing
// "x" and deleting it again compares nothing, and undoing a change in a long file compares only the lines it
// touched.
//
// What it must never do: call a changed text clean. When an edit cannot be placed, the whole text
// counts as touched.
class UnsavedEditCheck
{
public:
    // The current text from `from` (inclusive) to `to` (exclusive), lines joined by "\n".
    using Reader = std::function<QString(qsizetype from, qsizetype to)>;

    // The text now equals the saved text of `length` characters.
    void reset(qsizetype length);
    // The text changed at `position`: `removed` characters went, `added` came, and it is now
    // `newLength` long. `saved` is the text it started from. Returns whether the texts differ.
    bool noteEdit(const TextDigest& saved, qsizetype position, qsizetype removed, qsizetype added,
                  qsizetype newLength, const Reader& read);
    // Nothing is known to be untouched any more (the reference text changed); compares at once.
    bool recheck(const TextDigest& saved, qsizetype length, const Reader& read);
    bool isDirty() const { return m_dirty; }

private:
    bool compare(const TextDigest& saved, const Reader& read);

    qsizetype m_length = 0;
    // The first m_prefix and the last m_suffix characters are known to equal the saved text's.
    qsizetype m_prefix = 0;
    qsizetype m_suffix = 0;
    bool m_dirty = false;
};
