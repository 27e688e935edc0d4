#pragma once

#include "engine/ToolInvocation.h"

#include <QString>

#include <optional>

class LosslessJson;

// The one-line summary of a tool call shown in a group row: the shell command, the file a read or
// edit touches, the pattern searched, or the first parameters of any other tool. Pure: every input,
// JSON or not, gives a line.
namespace ToolCallSummary {

// Lengths in user-perceived characters, including the three full stops of a shortened text.
constexpr int shortCap = 72;
constexpr int lineCap = 96;

// The words put before a file name; each is a verb and one space.
inline const QString readWord = QStringLiteral("read ");
inline const QString searchWord = QStringLiteral("search ");
inline const QString previewWord = QStringLiteral("preview ");
inline const QString editWord = QStringLiteral("edit ");

QString toolCallSummary(const ToolInvocation& invocation);

// The first two key-sorted pairs of a parameters object as "key: value" joined by ", ", or none for an
// empty object. String values as they are; other values in compact JSON, numbers as written.
std::optional<QString> toolParameterSummary(const LosslessJson& parameters);

// `text` unchanged when it has at most `cap` characters, else its first cap − 3 and "...".
QString capped(const QString& text, int cap);

} // namespace ToolCallSummary
