#pragma once

#include "preview/editor/TextFileDocument.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// Where everything that edits the shown file meets: the file view binds it to the file's document; the
// header controls, the pane's unsaved-edits guard, the menu commands and the signal path read the state
// and call the actions here. None of them knows the others.
//
// It holds no state of its own beside the file's id: edit mode, dirtiness, the step under way, the
// message and what each of them allows are the bound document's (TextFileDocument::allows), and every
// action goes straight to it. Without a document (nothing shown, a file that cannot be edited, or one
// whose view is gone) nothing is editable, nothing is dirty and every action does nothing (a save
// reports that nothing was saved).
class PreviewEditController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewEditController)

public:
    using Action = TextFileDocument::Action;

    explicit PreviewEditController(QObject* parent = nullptr);

    const std::optional<QString>& fileID() const { return m_fileID; }
    // A file that can be edited is shown: its document is bound.
    bool isEditable() const { return m_document; }
    bool isEditing() const;
    bool isDirty() const;
    bool isSaving() const;
    std::optional<QString> errorMessage() const;
    // What the shown file is busy with (loading, reverting, saving after a paste...), shown with a
    // progress indicator; none while idle.
    std::optional<QString> busyReason() const;
    // The shown file's document, while one is bound.
    TextFileDocument* document() const { return m_document; }

    // Whether the user may do `action` now, and if not, why: the bound document's rule. Without one,
    // nothing is editable and there is nothing to keep: only leaving is allowed.
    TextFileDocument::Permission allows(Action action) const;
    // The menu's edit-mode toggle: entering edit mode, or leaving it, as allowed now.
    bool canToggleEditMode() const;
    bool canBeginEditing() const { return bool(allows(Action::beginEditing)); }
    bool canSave() const { return bool(allows(Action::save)); }

    // The document the state is read from and the actions go to from now on, until it is destroyed or
    // another file is prepared. Binding the same document again changes nothing.
    void bindDocument(TextFileDocument* document);

    // Back to nothing shown.
    void reset();
    // Called when a file's preview comes on screen: another id resets first; a file that cannot be
    // edited keeps no document.
    void prepare(const QString& fileID, bool editable);

public Q_SLOTS:
    void beginEditing();
    // Resolves on the UI thread: true when nothing unsaved remains; false at once without a document.
    QFuture<bool> save();
    void revert();
    void finishEditing();
    // Saves and returns once the outcome is known: true when nothing unsaved remains. For callers that
    // must know before going on (the panes or the window about to go).
    bool saveAndWait();
    // Writes unsaved edits to a recovery copy, asking nothing (the application is ending and nobody can
    // be asked), without holding the window: `done` gets the outcome once the copy is written, true when
    // nothing unsaved is left uncopied.
    void keepUnsavedEditsSoon(std::function<void(bool kept)> done);

Q_SIGNALS:
    void fileIDChanged();
    // The bound document's state changed, or another document (or none) is bound.
    void stateChanged();

private:
    void unbind();

    std::optional<QString> m_fileID;
    QPointer<TextFileDocument> m_document;
};
