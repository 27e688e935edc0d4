/*
 * Keeps a bounded tail of trimmed stderr lines and renders the last few as a capped suffix for a
 * launch failure message.
 */
#include "engine/SidecarStderrRing.h"

#include "platform/TextUtils.h"

void SidecarStderrRing::append(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    m_lines.append(trimmed);
    while (m_lines.size() > capacity)
        m_lines.removeFirst();
}

QString SidecarStderrRing::suffix() const
{
    // With 6 lines held, mid(2) joins the last 4; with 3 lines, qMax keeps the start at 0 so all
    // of them are joined.
    const QString joined =
        m_lines.mid(qMax<qsizetype>(0, m_lines.size() - quotedLines)).join(QLatin1String(" | "));
    if (joined.isEmpty())
        return {};
    return QLatin1String(" Last stderr: ") + TextUtils::graphemePrefix(joined, maxQuoteCharacters);
}
