#pragma once

#include <QString>

#include <optional>

// Puts plain text on the desktop clipboard. The clipboard here takes every text, so a copy never
// fails; the error type stays so a copy button can show a failure should one ever be reported.
namespace PasteboardCopy {

enum class Error
{
    rejected
};

// Nothing on success.
std::optional<Error> copy(const QString& text);

} // namespace PasteboardCopy
