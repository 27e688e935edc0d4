/*
 * Random UUIDs as brace-less text, upper-cased after Qt formats them.
 */
#include "platform/Identifiers.h"

#include <QUuid>

namespace Identifiers {

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace Identifiers
