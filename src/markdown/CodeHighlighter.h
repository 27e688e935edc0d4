#pragma once

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

// The one code-colouring engine. Two highlighters share it, each with its own rules and keyword tables:
// `chatCodeSpans` colours the code blocks of assistant replies, `highlightCode` the code editor. Both are
// pure functions returning coloured spans over the text's UTF-16 code units; the views map the roles to
// their own colours (`CodeHighlightPalette`). Patterns are compiled once per process and are written so
// that a long line costs linear time.
namespace CodeHighlighter {

enum class Role : std::uint8_t
{
    plain,     // base colour (never returned as a span)
    comment,   // chat: secondary text; editor: mutedForeground
    string,    // system green
    number,    // system orange
    keyword,   // chat: the system accent; editor: syntaxAccent (also JSON literals, YAML keys, HTML tags, CSS)
    attribute, // HTML attribute names: system orange
};

struct Span
{
    int start = 0;
    int length = 0;
    Role role = Role::plain;
    bool operator==(const Span&) const = default;
};

// Line-comment prefix of a lower-case language name: "#", "//", or empty for none ("json").
QString lineCommentPrefix(const QString& lowerName);

// Reply code blocks. `language` is the fence's word as written (any case; empty for none). Comments end
// at line feeds only. Returns non-overlapping spans in text order, each with the role set last there.
std::vector<Span> chatCodeSpans(const QString& code, const QString& language);
QSet<QString> chatKeywords(const QString& lowerName);

// Code editor. `languageId` is a lower-case id compared exactly ("swift", "yaml", "typescript"...). Comments
// end at every kind of line break. Same span form as above.
std::vector<Span> highlightCode(const QString& source, const QString& languageId);
QSet<QString> highlightKeywords(const QString& languageId);

// Per-character roles, for tests: one role per UTF-16 code unit.
std::vector<Role> rolesOf(const std::vector<Span>& spans, int length);

} // namespace CodeHighlighter
