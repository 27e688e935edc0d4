#pragma once

#include <QString>

#include <array>

// How much of a JSON value can be laid out one member per line before the text outgrows what a viewer
// should hold for it. Laid out in full, a deeply nested value grows with the square of its depth (a
// file of 513 bytes nested 256 deep gave 132,097 characters) and every line costs the editor far more
// than its characters. The writer counts each non-empty container once with its depth and what it
// holds, then lays out every level above `flatFrom()` and keeps the rest on one line. Indentation also
// stops growing past `indentedDepth`, so a laid-out line never carries more than that of padding.
class JsonLayoutBudget
{
public:
    static constexpr int indentedDepth = 32;
    // Deeper than any JSON reader here accepts.
    static constexpr int depthCount = 260;

    // `sourceLength`: the characters of the JSON text the value was read from.
    explicit JsonLayoutBudget(qsizetype sourceLength);

    // The budget for a source of this length: at most three times its characters plus a little, and
    // a line per sixteen characters plus a few thousand (a line costs the editor a few hundred bytes).
    qsizetype charLimit() const { return m_charLimit; }
    qsizetype lineLimit() const { return m_lineLimit; }

    // Characters written the same whether laid out or kept on one line (scalars, keys).
    void addFlat(qsizetype chars) { m_flatChars += chars; }
    // A container at `depth` holding `count` (> 0) items or members.
    void addContainer(int depth, qsizetype count, bool isObject);

    // Containers at this depth and deeper are kept on one line; `depthCount` when all fit laid out.
    int flatFrom() const;
    bool fitsWhole() const { return flatFrom() == depthCount; }

    // Spaces before a laid-out line at `depth`.
    static int indent(int depth) { return 2 * (depth < indentedDepth ? depth : indentedDepth); }
    // The line above a text that keeps levels from `flatFrom` on one line.
    static QString notice(int flatFrom);

private:
    qsizetype m_charLimit;
    qsizetype m_lineLimit;
    qsizetype m_flatChars = 0;
    // Per depth: the lines and the characters laying that level out adds to keeping it on one line.
    std::array<qsizetype, depthCount> m_lines{};
    std::array<qsizetype, depthCount> m_extraChars{};
};
