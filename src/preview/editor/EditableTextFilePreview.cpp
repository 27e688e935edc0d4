#include "preview/editor/EditableTextFilePreview.h"

#include "components/ConfirmationAlert.h"
#include "components/ViewFlag.h"
#include "files/PrettyJson.h"
#include "platform/BackgroundTask.h"
#include "platform/StandardPath.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/EditorTextBuffer.h"
#include "preview/editor/MarkdownView.h"
#include "preview/editor/PlainTextFeeder.h"
#include "preview/editor/RecoveryNotice.h"
#include "stores/WorkspaceStore.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

EditableTextFilePreview::EditableTextFilePreview(const QUrl& url, FileKind kind,
                                                 PreviewEditController& controller, WorkspaceStore& store,
                                                 const ViewFlag& isPaneResizing, QWidget* parent)
    : QWidget(parent), m_url(url), m_path(StandardPath::ofUrl(url)), m_kind(kind), m_controller(controller),
      m_store(store), m_document(new TextFileDocument(m_path, this)), m_stack(new QStackedLayout),
      m_editor(createEditor()), m_buffer(std::make_unique<EditorTextBuffer>(*m_codeEditor)),
      m_isPaneResizing(&isPaneResizing), m_feeder(new PlainTextFeeder(m_editor, this))
{
    setObjectName(QStringLiteral("EditableTextFilePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_recoveryNotice = new RecoveryNotice(this);
    column->addWidget(m_recoveryNotice);
    column->addLayout(m_stack, 1);
    connect(m_recoveryNotice, &RecoveryNotice::restoreRequested, this,
            &EditableTextFilePreview::restoreRecoveryCopy);
    connect(m_recoveryNotice, &RecoveryNotice::discardRequested, this,
            &EditableTextFilePreview::discardRecoveryCopy);
    connect(this, &EditableTextFilePreview::loaded, this, &EditableTextFilePreview::considerRecoveryCopy);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_codeEditor);
    m_markdownView = createMarkdownView();
    if (m_markdownView)
        m_stack->addWidget(m_markdownView);

    m_feeder->setInserter(
        [this](QTextCursor& end, QStringView slice) { m_codeEditor->appendText(end, slice); });
    m_document->setBuffer(m_buffer.get());
    // Every edit goes to the document as it happens; it tells dirty from clean without reading the
    // whole text.
    connect(m_editor->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                if (!m_isEditing || m_feeder->isFilling())
                    return;
                m_document->noteEdit(position, removed, added);
            });
    connect(m_document, &TextFileDocument::stateChanged, this,
            &EditableTextFilePreview::documentStateChanged);
    connect(m_document, &TextFileDocument::textReloaded, this, &EditableTextFilePreview::showSavedText);
    connect(m_document, &TextFileDocument::textAppended, this, &EditableTextFilePreview::showAppendedText);
    connect(m_document, &TextFileDocument::refreshed, this, &EditableTextFilePreview::refreshed);

    m_codeEditor->setResetID(resetID());
    connect(this, &EditableTextFilePreview::resetIDChanged, this,
            [this] { m_codeEditor->setResetID(resetID()); });
    m_codeEditor->setResizeActive(isPaneResizing.value());
    connect(&isPaneResizing, &ViewFlag::valueChanged, m_codeEditor, &CodeTextEditor::setResizeActive);
    // A tree load is a look at the file, nothing more: the editor keeps its place unless the text changed.
    connect(&m_store, &WorkspaceStore::refreshVersionChanged, m_document, &TextFileDocument::refresh);
    updateContent();
    syncEditController();
}

EditableTextFilePreview::~EditableTextFilePreview()
{
    // The document goes after this view's members, the buffer among them.
    m_document->setBuffer(nullptr);
}

// The seams where the code editor and the rendered Markdown view come in.

QPlainTextEdit* EditableTextFilePreview::createEditor()
{
    m_codeEditor = new CodeTextEditor(this);
    m_codeEditor->setLanguage(language());
    // Ctrl+S in the editor: save, and let the outcome show in the edit controls.
    const QPointer<EditableTextFilePreview> self(this);
    m_codeEditor->setOnSave([self] {
        if (self)
            self->save();
    });
    m_codeEditor->textView()->setObjectName(QStringLiteral("EditableTextEditor"));
    // What a screen reader says on reaching the text: which file it is.
    m_codeEditor->textView()->setAccessibleName(QStringLiteral("Contents of %1").arg(m_url.fileName()));
    return m_codeEditor->textView();
}

QWidget* EditableTextFilePreview::createMarkdownView()
{
    if (m_kind != FileKind::markdown)
        return nullptr;
    return new MarkdownView(m_url, m_store, m_isPaneResizing, this);
}

void EditableTextFilePreview::replaceMarkdownView()
{
    // The rendered view reads the file itself; a fresh one starts unread and reads what was just saved.
    if (!m_markdownView)
        return;
    m_stack->removeWidget(m_markdownView);
    m_markdownView->deleteLater();
    m_markdownView = createMarkdownView();
    m_stack->addWidget(m_markdownView);
}

QString EditableTextFilePreview::languageFor(FileKind kind, const QString& path)
{
    if (kind == FileKind::markdown)
        return QStringLiteral("markdown");
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QHash<QString, QString> table{
        {QStringLiteral("ts"), QStringLiteral("typescript")},
        {QStringLiteral("tsx"), QStringLiteral("typescript")},
        {QStringLiteral("js"), QStringLiteral("javascript")},
        {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("sh"), QStringLiteral("bash")},
        {QStringLiteral("zsh"), QStringLiteral("bash")},
        {QStringLiteral("yml"), QStringLiteral("yaml")},
        {QStringLiteral("yaml"), QStringLiteral("yaml")},
        {QStringLiteral("json"), QStringLiteral("json")},
        {QStringLiteral("jsonc"), QStringLiteral("json")},
        {QStringLiteral("plist"), QStringLiteral("xml")},
        {QStringLiteral("xml"), QStringLiteral("xml")},
        {QStringLiteral("env"), QStringLiteral("config")},
        {QStringLiteral("ini"), QStringLiteral("config")},
        {QStringLiteral("conf"), QStringLiteral("config")},
        {QStringLiteral("toml"), QStringLiteral("config")},
        {QStringLiteral("txt"), QStringLiteral("text")},
        {QStringLiteral("log"), QStringLiteral("text")},
        {QStringLiteral("csv"), QStringLiteral("text")},
    };
    return table.value(suffix, suffix);
}

QString EditableTextFilePreview::language() const
{
    return languageFor(m_kind, m_path);
}

QString EditableTextFilePreview::resetID() const
{
    return m_url.path() + (m_isEditing ? QStringLiteral("_edit") : QStringLiteral("_preview"));
}

// Text

QString EditableTextFilePreview::source() const
{
    if (m_isEditing && !m_feeder->isFilling())
        return m_codeEditor->source();
    return m_document->savedText();
}

QString EditableTextFilePreview::displayedText() const
{
    return m_codeEditor->source();
}

bool EditableTextFilePreview::showsPrettyJson() const
{
    return language() == QLatin1String("json") && m_document->content() == TextFileDocument::Content::text;
}

void EditableTextFilePreview::showSavedText()
{
    const QString saved = m_document->savedText();
    // The rendered view reads the file itself: a change seen by the watch reaches it the same way.
    if (auto* rendered = qobject_cast<MarkdownView*>(m_markdownView); rendered && !m_isEditing && m_loaded)
        rendered->refreshFromDisk();
    if (showsRendered()) {
        releaseEditorText();
        return;
    }
    m_editorHoldsText = true;
    // The caret line and the scroll stay as near as the new text allows.
    const Place place{m_loaded, m_editor->textCursor().blockNumber(), m_editor->verticalScrollBar()->value(),
                      m_editor->horizontalScrollBar()->value()};
    m_loaded = false;
    syncEditController();
    const int generation = ++m_showGeneration;
    if (!showsPrettyJson())
        dropPrettyJson();
    if (!showsPrettyJson() || m_isEditing) {
        m_showsPretty = false;
        fillEditor(saved, m_document->savedLineCount(), place, true);
        return;
    }
    // Until the pretty form is ready the editor keeps what it shows, and the view counts as loading.
    preparePrettyJson(generation, [this, place] {
        m_showsPretty = m_prettySaved.has_value();
        if (m_showsPretty) {
            m_document->noteTextHidden();
            fillEditor(*m_prettySaved, m_prettyLineCount, place, false);
        } else {
            fillEditor(m_document->savedText(), m_document->savedLineCount(), place, true);
        }
    });
}

void EditableTextFilePreview::showAppendedText(const QString& added)
{
    // Shown otherwise than as the file's text (rendered, pretty, not yet on screen): shown afresh, which
    // the rendered view does by itself.
    if (!m_editorHoldsText || m_showsPretty || (showsPrettyJson() && !m_isEditing) || showsRendered()) {
        showSavedText();
        return;
    }
    // Only the new lines go in; the caret, the selection and the scroll stay where they are.
    m_codeEditor->reserveLineNumbers(int(m_document->savedLineCount()));
    syncEditController();
    const QPointer<EditableTextFilePreview> self(this);
    m_feeder->append(added, [self] {
        if (!self)
            return;
        self->m_codeEditor->reserveLineNumbers(0);
        self->m_codeEditor->setEditable(self->m_isEditing);
        self->syncEditController();
        Q_EMIT self->loaded();
    });
}

void EditableTextFilePreview::preparePrettyJson(int generation, std::function<void()> then)
{
    const QString saved = m_document->savedText();
    // The same text (shared, not merely equal) was laid out already.
    if (m_prettyReady && m_prettySource.constData() == saved.constData() &&
        m_prettySource.size() == saved.size()) {
        then();
        return;
    }
    dropPrettyJson();
    m_prettySource = saved;
    struct Pretty
    {
        std::optional<QString> text;
        qsizetype lineCount = 0;
    };
    // A large file takes a while to lay out: on a worker, applied only while no newer text or mode
    // change has come in the meantime.
    BackgroundTask::run(
        this,
        [saved] {
            Pretty pretty{PrettyJson::format(saved)};
            if (pretty.text)
                pretty.lineCount = CodeTextEditor::lineCountOf(*pretty.text);
            return pretty;
        },
        [this, generation, then = std::move(then)](const Pretty& pretty) {
            if (generation != m_showGeneration)
                return;
            m_prettySaved = pretty.text;
            m_prettyLineCount = pretty.lineCount;
            m_prettyReady = true;
            then();
        });
}

void EditableTextFilePreview::dropPrettyJson()
{
    m_prettySaved.reset();
    m_prettySource.clear();
    m_prettyLineCount = 0;
    m_prettyReady = false;
}

void EditableTextFilePreview::fillEditor(const QString& shown, qsizetype lineCount, Place place, bool isSaved)
{
    const QPointer<EditableTextFilePreview> self(this);
    m_codeEditor->reserveLineNumbers(int(lineCount));
    m_feeder->fill(shown, [self, place, isSaved] {
        if (!self)
            return;
        self->m_codeEditor->reserveLineNumbers(0);
        self->m_codeEditor->setEditable(self->m_isEditing);
        if (place.keep) {
            QTextDocument* text = self->m_editor->document();
            const QTextBlock block =
                text->findBlockByNumber(std::min(place.caretLine, text->blockCount() - 1));
            QTextCursor cursor(text);
            cursor.setPosition(block.position());
            self->m_editor->setTextCursor(cursor);
            self->m_editor->verticalScrollBar()->setValue(place.scroll);
            self->m_editor->horizontalScrollBar()->setValue(place.horizontal);
        }
        self->m_loaded = true;
        if (isSaved)
            self->m_document->noteTextShown();
        self->syncEditController();
        Q_EMIT self->loaded();
    });
}

void EditableTextFilePreview::releaseEditorText()
{
    // The rendered view reads the file itself: the editor gets its copy of the text only when edit
    // mode begins, and gives back the one it held when edit mode ends.
    ++m_showGeneration;
    dropPrettyJson();
    m_showsPretty = false;
    m_editorHoldsText = false;
    m_document->noteTextHidden();
    m_codeEditor->reserveLineNumbers(0);
    if (m_feeder->isFilling() || !m_editor->document()->isEmpty()) {
        // A long text goes over a few turns, during which edit mode waits.
        const QPointer<EditableTextFilePreview> self(this);
        m_feeder->fill(QString(), [self] {
            if (self)
                self->syncEditController();
        });
    }
    m_loaded = true;
    syncEditController();
    Q_EMIT loaded();
}

bool EditableTextFilePreview::showsRendered() const
{
    return m_kind == FileKind::markdown && !m_isEditing && m_markdownView;
}

void EditableTextFilePreview::updateContent()
{
    m_stack->setCurrentWidget(showsRendered() ? m_markdownView : static_cast<QWidget*>(m_codeEditor));
    if (!m_feeder->isFilling())
        m_codeEditor->setEditable(m_isEditing);
}

void EditableTextFilePreview::documentStateChanged()
{
    if (m_isEditing && m_document->isLoaded() && !m_document->canEdit()) {
        // What is there now cannot be edited as text, so edit mode ends.
        m_isEditing = false;
        replaceMarkdownView();
        updateContent();
        if (showsRendered())
            releaseEditorText();
        Q_EMIT resetIDChanged();
    }
    syncEditController();
}

// Loading

void EditableTextFilePreview::refreshFromDisk()
{
    m_document->refresh();
}

// Actions

void EditableTextFilePreview::beginEditing()
{
    if (!m_loaded || !m_document->canEdit() || m_isEditing)
        return;
    m_isEditing = true;
    m_document->clearErrorMessage();
    updateContent();
    if (m_showsPretty || !m_editorHoldsText) {
        m_showsPretty = false;
        showSavedText();
    }
    m_editor->setFocus();
    syncEditController();
    Q_EMIT resetIDChanged();
}

void EditableTextFilePreview::finishEditing()
{
    if (!m_isEditing || m_document->isSaving() || m_document->isDirty())
        return;
    m_isEditing = false;
    m_document->clearErrorMessage();
    replaceMarkdownView();
    updateContent();
    if (showsRendered()) {
        releaseEditorText();
    } else if (showsPrettyJson() && !m_feeder->isFilling()) {
        // The editor holds the saved text as it is: it changes only when a pretty form comes. The
        // document holds its own copy meanwhile, the one the pretty form is made from.
        m_document->noteTextHidden();
        preparePrettyJson(++m_showGeneration, [this] {
            if (m_isEditing)
                return;
            if (m_prettySaved)
                showSavedText();
            else
                m_document->noteTextShown();
        });
    }
    syncEditController();
    Q_EMIT resetIDChanged();
}

void EditableTextFilePreview::revert()
{
    m_document->revert();
}

QFuture<bool> EditableTextFilePreview::save()
{
    if (!m_document->isDirty())
        return QtFuture::makeReadyFuture(true);
    if (m_document->isSaving())
        return QtFuture::makeReadyFuture(false);
    // Resolved on the UI thread once the outcome is applied; cancelled if the view goes first.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    saveWith(TextFileDocument::SaveMode::ifUnchanged, result);
    return result->future();
}

void EditableTextFilePreview::saveWith(TextFileDocument::SaveMode mode,
                                       const std::shared_ptr<QPromise<bool>>& result)
{
    const QPointer<EditableTextFilePreview> self(this);
    m_document->save(mode, [self, mode, result](TextFileDocument::SaveResult outcome) {
        using R = TextFileDocument::SaveResult;
        bool saved = false;
        if (self) {
            if ((outcome == R::changedOnDisk || outcome == R::deletedOnDisk) &&
                mode == TextFileDocument::SaveMode::ifUnchanged && self->askToOverwrite(outcome)) {
                self->saveWith(TextFileDocument::SaveMode::overwrite, result);
                return;
            }
            if (outcome == R::written)
                self->afterWrite();
            // True only when nothing unsaved remains, so whoever waits never moves on from typed text.
            saved = (outcome == R::written || outcome == R::nothingToSave) && !self->m_document->isDirty();
        }
        result->addResult(saved);
        result->finish();
    });
}

bool EditableTextFilePreview::saveAndWait()
{
    using R = TextFileDocument::SaveResult;
    R outcome = m_document->saveAndWait(TextFileDocument::SaveMode::ifUnchanged);
    if ((outcome == R::changedOnDisk || outcome == R::deletedOnDisk) && askToOverwrite(outcome))
        outcome = m_document->saveAndWait(TextFileDocument::SaveMode::overwrite);
    // The disk does not answer: the edits go where a signal would put them, which the next run
    // offers, and the window may go. Without such a copy it stays, the write still under way.
    if (outcome == R::timedOut)
        return keepUnsavedEdits();
    if (outcome == R::written)
        afterWrite();
    return (outcome == R::written || outcome == R::nothingToSave) && !m_document->isDirty();
}

bool EditableTextFilePreview::askToOverwrite(TextFileDocument::SaveResult conflict)
{
    if (m_conflictPrompt)
        return m_conflictPrompt(conflict);
    if (conflict == TextFileDocument::SaveResult::deletedOnDisk)
        return ConfirmationAlert::ask(this, QStringLiteral("The file was deleted on disk. Save it again?"),
                                      QString(),
                                      {{QStringLiteral("Save"), QMessageBox::AcceptRole},
                                       {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0;
    return ConfirmationAlert::ask(this, QStringLiteral("The file changed on disk since you opened it."),
                                  QString(),
                                  {{QStringLiteral("Overwrite"), QMessageBox::DestructiveRole},
                                   {QStringLiteral("Cancel"), QMessageBox::RejectRole}}) == 0;
}

void EditableTextFilePreview::afterWrite()
{
    // What was kept from an earlier run is superseded by what the user saved now.
    if (m_recoveryCopyOffered)
        dropRecoveryCopy();
    if (const std::optional<Workspace> workspace = m_store.workspaceContaining(QUrl::fromLocalFile(m_path)))
        m_store.scheduleRefresh(*workspace);
}

void EditableTextFilePreview::detach()
{
    m_detached = true;
    disconnect(&m_store, nullptr, m_document, nullptr);
}

void EditableTextFilePreview::releaseText(std::function<void()> done)
{
    detach();
    // Whatever the file does from now on must not fill the editor again, and emptying it is no edit.
    disconnect(m_document, nullptr, this, nullptr);
    disconnect(m_editor->document(), nullptr, this, nullptr);
    const QPointer<EditableTextFilePreview> self(this);
    m_feeder->drain([self, done = std::move(done)] {
        if (self)
            self->m_codeEditor->releaseDocumentInBackground();
        if (done)
            done();
    });
}

void EditableTextFilePreview::syncEditController()
{
    if (m_detached)
        return;
    PreviewEditController& c = m_controller;
    c.setEditable(true);
    c.setCanBeginEditing(m_loaded && m_document->canEdit() && !m_feeder->isFilling());
    c.setEditing(m_isEditing);
    c.setDirty(m_document->isDirty());
    c.setSaving(m_document->isSaving());
    c.setErrorMessage(m_document->errorMessage());
    c.setTarget(this, this);
}

// Edits kept from a run that was ended by a signal

void EditableTextFilePreview::setRecoveryCopies(const RecoveryCopyStore* store)
{
    m_recoveryCopies = store;
    if (!store)
        return;
    // The copy may be long: read off the UI thread, offered once the file itself is on screen.
    BackgroundTask::run(
        this, [copies = *store, path = m_path] { return copies.read(path); },
        [this](const std::optional<RecoveryCopyStore::Copy>& copy) {
            m_recoveryCopy = copy;
            considerRecoveryCopy();
        },
        BackgroundTask::onDisk());
}

void EditableTextFilePreview::considerRecoveryCopy()
{
    if (!m_recoveryCopy || m_recoveryCopyOffered || !m_loaded || m_detached)
        return;
    // Only text the editor can hold goes back into it; a file gone since, or now unreadable, is not
    // offered (the copy stays until it expires or the file can take it again).
    if (m_document->content() != TextFileDocument::Content::text)
        return;
    if (m_document->isSavedText(m_recoveryCopy->text)) {
        // The file already holds these edits (saved as the application ended): nothing to offer.
        m_recoveryCopies->remove(m_path);
        m_recoveryCopy.reset();
        return;
    }
    m_recoveryCopyOffered = true;
    m_recoveryNotice->offer(m_recoveryCopy->savedAt, m_recoveryCopy->loadedHash != m_document->loadedHash());
}

void EditableTextFilePreview::restoreRecoveryCopy()
{
    if (!m_recoveryCopy || !m_recoveryCopyOffered)
        return;
    if (!m_isEditing)
        beginEditing();
    if (!m_isEditing)
        return;
    if (m_feeder->isFilling()) {
        // The editor is taking the saved text first; the kept edits replace it once it is in.
        connect(this, &EditableTextFilePreview::loaded, this, &EditableTextFilePreview::restoreRecoveryCopy,
                Qt::SingleShotConnection);
        return;
    }
    const RecoveryCopyStore::Copy copy = *m_recoveryCopy;
    // One edit of the whole text, so an undo gives the file's text back.
    QTextCursor cursor(m_editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(copy.text);
    m_document->adoptEditsMadeOn(copy.loadedHash);
    dropRecoveryCopy();
    m_editor->setFocus();
}

void EditableTextFilePreview::discardRecoveryCopy()
{
    if (m_recoveryCopyOffered)
        dropRecoveryCopy();
}

void EditableTextFilePreview::dropRecoveryCopy()
{
    if (m_recoveryCopies)
        m_recoveryCopies->remove(m_path);
    m_recoveryCopy.reset();
    m_recoveryCopyOffered = false;
    m_recoveryNotice->hide();
}

bool EditableTextFilePreview::keepUnsavedEdits()
{
    if (!m_document->isDirty())
        return true;
    if (!m_recoveryCopies)
        return false;
    return m_recoveryCopies->write(
        RecoveryCopyStore::Copy{m_path, m_document->loadedHash(), QDateTime::currentDateTimeUtc(), source()});
}
