#include "preview/PreviewEditController.h"

PreviewEditController::PreviewEditController(QObject* parent) : QObject(parent) {}

namespace {

template <typename T, typename Signal>
void assign(PreviewEditController* c, T& field, const T& value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(c->*changed)();
    Q_EMIT c->stateChanged();
}

} // namespace

void PreviewEditController::setFileID(const std::optional<QString>& id)
{
    assign(this, m_fileID, id, &PreviewEditController::fileIDChanged);
}

void PreviewEditController::setEditable(bool value)
{
    assign(this, m_isEditable, value, &PreviewEditController::isEditableChanged);
}

void PreviewEditController::setCanBeginEditing(bool value)
{
    assign(this, m_canBeginEditing, value, &PreviewEditController::canBeginEditingChanged);
}

void PreviewEditController::setEditing(bool value)
{
    assign(this, m_isEditing, value, &PreviewEditController::isEditingChanged);
}

void PreviewEditController::setDirty(bool value)
{
    assign(this, m_isDirty, value, &PreviewEditController::isDirtyChanged);
}

void PreviewEditController::setSaving(bool value)
{
    assign(this, m_isSaving, value, &PreviewEditController::isSavingChanged);
}

void PreviewEditController::setErrorMessage(const std::optional<QString>& message)
{
    assign(this, m_errorMessage, message, &PreviewEditController::errorMessageChanged);
}

void PreviewEditController::clearActions()
{
    beginEditingAction = {};
    saveAction = {};
    revertAction = {};
    finishEditingAction = {};
    saveAndWaitAction = {};
    keepUnsavedEditsAction = {};
}

void PreviewEditController::reset()
{
    setFileID(std::nullopt);
    setEditable(false);
    setCanBeginEditing(false);
    setEditing(false);
    setDirty(false);
    setSaving(false);
    setErrorMessage(std::nullopt);
    clearActions();
}

void PreviewEditController::prepare(const QString& fileID, bool editable)
{
    if (!m_fileID || *m_fileID != fileID) {
        reset();
        setFileID(fileID);
    }
    setEditable(editable);
    if (!editable) {
        setCanBeginEditing(false);
        setEditing(false);
        setDirty(false);
        setErrorMessage(std::nullopt);
        clearActions();
    }
}

bool PreviewEditController::canToggleEditMode() const
{
    return m_isEditable && !m_isSaving && (m_isEditing ? !m_isDirty : m_canBeginEditing);
}

bool PreviewEditController::canSave() const
{
    return m_isEditable && m_isEditing && m_isDirty && !m_isSaving;
}
