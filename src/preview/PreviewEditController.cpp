/*
 * Passes state queries and edit actions to a TextFileDocument held by a QPointer, and re-emits the
 * document's changes as stateChanged. bindDocument moves the signal connections to the new
 * document. prepare, keyed by file id, resets everything when a different file comes on screen.
 * keepUnsavedEditsSoon makes sure its callback runs at most once, whether the recovery copy
 * finishes or the document is destroyed first.
 */
#include "preview/PreviewEditController.h"

#include <memory>
#include <utility>

PreviewEditController::PreviewEditController(QObject* parent) : QObject(parent) {}

void PreviewEditController::bindDocument(TextFileDocument* document)
{
    if (m_document == document)
        return;
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &TextFileDocument::stateChanged, this, &PreviewEditController::stateChanged);
        // Once the document is destroyed the QPointer reads null, so listeners refreshing on this
        // signal see the empty, non-editable state.
        connect(document, &QObject::destroyed, this, &PreviewEditController::stateChanged);
    }
    // This is emitted even when binding null, so every reader refreshes to the unbound state.
    Q_EMIT stateChanged();
}

void PreviewEditController::unbind()
{
    bindDocument(nullptr);
}

bool PreviewEditController::isEditing() const
{
    return m_document && m_document->isEditing();
}

bool PreviewEditController::isDirty() const
{
    return m_document && m_document->isDirty();
}

bool PreviewEditController::isSaving() const
{
    return m_document && m_document->isSaving();
}

std::optional<QString> PreviewEditController::errorMessage() const
{
    return m_document ? m_document->errorMessage() : std::nullopt;
}

std::optional<QString> PreviewEditController::busyReason() const
{
    return m_document ? m_document->busyReason() : std::nullopt;
}

TextFileDocument::Permission PreviewEditController::allows(Action action) const
{
    if (m_document)
        return m_document->allows(action);
    // With no document, leave gets a default Permission, which is allowed, and every other action
    // is refused as notEditable.
    if (action == Action::leave)
        return {};
    return {TextFileDocument::Refusal::notEditable};
}

bool PreviewEditController::canToggleEditMode() const
{
    // The action tested matches the current mode: finishEditing while editing, beginEditing
    // otherwise.
    return bool(allows(isEditing() ? Action::finishEditing : Action::beginEditing));
}

void PreviewEditController::beginEditing()
{
    if (m_document)
        m_document->beginEditing();
}

QFuture<bool> PreviewEditController::save()
{
    return m_document ? m_document->saveEdits() : QtFuture::makeReadyFuture(false);
}

void PreviewEditController::revert()
{
    if (m_document)
        m_document->revert();
}

void PreviewEditController::finishEditing()
{
    if (m_document)
        m_document->finishEditing();
}

bool PreviewEditController::saveAndWait()
{
    return m_document && m_document->saveEditsAndWait();
}

void PreviewEditController::keepUnsavedEditsSoon(std::function<void(bool kept)> done)
{
    if (!m_document) {
        // With no document there is nothing unsaved, so done is called at once, synchronously,
        // with true.
        done(true);
        return;
    }
    // Whichever comes first answers: the copy written, or the document gone before (its view closed
    // meanwhile, through the unsaved-edits guard), when whoever waits must ask instead.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    connect(
        m_document, &QObject::destroyed, this,
        [answer] {
            if (const auto pending = std::exchange(*answer, {}))
                pending(false);
        },
        Qt::SingleShotConnection);
    m_document->keepUnsavedEditsSoon([answer](bool kept) {
        if (const auto pending = std::exchange(*answer, {}))
            pending(kept);
    });
}

void PreviewEditController::reset()
{
    unbind();
    // fileIDChanged fires only when an id was actually cleared.
    if (m_fileID) {
        m_fileID.reset();
        Q_EMIT fileIDChanged();
    }
}

void PreviewEditController::prepare(const QString& fileID, bool editable)
{
    // The same id keeps the current binding; a different id, or none before, resets and announces
    // the new id.
    if (!m_fileID || *m_fileID != fileID) {
        reset();
        m_fileID = fileID;
        Q_EMIT fileIDChanged();
    }
    // Even for an unchanged id, a file that is not editable drops its document.
    if (!editable)
        unbind();
}
