#include "preview/PreviewEditController.h"

#include "preview/PreviewEditTarget.h"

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

void PreviewEditController::setTarget(QObject* owner, PreviewEditTarget* target)
{
    m_targetOwner = owner;
    m_target = owner ? target : nullptr;
}

void PreviewEditController::clearTarget()
{
    setTarget(nullptr, nullptr);
}

PreviewEditTarget* PreviewEditController::target() const
{
    // The owner is the target's own object: once it is destroyed the pointer must not be followed.
    return m_targetOwner ? m_target : nullptr;
}

void PreviewEditController::beginEditing()
{
    if (PreviewEditTarget* t = target())
        t->beginEditing();
}

QFuture<bool> PreviewEditController::save()
{
    if (PreviewEditTarget* t = target())
        return t->save();
    return QtFuture::makeReadyFuture(false);
}

void PreviewEditController::revert()
{
    if (PreviewEditTarget* t = target())
        t->revert();
}

void PreviewEditController::finishEditing()
{
    if (PreviewEditTarget* t = target())
        t->finishEditing();
}

bool PreviewEditController::saveAndWait()
{
    PreviewEditTarget* t = target();
    return t ? t->saveAndWait() : false;
}

bool PreviewEditController::keepUnsavedEdits()
{
    if (!m_isDirty)
        return true;
    PreviewEditTarget* t = target();
    return t ? t->keepUnsavedEdits() : false;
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
    clearTarget();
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
        clearTarget();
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
