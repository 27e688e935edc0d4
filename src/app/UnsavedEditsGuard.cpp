#include "app/UnsavedEditsGuard.h"

#include "app/LogoutRequest.h"

namespace UnsavedEditsGuard {

bool mayClose(const ContextSource& previewContext, const Prompt& prompt)
{
    const std::optional<KavriPreviewCommandContext> preview = previewContext();
    if (!preview || !preview->hasUnsavedEdits)
        return true;
    switch (prompt()) {
    case QMessageBox::Save: {
        // The write runs off the UI thread: wait for its outcome rather than reading a state in flux.
        if (preview->saveAndWait)
            return preview->saveAndWait();
        if (preview->save)
            preview->save();
        // A save that failed, or is still under way, leaves the edits unsaved: keep the window.
        const std::optional<KavriPreviewCommandContext> after = previewContext();
        return !(after && after->hasUnsavedEdits);
    }
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void answerLogout(LogoutRequest& request, const ContextSource& previewContext, const Prompt& prompt)
{
    if (!request.allowsInteraction()) {
        if (!mayClose(previewContext, [] { return QMessageBox::Save; }))
            request.cancel();
        return;
    }
    const bool mayGo = mayClose(previewContext, prompt);
    request.release();
    if (!mayGo)
        request.cancel();
}

} // namespace UnsavedEditsGuard
