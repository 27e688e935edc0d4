/*
 * Decodes the backend's balance reply, checking the required keys one at a time and stopping at
 * the first problem with a one-sentence reason.
 */
#include "stores/KavriBalance.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {
// The reason is written only when the caller passed a place for it.
std::optional<KavriBalance> fail(QString* error, const QString& reason)
{
    if (error)
        *error = QStringLiteral("The balance reply could not be read: ") + reason;
    return std::nullopt;
}
} // namespace

std::optional<KavriBalance> KavriBalance::fromJson(const QByteArray& body, QString* error)
{
    // nlohmann keeps 64-bit integers exact, where a double-based parser would round large balances.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded())
        return fail(error, QStringLiteral("it is not valid JSON."));
    if (!json.is_object())
        return fail(error, QStringLiteral("it is not a JSON object."));

    const auto currency = json.find("currency");
    if (currency == json.end())
        return fail(error, QStringLiteral("\"currency\" is missing."));
    if (!currency->is_string())
        return fail(error, QStringLiteral("\"currency\" is not text."));

    const auto micros = json.find("balance_usd_micros");
    if (micros == json.end())
        return fail(error, QStringLiteral("\"balance_usd_micros\" is missing."));
    // Negative integers pass. Unsigned values above the qint64 maximum fail, so
    // 9223372036854775808 is refused instead of wrapping in get<qint64>, and 1.5 fails as not an
    // integer.
    if (!micros->is_number_integer() ||
        (micros->is_number_unsigned() &&
         micros->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())))
        return fail(error, QStringLiteral("\"balance_usd_micros\" is not a 64-bit integer."));

    const auto usd = json.find("balance_usd");
    if (usd == json.end())
        return fail(error, QStringLiteral("\"balance_usd\" is missing."));
    // Integers count too, so 12 becomes 12.0.
    if (!usd->is_number())
        return fail(error, QStringLiteral("\"balance_usd\" is not a number."));

    return KavriBalance{QString::fromStdString(currency->get<std::string>()), micros->get<qint64>(),
                        usd->get<double>()};
}
