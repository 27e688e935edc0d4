#include "preview/PreviewEditController.h"

#include "preview/PreviewEditTarget.h"
#include "preview/editor/TextFileDocument.h"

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

void PreviewEditController::bindDocument(QObject* owner, PreviewEditTarget* target,
                                         TextFileDocument* document)
{
    setTarget(owner, target);
    if (m_document == document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &TextFileDocument::stateChanged, this, &PreviewEditController::documentChanged);
        connect(document, &QObject::destroyed, this, &PreviewEditController::documentChanged);
    }
    documentChanged();
}

TextFileDocument* PreviewEditController::document() const
{
    return m_document;
}

bool PreviewEditController::canBeginEditing() const
{
    return m_document ? m_document->isLoaded() && m_document->canEdit() : m_canBeginEditing;
}

bool PreviewEditController::isEditing() const
{
    return m_document ? m_document->isEditing() : m_isEditing;
}

bool PreviewEditController::isDirty() const
{
    return m_document ? m_document->isDirty() : m_isDirty;
}

bool PreviewEditController::isSaving() const
{
    return m_document ? m_document->isSaving() : m_isSaving;
}

std::optional<QString> PreviewEditController::errorMessage() const
{
    return m_document ? m_document->errorMessage() : m_errorMessage;
}

std::optional<QString> PreviewEditController::busyReason() const
{
    return m_document ? m_document->busyReason() : std::nullopt;
}

void PreviewEditController::documentChanged()
{
    // What was last announced is kept only to tell a real change.
    bool changed = false;
    const auto announce = [this, &changed](auto& last, const auto& now, auto signal) {
        if (last == now)
            return;
        last = now;
        changed = true;
        Q_EMIT(this->*signal)();
    };
    announce(m_canBeginEditing, canBeginEditing(), &PreviewEditController::canBeginEditingChanged);
    announce(m_isEditing, isEditing(), &PreviewEditController::isEditingChanged);
    announce(m_isDirty, isDirty(), &PreviewEditController::isDirtyChanged);
    announce(m_isSaving, isSaving(), &PreviewEditController::isSavingChanged);
    announce(m_errorMessage, errorMessage(), &PreviewEditController::errorMessageChanged);
    const std::optional<QString> busy = busyReason();
    if (busy != m_busyReason) {
        m_busyReason = busy;
        changed = true;
    }
    if (changed)
        Q_EMIT stateChanged();
}

void PreviewEditController::clearTarget()
{
    setTarget(nullptr, nullptr);
    if (m_document) {
        disconnect(m_document, nullptr, this, nullptr);
        m_document = nullptr;
    }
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
    PreviewEditTarget* t = target();
    if (!t)
        return !isDirty();
    return t->keepUnsavedEdits();
}

void PreviewEditController::reset()
{
    // Unbound first: the values below are then the controller's own, announced against the document's.
    clearTarget();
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
        clearTarget();
        setCanBeginEditing(false);
        setEditing(false);
        setDirty(false);
        setErrorMessage(std::nullopt);
        clearTarget();
    }
}

bool PreviewEditController::canToggleEditMode() const
{
    if (!m_isEditable || isSaving())
        return false;
    if (!isEditing())
        return canBeginEditing();
    // Leaving edit mode waits for whatever is still going in or out of the text.
    return !isDirty() && !busyReason();
}

bool PreviewEditController::canSave() const
{
    // A revert under way has thrown these edits away: they are no longer the user's to save.
    if (m_document && m_document->isReverting())
        return false;
    return m_isEditable && isEditing() && isDirty() && !isSaving();
}
