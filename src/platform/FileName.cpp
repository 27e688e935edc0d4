#include "platform/FileName.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include <cstring>

namespace FileName {

namespace {

// The length of the valid UTF-8 sequence at `s` (at most `left` bytes), or 0 when there is none:
// overlong forms, surrogates and code points past U+10FFFF do not count.
int validSequenceAt(const unsigned char* s, qsizetype left, char32_t* code)
{
    const unsigned char lead = s[0];
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

} // namespace

QString decode(const char* raw)
{
    const QByteArrayView bytes(raw, qsizetype(std::strlen(raw)));
    if (bytes.isValidUtf8()) {
        // A name may begin with U+FEFF; Qt's plain decoding drops it as a byte-order mark and spells
        // the name of its twin without one.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return utf8(bytes);
    }
    QString name;
    name.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype at = 0;
    while (at < bytes.size()) {
        char32_t code = 0;
        const int length = validSequenceAt(s + at, bytes.size() - at, &code);
        if (length == 0) {
            name.append(QChar(char16_t(0xDC00 + s[at])));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            name.append(QChar(QChar::highSurrogate(code)));
            name.append(QChar(QChar::lowSurrogate(code)));
        } else {
            name.append(QChar(char16_t(code)));
        }
        at += length;
    }
    return name;
}

bool didNotDecode(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace FileName
