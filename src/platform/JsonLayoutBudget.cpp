#include "platform/JsonLayoutBudget.h"

#include <algorithm>

JsonLayoutBudget::JsonLayoutBudget(qsizetype sourceLength)
    : m_charLimit(3 * sourceLength + 64 * 1024), m_lineLimit(sourceLength / 16 + 4096)
{}

void JsonLayoutBudget::addContainer(int depth, qsizetype count, bool isObject)
{
    // On one line: brackets, ", " between items and " : " after each key. Laid out: the same but a
    // line feed and padding in place of each space after a comma, one after the opening bracket and
    // one before the closing one.
    m_flatChars += 2 + 2 * (count - 1) + (isObject ? 3 * count : 0);
    const int d = std::clamp(depth, 0, depthCount - 1);
    m_lines[d] += count + 1;
    m_extraChars[d] += 2 + count * indent(d + 1) + indent(d);
}

int JsonLayoutBudget::flatFrom() const
{
    qsizetype lines = 1;
    qsizetype chars = m_flatChars;
    if (chars > m_charLimit)
        return 0;
    for (int d = 0; d < depthCount; ++d) {
        lines += m_lines[d];
        chars += m_extraChars[d];
        if (lines > m_lineLimit || chars > m_charLimit)
            return d;
    }
    return depthCount;
}

QString JsonLayoutBudget::notice(int flatFrom)
{
    if (flatFrom <= 0)
        return QStringLiteral("Shown on one line: laid out a value per line, this JSON would be too long "
                              "to show.");
    return QStringLiteral("Levels deeper than %1 are kept on one line: laid out in full, this JSON would be "
                          "too long to show.")
        .arg(flatFrom);
}
