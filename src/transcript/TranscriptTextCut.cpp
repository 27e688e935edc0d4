#include "transcript/TranscriptTextCut.h"

#include "markdown/LongTextCut.h"

#include <QLocale>

#include <algorithm>

TranscriptTextCut::TranscriptTextCut(const QString& text, qsizetype headLimit, qsizetype lineLimit)
    : m_headLength(LongTextCut::headLength(text, headLimit)), m_textLength(text.size())
{
    const QStringView head = QStringView(text).first(m_headLength);
    const std::vector<qsizetype> cuts = LongTextCut::lineCuts(head, lineLimit);
    if (cuts.empty() && m_headLength == m_textLength) {
        m_shown = text; // shared, not copied
        return;
    }
    m_shown.reserve(m_headLength + qsizetype(cuts.size()));
    m_breaks.reserve(cuts.size());
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        m_shown += head.mid(from, cut - from);
        m_breaks.push_back(m_shown.size());
        m_shown += u'\n';
        from = cut;
    }
    m_shown += head.mid(from);
}

qsizetype TranscriptTextCut::textPosition(qsizetype shownPosition) const
{
    // Every inserted break before the position takes one off; one at the position itself is not
    // part of the text either, so it maps where the piece after it starts.
    const auto before = std::upper_bound(m_breaks.begin(), m_breaks.end(), shownPosition - 1);
    const qsizetype position = shownPosition - qsizetype(before - m_breaks.begin());
    return std::clamp<qsizetype>(position, 0, m_headLength);
}

qsizetype TranscriptTextCut::shownPosition(qsizetype textPosition) const
{
    // The k-th break stands before text position breaks[k] - k.
    qsizetype before = 0;
    auto low = m_breaks.begin();
    auto high = m_breaks.end();
    while (low < high) {
        const auto mid = low + (high - low) / 2;
        if (*mid - (mid - m_breaks.begin()) <= textPosition)
            low = mid + 1;
        else
            high = mid;
    }
    before = low - m_breaks.begin();
    return textPosition + before;
}

QString TranscriptTextCut::copied(const QString& text, qsizetype from, qsizetype to) const
{
    const qsizetype start = textPosition(from);
    if (to >= m_shown.size())
        return text.mid(start); // to the end of what is shown: the rest of the text with it
    return text.mid(start, std::max<qsizetype>(0, textPosition(to) - start));
}

QString TranscriptTextCut::notice(qsizetype shown, qsizetype total)
{
    const QLocale locale;
    return QStringLiteral("Showing the first %1 of %2 characters; copying takes the whole text.")
        .arg(locale.toString(shown), locale.toString(total));
}
