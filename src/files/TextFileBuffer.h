#pragma once

#include <QString>

// Where the user's text of a TextFileDocument lives while a view shows it: the editor's own document,
// so that the text is held once. The document reads it to save it and to tell edits from the text on
// disk; only the view writes it.
//
// What it must never do: give the text with other line breaks than "\n".
class TextFileBuffer
{
public:
    virtual ~TextFileBuffer() = default;

    // Characters in the text.
    virtual qsizetype length() const = 0;
    // The text from `from` (inclusive) to `to` (exclusive).
    virtual QString text(qsizetype from, qsizetype to) const = 0;
    // The whole text.
    virtual QString text() const { return text(0, length()); }
};
