#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// The account's credit balance as the backend reports it.
struct KavriBalance
{
    // The currency code as given; upper-cased only for display.
    QString currency;
    // Millionths of a US dollar.
    qint64 balanceUSDMicros = 0;
    // US dollars, as displayed.
    double balanceUSD = 0;

    bool operator==(const KavriBalance&) const = default;

    // Decodes one JSON object with the required keys "currency", "balance_usd_micros" and
    // "balance_usd" (others are ignored). On failure gives nullopt and, when asked, why.
    static std::optional<KavriBalance> fromJson(const QByteArray& body, QString* error = nullptr);
};
