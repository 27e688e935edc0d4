#pragma once

#include <QMessageBox>

#include <functional>

class LogoutRequest;
class PreviewEditController;

// Closing the window or quitting while the preview holds unsaved edits asks Save, Discard or Cancel
// instead of dropping the edits.
namespace UnsavedEditsGuard {

using Prompt = std::function<QMessageBox::StandardButton()>;

// Whether the window may close now. `preview` is the shown file's edit controller, none while no
// preview is shown. Asks only when it reports unsaved edits; "Save" saves and allows the close only
// when the edits are saved afterwards; "Cancel" (or closing the question) keeps the window.
bool mayClose(PreviewEditController* preview, const Prompt& prompt);

// Answers the desktop's logout with the same guard: Cancel cancels the logout. When the session
// manager lets nobody be asked, unsaved edits are saved as "Save" would save them, and a save that
// fails (or refuses, as over another program's change) cancels the logout: edits are never lost.
void answerLogout(LogoutRequest& request, PreviewEditController* preview, const Prompt& prompt);

} // namespace UnsavedEditsGuard
