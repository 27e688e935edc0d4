#include "transcript/TranscriptRowFactory.h"

#include "markdown/LongTextCut.h"

#include <algorithm>

namespace {

// Plain proportions of the transcript's text: a 20-pixel line, 7 pixels a character on average.
constexpr int kLine = 20;
constexpr int kCharWidth = 7;

} // namespace

bool TranscriptRowFactory::reuseMessageRow(QWidget*, const ChatMessage&, bool)
{
    return false;
}

bool TranscriptRowFactory::canReuseRow(const QWidget*) const
{
    return false;
}

int TranscriptRowFactory::estimateMessageRow(const ChatMessage& message, int width) const
{
    const int perLine = std::max(1, std::max(width, 120) / kCharWidth);
    // Only a head of a long text is shown (LongTextCut::shownChars).
    const QStringView text =
        QStringView(message.content).first(std::min(message.content.size(), LongTextCut::shownChars + 1));
    int lines = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        lines += 1 + int((end - start) / perLine);
        start = end + 1;
    }
    return lines * kLine + 16;
}

int TranscriptRowFactory::estimateToolGroup(std::span<const ChatMessage> messages, bool expanded,
                                            int width) const
{
    Q_UNUSED(width);
    // A header, and a line per call while open.
    return 36 + (expanded ? int(messages.size()) * 40 : 0);
}
