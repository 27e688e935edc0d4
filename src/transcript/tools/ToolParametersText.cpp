/*
 * Reads a tool's input as lossless JSON to pick out one string member, to pretty-print an object
 * or array, or to fall back to the raw input text.
 */
#include "transcript/tools/ToolParametersText.h"

#include "engine/LosslessJson.h"

namespace ToolParametersText {

std::optional<QString> toolInputString(const QString& key, const QString& input)
{
    const auto json = LosslessJson::parse(input);
    // Text that fails to parse, or JSON whose top level is not an object, gives none.
    if (!json || !json->isObject())
        return std::nullopt;
    const LosslessJson* value = json->member(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->scalarText();
}

std::optional<QString> prettyJSONText(const QString& text)
{
    const auto json = LosslessJson::parse(text);
    if (!json || !(json->isObject() || json->isArray()))
        return std::nullopt;
    return json->pretty(text.size());
}

QString parametersText(const ToolInvocation& invocation)
{
    if (invocation.name == QLatin1String("bash")) {
        const auto command = toolInputString(QStringLiteral("command"), invocation.input);
        // An empty command, or input such as "{}" with no command key, falls through to the
        // pretty-printing below.
        if (command && !command->isEmpty())
            return *command;
    }
    if (auto pretty = prettyJSONText(invocation.input))
        return *pretty;
    return invocation.input;
}

} // namespace ToolParametersText
