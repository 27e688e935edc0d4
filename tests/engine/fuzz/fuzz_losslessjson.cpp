// Fuzz harness for the reader of a tool call's input: any text must give a value or nothing without
// crashing, and a value must survive being written and read again unchanged, on one line and laid out,
// with its members sorted, unique and found by key (checked below; a broken rule aborts).

#include "engine/LosslessJson.h"
#include "platform/JsonLayoutBudget.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// How deep `value` nests: a lone scalar is 0.
int depth(const LosslessJson& value)
{
    int deepest = -1;
    for (const LosslessJson& item : value.items())
        deepest = std::max(deepest, depth(item));
    for (const auto& [key, member] : value.members())
        deepest = std::max(deepest, depth(member));
    return deepest + 1;
}

void checkShape(const LosslessJson& value)
{
    using Kind = LosslessJson::Kind;
    switch (value.kind()) {
    case Kind::null:
        check(value.scalarText() == QLatin1String("null"));
        break;
    case Kind::boolean:
        check(value.scalarText() == QLatin1String("true") || value.scalarText() == QLatin1String("false"));
        break;
    case Kind::number:
        check(!value.scalarText().isEmpty());
        break;
    case Kind::string:
        break;
    case Kind::array:
        check(value.members().isEmpty());
        for (const LosslessJson& item : value.items())
            checkShape(item);
        break;
    case Kind::object:
        check(value.items().isEmpty());
        for (qsizetype i = 0; i < value.members().size(); ++i) {
            const auto& [key, member] = value.members().at(i);
            if (i > 0)
                check(value.members().at(i - 1).first < key);
            check(value.member(key) == &member);
            checkShape(member);
        }
        break;
    }
}

// A layout that keeps deep levels on one line says so on a first line of its own; the JSON follows.
QString withoutNotice(const QString& pretty)
{
    if (pretty.startsWith(QLatin1Char('{')) || pretty.startsWith(QLatin1Char('[')))
        return pretty;
    const qsizetype end = pretty.indexOf(QLatin1Char('\n'));
    return end < 0 ? pretty : pretty.mid(end + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<LosslessJson> value = LosslessJson::parse(text);
    if (!value)
        return 0;
    check(depth(*value) <= LosslessJson::maxDepth);
    checkShape(*value);

    const QString compact = value->compact();
    const std::optional<LosslessJson> again = LosslessJson::parse(compact);
    check(again && again->compact() == compact);
    const QString pretty = value->pretty(text.size());
    // Within its budget, whatever the nesting.
    const JsonLayoutBudget budget(text.size());
    check(pretty.size() <= budget.charLimit());
    const QString laidOut = withoutNotice(pretty);
    const std::optional<LosslessJson> fromPretty = LosslessJson::parse(laidOut);
    check(fromPretty && fromPretty->compact() == compact);
    // Laid out in full, the layout reads back to itself.
    if (laidOut.size() == pretty.size())
        check(fromPretty->pretty(laidOut.size()) == pretty);
    return 0;
}
