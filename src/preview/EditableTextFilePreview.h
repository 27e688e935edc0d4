#pragma once

#include "files/FileKind.h"
#include "files/MarkdownFileMetadata.h"
#include "files/TextFileCodec.h"
#include "files/TextFileIO.h"

#include <QFuture>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class CodeTextEditor;
class PlainTextFeeder;
class PreviewEditController;
class QPlainTextEdit;
class QStackedLayout;
class QTimer;
class ViewFlag;
class WorkspaceStore;

// Markdown, code and plain-text files: read off the UI thread, shown, edited, and written back
// atomically off the UI thread. It owns the file's edit state, mirrors it into the pane's edit
// controller and installs its actions there; nothing else edits the file.
//
// What it must never do: lose what the user typed or what is on disk without being told. A file that
// changed on disk is never overwritten ("Changed on disk"); dirty text is never replaced by a reload;
// a file that exists but is not UTF-8 never enters edit mode; edit mode waits for the first load; a
// file saved without a change is not written; line endings and the byte-order mark survive.
//
// The editor is a plain-text editor for now; the code editor takes its place through createEditor().
// A Markdown file shows rendered (MarkdownView) while not being edited, in a fresh view each time edit
// mode ends, so the saved text shows at once.
class EditableTextFilePreview final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditableTextFilePreview)

public:
    EditableTextFilePreview(const QUrl& url, FileKind kind, PreviewEditController& controller,
                            WorkspaceStore& store, const ViewFlag& isPaneResizing, QWidget* parent = nullptr);
    ~EditableTextFilePreview() override;

    // The language id the code editor highlights with.
    static QString languageFor(FileKind kind, const QString& path);
    QString language() const;
    // Changes with the path, every tree reload and the mode; the code editor scrolls to the top on it.
    QString resetID() const;

    // The text on screen as the file would hold it: the user's text while editing, else the saved text.
    QString source() const;
    const QString& savedSource() const { return m_savedSource; }
    const std::optional<MarkdownFileMetadata>& metadata() const { return m_metadata; }
    const TextFileCodec& codec() const { return m_codec; }
    bool isEditing() const { return m_isEditing; }
    bool isSaving() const { return m_isSaving; }
    bool isDirty() const { return m_isDirty; }
    bool isLoaded() const { return m_loaded; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The text the editor shows (pretty-printed JSON while viewing).
    QString displayedText() const;
    QPlainTextEdit* editor() const { return m_editor; }
    CodeTextEditor* codeEditor() const { return m_codeEditor; }
    // The rendered view of a Markdown file (a fresh one after each edit); null for other kinds.
    QWidget* markdownView() const { return m_markdownView; }

    // The four actions the controller offers, plus a save that waits for its outcome.
    void beginEditing();
    QFuture<bool> save();
    bool saveAndWait();
    void revert();
    void finishEditing();

    // The change-on-disk check and, when the text is clean and the file changed, the reload.
    void refreshFromDisk();
    // Leaves the controller alone from now on: the view is on its way out and another file's view
    // owns the controller.
    void detach();

Q_SIGNALS:
    // A load or reload has finished and its text is on screen.
    void loaded();
    // A change-on-disk check has finished, whatever it found.
    void refreshed();
    void resetIDChanged();

private:
    struct Load
    {
        TextFileIO::EditableLoad file;
        std::optional<QString> prettyJson;
    };

    QPlainTextEdit* createEditor();
    QWidget* createMarkdownView();
    void replaceMarkdownView();
    void applyLoad(const MarkdownFileMetadata& fresh, const Load& load);
    bool applySaveOutcome(int generation, const TextFileIO::SaveOutcome& outcome, const QString& written);
    QFuture<TextFileIO::SaveOutcome> startWrite(int* generation, QString* written, std::function<void(bool)> done);
    QString editorText() const;
    bool textDiffersFromSaved() const;
    void showText(const QString& text, bool asEditing);
    void updateContent();
    void updateDirty();
    void setErrorMessage(const std::optional<QString>& message);
    void syncEditController();

    QUrl m_url;
    QString m_path;
    FileKind m_kind;
    PreviewEditController& m_controller;
    WorkspaceStore& m_store;
    // Set by createEditor() while m_editor is initialised, so declared before it.
    CodeTextEditor* m_codeEditor = nullptr;
    QStackedLayout* m_stack;
    QPlainTextEdit* m_editor;
    QWidget* m_markdownView = nullptr;
    const ViewFlag* m_isPaneResizing;
    PlainTextFeeder* m_feeder;
    QTimer* m_compareTimer;

    QString m_savedSource;
    std::optional<QString> m_prettySaved;
    TextFileCodec m_codec;
    std::optional<MarkdownFileMetadata> m_metadata;
    bool m_isEditing = false;
    bool m_isSaving = false;
    bool m_isDirty = false;
    bool m_loaded = false;
    bool m_unreadable = false;
    bool m_showsPretty = false;
    bool m_detached = false;
    std::optional<QString> m_errorMessage;

    int m_refreshGeneration = 0;
    int m_saveGeneration = 0;
    int m_appliedSaveGeneration = 0;
    bool m_lastSaveResult = false;
    QFuture<TextFileIO::SaveOutcome> m_pendingWrite;
    QString m_pendingWriteText;
};
