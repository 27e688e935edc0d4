#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class PreviewEditTarget;
class TextFileDocument;

// Where everything that edits the shown file meets: the file view binds it to the file's document and
// makes itself the target of its commands; the header controls, the pane's unsaved-edits guard and
// the menu commands read the state, follow its signals and call its slots. None of them knows the
// others.
//
// While a document is bound, the edit state is read from it (the document owns edit mode, dirtiness,
// the step under way and the message); the controller keeps only what it last announced, to notify
// only on a real change. Without one (nothing shown, or a file that cannot be edited) the state is the
// controller's own. The commands go to the target of the moment; while there is none, or once it is
// gone, they do nothing (and report that nothing was saved).
class PreviewEditController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewEditController)

public:
    explicit PreviewEditController(QObject* parent = nullptr);

    const std::optional<QString>& fileID() const { return m_fileID; }
    bool isEditable() const { return m_isEditable; }
    // The file view lets edit mode begin now: its first load is done and the file is not one that
    // exists but cannot be read as UTF-8 (which must never be overwritten with new text).
    bool canBeginEditing() const;
    bool isEditing() const;
    bool isDirty() const;
    bool isSaving() const;
    std::optional<QString> errorMessage() const;
    // What the shown file is busy with (loading, reverting, saving after a paste...), shown with a
    // progress indicator; none while idle.
    std::optional<QString> busyReason() const;
    // The shown file's document, while one is bound.
    TextFileDocument* document() const;

    void setFileID(const std::optional<QString>& id);
    void setEditable(bool value);
    void setCanBeginEditing(bool value);
    void setEditing(bool value);
    void setDirty(bool value);
    void setSaving(bool value);
    void setErrorMessage(const std::optional<QString>& message);

    // The view that carries out the commands from now on, until it is destroyed (`owner` is the view
    // itself) or another file is prepared. Setting the same target again changes nothing.
    void setTarget(QObject* owner, PreviewEditTarget* target);
    // The same, with the document the state is read from from now on.
    void bindDocument(QObject* owner, PreviewEditTarget* target, TextFileDocument* document);
    bool hasTarget() const { return m_target && m_targetOwner; }

    // Everything back to empty; only real changes notify.
    void reset();
    // Called when a file's preview comes on screen: another id resets first; a file that cannot be
    // edited keeps no edit state and no actions.
    void prepare(const QString& fileID, bool editable);

    // The menu's edit-mode toggle: editable, not saving, and neither leaving edit mode with unsaved
    // edits nor entering it before the file view allows.
    bool canToggleEditMode() const;
    // The menu's save: editable, editing, dirty, not saving.
    bool canSave() const;

public Q_SLOTS:
    void beginEditing();
    // Resolves on the UI thread: true when nothing unsaved remains; false at once without a target.
    QFuture<bool> save();
    void revert();
    void finishEditing();
    // Saves and returns once the outcome is known: true when nothing unsaved remains. For callers that
    // must know before going on (the panes or the window about to go).
    bool saveAndWait();
    // Writes unsaved edits to a recovery copy at once, asking nothing (the application is ending and
    // nobody can be asked): true when nothing unsaved is left uncopied.
    bool keepUnsavedEdits();

Q_SIGNALS:
    void fileIDChanged();
    void isEditableChanged();
    void canBeginEditingChanged();
    void isEditingChanged();
    void isDirtyChanged();
    void isSavingChanged();
    void errorMessageChanged();
    // Any of the observed values changed.
    void stateChanged();

private:
    void clearTarget();
    // Announces what changed in the bound document.
    void documentChanged();
    PreviewEditTarget* target() const;

    std::optional<QString> m_fileID;
    bool m_isEditable = false;
    bool m_canBeginEditing = false;
    bool m_isEditing = false;
    bool m_isDirty = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_busyReason;
    QPointer<TextFileDocument> m_document;
    QPointer<QObject> m_targetOwner;
    PreviewEditTarget* m_target = nullptr;
};
