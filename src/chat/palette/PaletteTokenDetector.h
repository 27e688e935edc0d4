#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Finds the palette token at the end of a draft: the last run of non-blank characters, when it starts
// with a trigger and is no longer than `longestToken`. The insertion point plays no part.
namespace PaletteTokenDetector {

// Far longer than any entry's name: a longer run (a pasted blob) is no token.
constexpr qsizetype longestToken = 1024;

struct Token
{
    QString text;    // the whole token, trigger included
    QString trigger; // its first character (one grapheme)
    QString filter;  // the token without its first character
    // Where the token lies, in UTF-16 positions; it always ends at the end of the text.
    qsizetype start = 0;
    qsizetype end = 0;

    friend bool operator==(const Token&, const Token&) = default;
};

std::optional<Token> detect(const QString& text, const QSet<QString>& triggers);

} // namespace PaletteTokenDetector
