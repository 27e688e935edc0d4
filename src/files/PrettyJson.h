#pragma once

#include <QString>

#include <optional>

// A JSON text laid out for reading: two-space indentation, object keys sorted. Every number and string
// keeps the exact text it was written with (no rounding of big integers, "1.0" stays "1.0"). Only a
// strict JSON object or array at the top level is laid out; anything else (comments, trailing commas,
// a scalar at the top, nesting deeper than a sane limit) gives nothing and the raw text is shown.
// The laid-out text stays within a few times the file (JsonLayoutBudget): when laying it all out would
// pass that, the deeper levels are kept on one line under a first line that says so.
namespace PrettyJson {

std::optional<QString> format(const QString& text);

} // namespace PrettyJson
