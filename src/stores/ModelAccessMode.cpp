/*
 * Maps each mode to its stored text and back; fromRawValue compares against rawValue of every mode
 * in all().
 */
#include "stores/ModelAccessMode.h"

namespace ModelAccessModes {

QList<ModelAccessMode> all()
{
    return {ModelAccessMode::kavri, ModelAccessMode::bringYourOwnKey};
}

QString rawValue(ModelAccessMode mode)
{
    switch (mode) {
    case ModelAccessMode::kavri:
        return QStringLiteral("kavri");
    case ModelAccessMode::bringYourOwnKey:
        // The shared return below also answers any value outside the enum.
        break;
    }
    return QStringLiteral("bringYourOwnKey");
}

std::optional<ModelAccessMode> fromRawValue(const QString& text)
{
    for (const ModelAccessMode mode : all()) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

} // namespace ModelAccessModes
