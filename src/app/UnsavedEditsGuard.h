#pragma once

#include "components/KavriCommandContexts.h"

#include <QMessageBox>

#include <functional>
#include <optional>

class LogoutRequest;

// Closing the window or quitting while the preview holds unsaved edits asks Save, Discard or Cancel
// instead of dropping the edits.
namespace UnsavedEditsGuard {

using ContextSource = std::function<std::optional<KavriPreviewCommandContext>()>;
using Prompt = std::function<QMessageBox::StandardButton()>;

// Whether the window may close now. Asks only when the preview reports unsaved edits; "Save" saves and
// allows the close only when the edits are saved afterwards; "Cancel" (or closing the question) keeps
// the window.
bool mayClose(const ContextSource& previewContext, const Prompt& prompt);

// Answers the desktop's logout with the same guard: Cancel cancels the logout. When the session
// manager lets nobody be asked, unsaved edits are saved as "Save" would save them, and a save that
// fails (or refuses, as over another program's change) cancels the logout: edits are never lost.
void answerLogout(LogoutRequest& request, const ContextSource& previewContext, const Prompt& prompt);

} // namespace UnsavedEditsGuard
