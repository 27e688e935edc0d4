#include "app/UnsavedEditsGuard.h"

#include "app/LogoutRequest.h"
#include "preview/PreviewEditController.h"

namespace UnsavedEditsGuard {

bool mayClose(PreviewEditController* preview, const Prompt& prompt)
{
    // Only what the document itself says must be asked about: the rule of every other route.
    if (!preview || preview->allows(PreviewEditController::Action::leave))
        return true;
    switch (prompt()) {
    case QMessageBox::Save:
        // The write runs off the UI thread: wait for its outcome rather than reading a state in flux.
        // A save that failed leaves the edits unsaved: keep the window.
        return preview->saveAndWait();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void answerLogout(LogoutRequest& request, PreviewEditController* preview, const Prompt& prompt)
{
    if (!request.allowsInteraction()) {
        if (!mayClose(preview, [] { return QMessageBox::Save; }))
            request.cancel();
        return;
    }
    const bool mayGo = mayClose(preview, prompt);
    request.release();
    if (!mayGo)
        request.cancel();
}

} // namespace UnsavedEditsGuard
