#pragma once

#include "files/FileKind.h"
#include "files/RecoveryCopyStore.h"
#include "preview/editor/TextFileDocument.h"

#include <QFuture>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CodeTextEditor;
class PlainTextFeeder;
class PreviewEditController;
class QPlainTextEdit;
class QStackedLayout;
class RecoveryNotice;
class SlicedTextCopy;
class ViewFlag;
class WorkspaceStore;

// The view of a Markdown, code or plain-text file: it shows the text its TextFileDocument owns (the
// code editor borrows the document's QTextDocument), puts a text just read into it a slice per turn for
// the document, binds the pane's edit controller to the document, and asks the user when a save finds
// the file changed or deleted on disk. The load, save, revert and conflict rules, the edit mode, every
// step under way and what each state allows are the document's; the controller's actions go straight
// to it.
//
// What it must never do: decide a rule of its own about the file, keep a text of its own that could
// become the file's, or replace what the user typed. A tree load that leaves the file's text as shown
// keeps the editor as it is (caret, selection, scroll, undo); a new text from disk keeps the caret line
// and the scroll as near as it allows. A Markdown file shows rendered (MarkdownView) while not being
// edited, from the document's text: handed over as it is read, and taken from the document when edit
// mode ends after a save; JSON shows pretty-printed in the editor's own document while not being
// edited, made from the document's text.
//
// Edits kept in a recovery copy when the application was ended by a signal are offered above the text
// (RecoveryNotice) once the file has loaded, the newest copy first, from its description alone;
// restoring reads its text off the UI thread and pastes it in slices as unsaved edits, and a finished
// restore, a discard or a save removes that copy and no other.
class EditableTextFilePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableTextFilePreview)

public:
    using ConflictPrompt = TextFileDocument::ConflictPrompt;

    EditableTextFilePreview(const QUrl& url, FileKind kind, PreviewEditController& controller,
                            WorkspaceStore& store, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);
    ~EditableTextFilePreview() override;

    // Lines at most that go into the document a turn while a text goes in off screen.
    static constexpr int offScreenSliceLines = 2000;
    // And characters at most.
    static constexpr qsizetype offScreenSliceChars = 128 * 1024;
    // Where the slice of `text` that starts at `offset` ends.
    static qsizetype offScreenSliceEnd(QStringView text, qsizetype offset);

    // The language id the code editor highlights with.
    static QString languageFor(FileKind kind, const QString& path);
    QString language() const;
    // Changes with the path and the mode; the code editor scrolls to the top on it.
    QString resetID() const;

    TextFileDocument& document() const { return *m_document; }
    // The text on screen as the file would hold it: the user's text while editing, else the saved text.
    QString source() const { return m_document->source(); }
    const std::optional<MarkdownFileMetadata>& metadata() const { return m_document->metadata(); }
    const TextFileCodec& codec() const { return m_document->codec(); }
    bool isEditing() const { return m_document->isEditing(); }
    bool isSaving() const { return m_document->isSaving(); }
    bool isDirty() const { return m_document->isDirty(); }
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString>& errorMessage() const { return m_document->errorMessage(); }
    // The text the editor shows (pretty-printed JSON while viewing).
    QString displayedText() const;
    QPlainTextEdit* editor() const { return m_editor; }
    CodeTextEditor* codeEditor() const { return m_codeEditor; }
    // The rendered view of a Markdown file; null for other kinds.
    QWidget* markdownView() const { return m_markdownView; }
    // In place of the question a save asks when the file changed (or was deleted) on disk.
    void setConflictPrompt(ConflictPrompt prompt) { m_document->setConflictPrompt(std::move(prompt)); }

    // Where edits are kept when the application must end at once; none keeps nothing. Looks for a copy
    // of this file there and offers it once the file has loaded.
    void setRecoveryCopies(const RecoveryCopyStore* store);
    RecoveryNotice* recoveryNotice() const { return m_recoveryNotice; }
    // The offered copy's text goes into the editor as unsaved edits, read off the UI thread and put in
    // a slice per turn; the copy is removed once all of it is in.
    void restoreRecoveryCopy();
    // The offered copy is removed; a copy of another run, if any, is offered next.
    void discardRecoveryCopy();
    // The offered copy's text is being read or put into the editor.
    bool isRestoring() const { return m_restoring; }

    // Leaves the controller alone from now on: the view is on its way out and another file's view
    // owns the controller.
    void detach();
    // Lets go of the text a slice per turn from the next turn on, then runs `done`; the file is no
    // longer followed. For a view on its way out: deleting a long document in one piece would hold
    // the window.
    void releaseText(std::function<void()> done);

Q_SIGNALS:
    // A load or reload has finished and its text is on screen.
    void loaded();
    // A change-on-disk check has finished, whatever it found.
    void refreshed();
    void resetIDChanged();

private:
    QPlainTextEdit* createEditor();
    QWidget* createMarkdownView();
    // Hands the rendered view the document's text when a save changed it and edit mode is over.
    void showSavedTextRendered();
    // Where the caret and the scroll were before a new text, to come back to (`keep`).
    struct Place
    {
        bool keep = false;
        int caretLine = 0;
        int scroll = 0;
        int horizontal = 0;
    };
    // Shows the saved text as viewing shows it (pretty JSON; long lines broken), then runs `shown`.
    void showSavedText(std::function<void()> shown = {});
    // Whether viewing shows a form of the saved text other than the text itself: JSON laid out, or a
    // text with a line longer than `longLineLimit` with its long lines broken into several.
    bool showsPrettyJson() const;
    static constexpr qsizetype longLineLimit = 4096;
    void preparePrettyJson(int generation, std::function<void()> then);
    void layOutPrettyJson(int generation, QString saved, std::function<void()> then);
    void dropPrettyJson();
    // `isSaved`: `shown` is the document's saved text, which the editor then holds for it.
    void fillDocument(const QString& text, qsizetype lineCount, qsizetype longestLine,
                      std::function<void()> done);
    // Puts `text` in the document while the editor shows something else, a slice a turn: nobody lays
    // it out, so a line of a megabyte costs no more than its copy.
    // `now`: the first slice goes in on this turn, so a short text is in on return.
    void fillDocumentOffScreen(const QString& text, std::function<void()> done, bool now = false);
    // Empties the document, shown by no one, a run of lines a turn, then runs `then` (not once a newer
    // text than `generation`'s has come).
    void emptyDocumentOffScreen(int generation, std::function<void()> then);
    struct OffScreenFill;
    void fillOffScreenSlice(const std::shared_ptr<OffScreenFill>& fill);
    void textReloaded();
    bool askToOverwrite(TextFileDocument::SaveResult conflict);
    void afterWrite();
    void documentStateChanged();
    bool showsRendered() const;
    void updateContent();
    void syncEditController();
    void lookForRecoveryCopy();
    void considerRecoveryCopy();
    void pasteRecoveryCopy(const RecoveryCopyStore::Header& header, const std::optional<QString>& text);
    void keepEditsOfADamagedFile();
    void dropRecoveryCopy();

    QUrl m_url;
    QString m_path;
    FileKind m_kind;
    PreviewEditController& m_controller;
    WorkspaceStore& m_store;
    TextFileDocument* m_document;
    // Set by createEditor() while m_editor is initialised, so declared before it.
    CodeTextEditor* m_codeEditor = nullptr;
    QStackedLayout* m_stack;
    QPlainTextEdit* m_editor;
    QWidget* m_markdownView = nullptr;
    const ViewFlag* m_isPaneResizing;
    PlainTextFeeder* m_feeder;
    RecoveryNotice* m_recoveryNotice = nullptr;
    const RecoveryCopyStore* m_recoveryCopies = nullptr;
    // The copy found for this file, until it is offered (and then until it is restored or discarded).
    std::optional<RecoveryCopyStore::Header> m_recoveryCopy;
    bool m_recoveryCopyOffered = false;
    // A failed save may have damaged the file, and this run keeps a copy of the edits for it.
    bool m_keptForDamage = false;
    bool m_restoring = false;
    // A restore asked for while the file's text was on its way to the editor: it follows once shown.
    bool m_restoreWhenShown = false;

    // The pretty form of the saved text whose digest is m_prettyKey (none: a text not saved), once
    // m_prettyReady.
    std::optional<QString> m_prettySaved;
    std::optional<QByteArray> m_prettyKey;
    // Reads the saved text back for its pretty form.
    QPointer<SlicedTextCopy> m_prettyCopy;
    qsizetype m_prettyLineCount = 0;
    bool m_prettyReady = false;
    // The digest of the saved text whose pretty form the editor's own document wholly holds, while it
    // does.
    std::optional<QByteArray> m_prettyHeld;
    // Grows with every new text shown and every mode change; a pretty form made for an older one is
    // dropped.
    int m_showGeneration = 0;
    // Grows with every text put in the document and when the text is let go of; an off-screen fill for
    // an older one stops.
    int m_fillGeneration = 0;
    // Whether the text last put in the document has a line longer than `longLineLimit`.
    bool m_longLines = false;
    // The edit mode the view last laid itself out for.
    bool m_shownEditing = false;
    bool m_loaded = false;
    bool m_showsPretty = false;
    bool m_detached = false;
    // A save wrote a text the rendered view has not been given.
    bool m_renderedBehind = false;
};
