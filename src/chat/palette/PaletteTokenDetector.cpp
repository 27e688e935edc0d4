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

    // The last run of non-blank units, found without looking at graphemes: a blank is never inside a
    // grapheme that starts with something else, and never half of a surrogate pair. A run longer than
    // any token is none, so neither this walk nor the graphemes' grow with a pasted blob's length.
    qsizetype run = text.size();
    while (run > 0 && !isBlank(text.at(run - 1).unicode())) {
        if (text.size() - run >= longestToken)
            return std::nullopt;
        --run;
    }
    // Graphemes from the blank before the run on: a blank always starts one, so they are found as in
    // the whole text.
    const qsizetype window = run > 0 ? run - 1 : 0;
    const QStringView tail = QStringView(text).sliced(window);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, tail);
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype previous = finder.toPreviousBoundary(); previous >= 0;
         previous = finder.toPreviousBoundary()) {
        if (isBlank(firstScalar(text, window + previous)))
            break;
        start = window + previous;
    }
    if (start == text.size())
        return std::nullopt;

    finder.setPosition(start - window);
    const qsizetype firstEnd = window + finder.toNextBoundary();
    const QString trigger = text.mid(start, firstEnd - start);
    if (!triggers.contains(trigger))
        return std::nullopt;
    return Token{text.mid(start), trigger, text.mid(firstEnd), start, text.size()};
}

} // namespace PaletteTokenDetector
