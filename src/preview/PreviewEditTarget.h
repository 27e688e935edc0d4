#pragma once

#include <QFuture>

// What the shown file's view carries out for the edit controller. The controller calls it for the
// header controls, the menu commands and the window's unsaved-edits guard, which reach the view only
// through the controller's slots.
class PreviewEditTarget
{
public:
    virtual void beginEditing() = 0;
    // Resolves on the UI thread: true when nothing unsaved remains afterwards.
    virtual QFuture<bool> save() = 0;
    // Saves and waits for the outcome before returning (the panes or the window are about to go).
    virtual bool saveAndWait() = 0;
    virtual void revert() = 0;
    virtual void finishEditing() = 0;
    // Writes unsaved edits to a recovery copy at once: true when nothing unsaved is left uncopied.
    virtual bool keepUnsavedEdits() = 0;

protected:
    PreviewEditTarget() = default;
    ~PreviewEditTarget() = default;
    PreviewEditTarget(const PreviewEditTarget&) = default;
    PreviewEditTarget& operator=(const PreviewEditTarget&) = default;
};
