#pragma once

#include <QString>

namespace Identifiers {

// A new random UUID as canonical 36-character upper-case text ("3F2504E0-4F89-41D3-9A0C-0305E82C3301").
// Session ids, turn ids, request ids and notification ids are all made this way.
QString newUuidText();

} // namespace Identifiers
