// Fuzz harness for file names as a folder listing gives them: any bytes must decode to a name from which
// the very same bytes can be spelt again, and a name that did not decode must never spell a real one
// (checked below; a broken rule aborts).

#include "platform/FileName.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The bytes `name` stands for: a marked byte as itself, everything else as UTF-8.
QByteArray spelled(const QString& name)
{
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        const bool marked = i < name.size() && name.at(i).unicode() >= 0xDC80 &&
                            name.at(i).unicode() <= 0xDCFF && !(i > 0 && name.at(i - 1).isHighSurrogate());
        if (i < name.size() && !marked)
            continue;
        out += QStringView(name).sliced(from, i - from).toUtf8();
        if (marked)
            out += char(name.at(i).unicode() - 0xDC00);
        from = i + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A name from the system ends at its first zero byte.
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray bytes = raw.left(raw.indexOf('\0') < 0 ? raw.size() : raw.indexOf('\0'));

    const QString name = FileName::decode(bytes.constData());
    const bool valid = QByteArrayView(bytes).isValidUtf8();
    check(FileName::didNotDecode(name) == !valid);
    // UTF-8 as it is, a leading U+FEFF included (Qt's plain decoding would drop it).
    if (valid)
        check(name == QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(bytes));
    check(spelled(name) == bytes);
    // Every mark stands for a byte that cannot begin or continue valid UTF-8 where it stood: never
    // one of the plain ASCII bytes, which always decode.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isLowSurrogate() && !(i > 0 && name.at(i - 1).isHighSurrogate()))
            check(c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF);
        if (c.isHighSurrogate())
            check(i + 1 < name.size() && name.at(i + 1).isLowSurrogate());
    }
    return 0;
}
