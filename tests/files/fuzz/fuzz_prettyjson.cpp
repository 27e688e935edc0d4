// Fuzz harness for the JSON file view's layout against the tool input's reader: both read the same
// standard JSON, so for any text they must accept and refuse alike (the layout takes only an object or
// an array at the top), and what each writes must read back as the value that was read. A difference
// aborts.

#include "engine/LosslessJson.h"
#include "files/PrettyJson.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QString> laidOut = PrettyJson::format(text);
    const std::optional<LosslessJson> value = LosslessJson::parse(text);
    const bool container = value && (value->isObject() || value->isArray());
    check(laidOut.has_value() == container);
    if (!container)
        return 0;

    const QString compact = value->compact();
    const std::optional<LosslessJson> fromLayout = LosslessJson::parse(*laidOut);
    check(fromLayout && fromLayout->compact() == compact);
    const std::optional<LosslessJson> fromPretty = LosslessJson::parse(value->pretty());
    check(fromPretty && fromPretty->compact() == compact);
    // Laid out once more, a laid-out text reads as the same value.
    const std::optional<QString> twice = PrettyJson::format(*laidOut);
    check(twice.has_value());
    const std::optional<LosslessJson> fromTwice = LosslessJson::parse(*twice);
    check(fromTwice && fromTwice->compact() == compact);
    return 0;
}
