#pragma once

#include <QByteArray>
#include <QString>

// How a text file's bytes map to the text an editor shows, and back. The editor only knows "\n", so
// the file's line-ending style and byte-order mark are noted at load and put back at save. Every
// break reads as "\n" and is written in the style of the file's first break; a file whose text did
// not change is never written at all (TextFileDocument), so its bytes stay as they were.
struct TextFileCodec
{
    enum class LineEnding
    {
        lf,
        crlf,
        cr
    };

    LineEnding lineEnding = LineEnding::lf;
    bool hasByteOrderMark = false;

    // The codec a file's bytes use. A file mixing styles takes its first line break's style.
    static TextFileCodec detect(const QByteArray& bytes);
    // Strict UTF-8 decode of `bytes` into text with "\n" line breaks; false when the bytes are not
    // UTF-8 (nothing is replaced or guessed).
    bool decode(const QByteArray& bytes, QString* text) const;
    // The bytes to write for text with "\n" line breaks.
    QByteArray encode(const QString& text) const;

    friend bool operator==(const TextFileCodec&, const TextFileCodec&) = default;
};
