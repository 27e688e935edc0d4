#pragma once

#include <QString>

#include <vector>

// A text from outside as a transcript row shows it when it is too long to lay out whole: its head only
// (at most `headLimit` characters), and within that, every line longer than `lineLimit` broken into
// lines of its own, so no one text layout holds more than a piece. Shorter texts are shown as they are.
// Positions in what is shown map back to the text, so a copy takes the text's own characters (no
// inserted break), and a copy that runs to the end of a cut head takes the rest of the text too.
class TranscriptTextCut
{
public:
    TranscriptTextCut() = default;
    TranscriptTextCut(const QString& text, qsizetype headLimit, qsizetype lineLimit);

    // The head with a line feed inserted at every cut of a long line.
    const QString& shown() const { return m_shown; }
    // Whether anything of the text is left out or broken.
    bool isCut() const { return m_headLength < m_textLength || !m_breaks.empty(); }
    // Whether only a head of the text is shown.
    bool showsHeadOnly() const { return m_headLength < m_textLength; }
    qsizetype headLength() const { return m_headLength; }
    qsizetype textLength() const { return m_textLength; }

    // The position in the text of a position in what is shown.
    qsizetype textPosition(qsizetype shownPosition) const;
    // The position in what is shown of a position in the head of the text.
    qsizetype shownPosition(qsizetype textPosition) const;
    // What copying the shown range [from, to) takes from `text` (the text this cut was made of).
    QString copied(const QString& text, qsizetype from, qsizetype to) const;

    // The line under a head: how much is shown, of how much.
    static QString notice(qsizetype shown, qsizetype total);

private:
    QString m_shown;
    std::vector<qsizetype> m_breaks; // positions in `shown` of the inserted line feeds, in order
    qsizetype m_headLength = 0;
    qsizetype m_textLength = 0;
};
