#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// How model calls are paid: with hosted Kavri credits after a sign-in, or with the user's own
// provider keys. Stored and compared by its raw value.
enum class ModelAccessMode
{
    kavri,
    bringYourOwnKey
};

namespace ModelAccessModes {

// Every mode, in menu order.
QList<ModelAccessMode> all();
QString rawValue(ModelAccessMode mode);
// Exactly "kavri" or "bringYourOwnKey" (case-sensitive); nullopt for anything else.
std::optional<ModelAccessMode> fromRawValue(const QString& text);

} // namespace ModelAccessModes

inline size_t qHash(ModelAccessMode mode, size_t seed = 0)
{
    return qHash(ModelAccessModes::rawValue(mode), seed);
}
