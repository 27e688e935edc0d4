#pragma once

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Where everything that edits the shown file meets: the file view fills it with its edit state and
// installs its actions; the header controls, the pane's unsaved-edits guard and the menu commands read
// the state and call the actions. None of them knows the others.
//
// Observed values notify only on a real change. The actions are plain stored callables: replacing
// them notifies nobody, and whoever calls one reads it at the moment of the call. Installers capture
// themselves weakly, so an action outliving its view does nothing.
class PreviewEditController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewEditController)

public:
    // Resolves on the UI thread: true when nothing unsaved remains afterwards.
    using SaveAction = std::function<QFuture<bool>()>;
    // Saves and waits for the outcome before returning (used when the panes are about to go away).
    using SaveAndWaitAction = std::function<bool()>;

    explicit PreviewEditController(QObject* parent = nullptr);

    const std::optional<QString>& fileID() const { return m_fileID; }
    bool isEditable() const { return m_isEditable; }
    // The file view lets edit mode begin now: its first load is done and the file is not one that
    // exists but cannot be read as UTF-8 (which must never be overwritten with new text).
    bool canBeginEditing() const { return m_canBeginEditing; }
    bool isEditing() const { return m_isEditing; }
    bool isDirty() const { return m_isDirty; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    void setFileID(const std::optional<QString>& id);
    void setEditable(bool value);
    void setCanBeginEditing(bool value);
    void setEditing(bool value);
    void setDirty(bool value);
    void setSaving(bool value);
    void setErrorMessage(const std::optional<QString>& message);

    std::function<void()> beginEditingAction;
    SaveAction saveAction;
    std::function<void()> revertAction;
    std::function<void()> finishEditingAction;
    SaveAndWaitAction saveAndWaitAction;
    // Writes unsaved edits to a recovery copy at once (the application is ending and nobody can be
    // asked): true when nothing unsaved is left uncopied.
    std::function<bool()> keepUnsavedEditsAction;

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
    void clearActions();

    std::optional<QString> m_fileID;
    bool m_isEditable = false;
    bool m_canBeginEditing = false;
    bool m_isEditing = false;
    bool m_isDirty = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
};
