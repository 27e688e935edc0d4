#include "chat/palette/PaletteTokenDetector.h"

#include <QTextBoundaryFinder>

namespace PaletteTokenDetector {
namespace {

char32_t firstScalar(const QString& text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

bool isBlank(char32_t scalar)
{
    switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return QChar::isSpace(scalar);
    }
}

} // namespace

std::optional<Token> detect(const QString& text, const QSet<QString>& triggers)
{
    if (text.isEmpty())
        return std::nullopt;

    // Walk back one grapheme at a time, only over the last token, so the cost never grows with the
    // length of the draft.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype previous = finder.toPreviousBoundary(); previous >= 0;
         previous = finder.toPreviousBoundary()) {
        if (isBlank(firstScalar(text, previous)))
            break;
        start = previous;
    }
    if (start == text.size())
        return std::nullopt;

    QTextBoundaryFinder first(QTextBoundaryFinder::Grapheme, text);
    first.setPosition(start);
    const qsizetype firstEnd = first.toNextBoundary();
    const QString trigger = text.mid(start, firstEnd - start);
    if (!triggers.contains(trigger))
        return std::nullopt;
    return Token{text.mid(start), trigger, text.mid(firstEnd), start, text.size()};
}

} // namespace PaletteTokenDetector
