#pragma once

#include "components/KavriCommandContexts.h"

#include <QMessageBox>

#include <functional>
#include <optional>

// Closing the window or quitting while the preview holds unsaved edits asks Save, Discard or Cancel
// instead of dropping the edits.
namespace UnsavedEditsGuard {

using ContextSource = std::function<std::optional<KavriPreviewCommandContext>()>;
using Prompt = std::function<QMessageBox::StandardButton()>;

// Whether the window may close now. Asks only when the preview reports unsaved edits; "Save" saves and
// allows the close only when the edits are saved afterwards; "Cancel" (or closing the question) keeps
// the window.
bool mayClose(const ContextSource& previewContext, const Prompt& prompt);

} // namespace UnsavedEditsGuard
