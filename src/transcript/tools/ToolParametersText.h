#pragma once

#include "engine/ToolInvocation.h"

#include <QString>

#include <optional>

// The text a tool card or a group row shows under "Parameters", and the helpers it is made of. Pure
// functions of the invocation; the numbers of the tool's input keep their text as the engine wrote it.
namespace ToolParametersText {

// The value under `key` when `input` is a JSON object and that value is a string; otherwise none.
std::optional<QString> toolInputString(const QString& key, const QString& input);

// `text` pretty-printed with the keys of every object sorted, when it is a JSON object or array;
// otherwise none.
std::optional<QString> prettyJSONText(const QString& text);

// A "bash" call's command as written when it is a non-empty string; else the pretty-printed input;
// else the input unchanged.
QString parametersText(const ToolInvocation& invocation);

} // namespace ToolParametersText
