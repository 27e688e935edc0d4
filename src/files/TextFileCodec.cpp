#include "files/TextFileCodec.h"

#include "engine/StrictUtf8.h"

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF", 3);

} // namespace

TextFileCodec TextFileCodec::detect(const QByteArray& bytes)
{
    TextFileCodec codec;
    codec.hasByteOrderMark = bytes.startsWith(byteOrderMark);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n')
            break;
        if (c == '\r') {
            codec.lineEnding =
                (i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ? LineEnding::crlf : LineEnding::cr;
            break;
        }
    }
    return codec;
}

bool TextFileCodec::decode(const QByteArray& bytes, QString* text) const
{
    const QByteArrayView body =
        hasByteOrderMark ? QByteArrayView(bytes).sliced(byteOrderMark.size()) : QByteArrayView(bytes);
    std::optional<QString> decoded = StrictUtf8::decode(body);
    if (!decoded)
        return false;
    // The decoder drops a mark at the start of what it reads. The file's own is cut off above, so one
    // still there is text (a file that began with two), and must come back when the text is saved.
    if (body.startsWith(byteOrderMark))
        decoded->prepend(QChar(0xFEFF));
    // Every break becomes "\n", whatever the first one was: a file mixing styles shows its lines
    // as lines, and a save of an edit writes all of them in the first break's style.
    if (decoded->contains(QLatin1Char('\r'))) {
        decoded->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        decoded->replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    *text = std::move(*decoded);
    return true;
}

QByteArray TextFileCodec::encode(const QString& text) const
{
    QString out = text;
    if (lineEnding == LineEnding::crlf)
        out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    else if (lineEnding == LineEnding::cr)
        out.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QByteArray bytes = out.toUtf8();
    if (hasByteOrderMark)
        bytes.prepend(byteOrderMark);
    return bytes;
}
