#pragma once

#include <QString>
#include <QStringList>

// The last few non-blank standard-error lines of one engine launch, quoted when the launch fails so
// the user sees why. Holds 8 lines; the quote takes the last 4, cut to 700 characters.
class SidecarStderrRing
{
public:
    static constexpr int capacity = 8;
    static constexpr int quotedLines = 4;
    static constexpr int maxQuoteCharacters = 700;

    // Trims the line; a blank line is ignored; the oldest lines drop out beyond the capacity.
    void append(const QString& line);
    void clear() { m_lines.clear(); }
    const QStringList& lines() const { return m_lines; }

    // " Last stderr: " and the last lines joined with " | ", or empty when there are none.
    QString suffix() const;

private:
    QStringList m_lines;
};
