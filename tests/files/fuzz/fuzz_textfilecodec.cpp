// Fuzz harness for how an opened file's bytes become the editor's text and back: any bytes must give a
// codec and either a text or a refusal, and the text must hold together (checked below; a broken rule
// aborts). Where every line break of the file is in the style of its first one, writing the text back
// must give the very bytes that were read.

#include "engine/StrictUtf8.h"
#include "files/TextFileCodec.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Whether every line break of `body` is written as `style` writes one.
bool breaksAllIn(QByteArrayView body, TextFileCodec::LineEnding style)
{
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body.at(i);
        if (c == '\r') {
            const bool pair = i + 1 < body.size() && body.at(i + 1) == '\n';
            if (style != (pair ? TextFileCodec::LineEnding::crlf : TextFileCodec::LineEnding::cr))
                return false;
            i += pair ? 1 : 0;
        } else if (c == '\n' && style != TextFileCodec::LineEnding::lf) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TextFileCodec codec = TextFileCodec::detect(bytes);
    check(codec.hasByteOrderMark == bytes.startsWith("\xEF\xBB\xBF"));
    const QByteArrayView body = QByteArrayView(bytes).sliced(codec.hasByteOrderMark ? 3 : 0);

    QString text;
    const bool decoded = codec.decode(bytes, &text);
    // Refused exactly when the bytes after the mark are not UTF-8: nothing replaced, nothing guessed.
    check(decoded == StrictUtf8::isValid(body));
    if (!decoded)
        return 0;
    check(!text.contains(QLatin1Char('\r')));

    const QByteArray written = codec.encode(text);
    if (breaksAllIn(body, codec.lineEnding))
        check(written == bytes);
    // What is written reads back as the same text, in the same style.
    QString again;
    check(codec.decode(written, &again) && again == text);
    if (text.contains(QLatin1Char('\n')))
        check(TextFileCodec::detect(written) == codec);
    return 0;
}
