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
    plain,   // base colour (never returned as a span)
    comment, // chat: secondary text; editor: mutedForeground
    string,  // system green
    number,  // system orange
    keyword, // chat: the system accent; editor: syntaxAccent (also JSON literals, YAML keys, HTML tags, CSS)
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
// A text with no language (the id "text" of plain-text files and logs, or none at all) gets no colour:
// nothing of a language is looked for in it.
std::vector<Span> highlightCode(const QString& source, const QString& languageId);
QSet<QString> highlightKeywords(const QString& languageId);
// Whether `languageId` names a language the code editor colours.
bool isEditorLanguage(const QString& languageId);

// The code editor's passes one document block at a time, so an edit re-colours only what it can change.
// A document's text is its blocks joined by "\n"; for every block, these calls in this order give exactly
// the roles `highlightCode` gives that block within the whole text:
//   1. `colorEditorComments` on the block;
//   2. the strings of the block, from `scanStrings` (CodeStringScan.h) over the whole text;
//   3. `overlayEditorRoles`: numbers, the language's extras and keywords.
// `roles` holds one role per code unit of the block.
void colorEditorComments(std::vector<Role>& roles, const QString& block, const QString& languageId);
// `isFirstBlock`: nothing precedes the block (elsewhere the line break before it may start an HTML
// attribute). For the languages of `editorExtrasSpanLines`, `window` is the block's neighbourhood joined
// by "\n" with the block at `blockStart`: back to the nearest earlier block that is not blank, and on to
// the second later block that is not blank (or the document's ends).
void overlayEditorRoles(std::vector<Role>& roles, const QString& block, bool isFirstBlock,
                        const QString& languageId, const QString& window = QString(),
                        qsizetype blockStart = 0);
// YAML keys and CSS properties may reach over blank lines, so their blocks need neighbours.
bool editorExtrasSpanLines(const QString& languageId);
// Blank in the sense of those patterns: nothing but white space.
bool isBlankLine(QStringView line);

// Runs of one role (plain ones left out), in text order: the span form of per-character roles.
std::vector<Span> spansOf(const std::vector<Role>& roles);
// Per-character roles, for tests: one role per UTF-16 code unit.
std::vector<Role> rolesOf(const std::vector<Span>& spans, int length);

} // namespace CodeHighlighter
