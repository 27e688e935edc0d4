#include "engine/StrictUtf8.h"

#include <QStringDecoder>

#include <algorithm>

namespace StrictUtf8 {

namespace {

constexpr qsizetype chunkSize = 64 * 1024;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool hasOnlyAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

} // namespace

bool isValid(QByteArrayView bytes)
{
    if (hasOnlyAscii(bytes))
        return true;
    // Each chunk is checked on its own (a stateless decoder reports a sequence cut off at its end), so
    // chunks end before the lead byte of a sequence that would straddle the boundary. A valid sequence
    // has at most three continuation bytes; stepping back further is never needed for valid text.
    QString buffer;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = std::min(bytes.size(), start + chunkSize);
        if (end < bytes.size()) {
            qsizetype back = end;
            while (back > start && end - back < 3 && isContinuationByte(bytes[back]))
                --back;
            if (back > start && !isContinuationByte(bytes[back]))
                end = back;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const qsizetype needed = decoder.requiredSpace(end - start);
        if (buffer.size() < needed)
            buffer.resize(needed);
        decoder.appendToBuffer(buffer.data(), bytes.sliced(start, end - start));
        if (decoder.hasError())
            return false;
        start = end;
    }
    return true;
}

std::optional<QString> decode(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace StrictUtf8
