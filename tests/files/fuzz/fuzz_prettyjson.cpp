// Fuzz harness for the JSON file view's layout against the tool input's reader: both read the same
// standard JSON, so for any text they must accept and refuse alike (the layout takes only an object or
// an array at the top), and what each writes must read back as the value that was read. A difference
// aborts.

#include "engine/LosslessJson.h"
#include "files/PrettyJson.h"
#include "platform/JsonLayoutBudget.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A layout that keeps deep levels on one line says so on a first line of its own; the JSON follows.
QString withoutNotice(const QString& laidOut)
{
    if (laidOut.startsWith(QLatin1Char('{')) || laidOut.startsWith(QLatin1Char('[')))
        return laidOut;
    const qsizetype end = laidOut.indexOf(QLatin1Char('\n'));
    return end < 0 ? laidOut : laidOut.mid(end + 1);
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

    // Both readers' layouts stay within the budget of the text they were read from.
    const JsonLayoutBudget budget(text.size());
    check(laidOut->size() <= budget.charLimit());
    const QString pretty = value->pretty(text.size());
    check(pretty.size() <= budget.charLimit());

    const QString compact = value->compact();
    const std::optional<LosslessJson> fromLayout = LosslessJson::parse(withoutNotice(*laidOut));
    check(fromLayout && fromLayout->compact() == compact);
    const std::optional<LosslessJson> fromPretty = LosslessJson::parse(withoutNotice(pretty));
    check(fromPretty && fromPretty->compact() == compact);
    // Laid out once more, a laid-out text reads as the same value.
    const QString once = withoutNotice(*laidOut);
    const std::optional<QString> twice = PrettyJson::format(once);
    check(twice.has_value());
    const std::optional<LosslessJson> fromTwice = LosslessJson::parse(withoutNotice(*twice));
    check(fromTwice && fromTwice->compact() == compact);
    return 0;
}
