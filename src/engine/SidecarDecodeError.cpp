/*
 * Builds the log text as "<kind> at <where>: <detail>", naming the kind by its enumerator and the
 * place by the coding path joined with dots in double quotes.
 */
#include "engine/SidecarDecodeError.h"

QString SidecarDecodeError::description() const
{
    QString kindName;
    switch (kind) {
    case Kind::dataCorrupted:
        kindName = QStringLiteral("dataCorrupted");
        break;
    case Kind::keyNotFound:
        kindName = QStringLiteral("keyNotFound");
        break;
    case Kind::valueNotFound:
        kindName = QStringLiteral("valueNotFound");
        break;
    case Kind::typeMismatch:
        kindName = QStringLiteral("typeMismatch");
        break;
    }
    // An empty path means the fault lies in the message as a whole; {"skills", "0", "name"}
    // becomes "skills.0.name" in quotes.
    const QString where = codingPath.isEmpty()
                              ? QStringLiteral("the message")
                              : QLatin1Char('"') + codingPath.join(QLatin1Char('.')) + QLatin1Char('"');
    return kindName + QStringLiteral(" at ") + where + QStringLiteral(": ") + debugDescription;
}
