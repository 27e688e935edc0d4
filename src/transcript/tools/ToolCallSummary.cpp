/*
 * Turns a tool call into one line: the input is parsed as a JSON object, the tool name picks which
 * parameter is shown, and the text is trimmed and capped. Input that is not a JSON object gives an
 * object with no members, so named parameters are missing and the summary falls back to the raw
 * input.
 */
#include "transcript/tools/ToolCallSummary.h"

#include "engine/LosslessJson.h"
#include "platform/TextUtils.h"

namespace ToolCallSummary {

namespace {

// Invalid JSON or a non-object gives an empty object.
LosslessJson parameters(const QString& input)
{
    auto json = LosslessJson::parse(input);
    if (json && json->isObject())
        return std::move(*json);
    return {}; // no members, like an empty object
}

std::optional<QString> stringMember(const LosslessJson& params, const QString& key)
{
    const LosslessJson* value = params.member(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->scalarText();
}

// The file or folder name of the "path" parameter (a trailing slash does not hide the name), or the
// word "path" when there is none.
QString pathPart(const LosslessJson& params)
{
    const auto path = stringMember(params, QStringLiteral("path"));
    if (!path || path->isEmpty())
        return QStringLiteral("path");
    QString p = *path;
    // Example: "/a/b/" becomes "/a/b" and then "b"; "///" stops at "/", returned as is; "file" has
    // no slash, and mid(0) keeps it whole.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == QLatin1String("/"))
        return p;
    return p.mid(p.lastIndexOf(u'/') + 1);
}

QString textOf(const LosslessJson& value)
{
    return value.isString() ? value.scalarText() : value.compact();
}

} // namespace

QString capped(const QString& text, int cap)
{
    // Example: cap 72 with 80 graphemes gives the first 69 and "...", 72 in all.
    if (TextUtils::graphemeCount(text) <= cap)
        return text;
    return TextUtils::graphemePrefix(text, cap - 3) + QStringLiteral("...");
}

std::optional<QString> toolParameterSummary(const LosslessJson& params)
{
    const auto& members = params.members();
    if (members.isEmpty())
        return std::nullopt;
    QStringList pairs;
    // At most two pairs, in the order members() returns them.
    for (qsizetype i = 0; i < qMin<qsizetype>(2, members.size()); ++i)
        pairs.append(members[i].first + QStringLiteral(": ") + textOf(members[i].second));
    return pairs.join(QStringLiteral(", "));
}

QString toolCallSummary(const ToolInvocation& invocation)
{
    const QString& name = invocation.name;
    const LosslessJson params = parameters(invocation.input);
    // A string "command" is shown; otherwise the raw input.
    if (name == QLatin1String("bash")) {
        const QString text = stringMember(params, QStringLiteral("command")).value_or(invocation.input);
        return capped(TextUtils::trimmed(text), lineCap);
    }
    if (name == QLatin1String("open_preview"))
        return previewWord + capped(TextUtils::trimmed(pathPart(params)), shortCap);
    if (name == QLatin1String("glob")) {
        const QString text = stringMember(params, QStringLiteral("pattern")).value_or(invocation.input);
        return searchWord + capped(TextUtils::trimmed(text), shortCap);
    }
    if (name == QLatin1String("read_file") || name == QLatin1String("read"))
        return readWord + capped(TextUtils::trimmed(pathPart(params)), shortCap);
    if (name == QLatin1String("write_file") || name == QLatin1String("edit_file"))
        return editWord + capped(TextUtils::trimmed(pathPart(params)), shortCap);
    // Any other tool: its first parameters, or the raw input when there are none.
    const QString text = toolParameterSummary(params).value_or(invocation.input);
    return capped(TextUtils::trimmed(text), lineCap);
}

} // namespace ToolCallSummary
