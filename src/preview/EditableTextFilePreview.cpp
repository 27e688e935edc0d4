/*
 * Keeps one text file's saved text, codec, disk metadata and edit state. A refresh runs in two
 * background steps: a metadata check, then a full read only when the fingerprint differs from the
 * last one seen. A save runs in the background with the metadata it expects, and a changedOnDisk
 * outcome is shown as an error. Generation counters drop stale results: refresh continuations
 * compare against m_refreshGeneration, and each save outcome is applied once. Text reaches the
 * editor through the feeder; while it fills, dirtiness and source() ignore the editor. Every state
 * change ends in syncEditController.
 */
#include "preview/EditableTextFilePreview.h"

#include "components/ViewFlag.h"
#include "platform/BackgroundTask.h"
#include "platform/StandardPath.h"
#include "preview/CodeTextEditor.h"
#include "preview/CodeTextView.h"
#include "preview/MarkdownView.h"
#include "preview/PlainTextFeeder.h"
#include "files/PrettyJson.h"
#include "preview/PreviewEditController.h"
#include "stores/WorkspaceStore.h"
#include "theme/UiFont.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPromise>
#include <QStackedLayout>
#include <QTextDocument>
#include <QTimer>

namespace {

const QString changedOnDiskText = QStringLiteral("Changed on disk");
const QString cannotReadText = QStringLiteral("Cannot read UTF-8");

} // namespace

// m_editor's initialiser calls createEditor(), which also sets m_codeEditor, so the code editor is
// the stack's first page and the Markdown view, when there is one, the second.
EditableTextFilePreview::EditableTextFilePreview(const QUrl& url, FileKind kind, PreviewEditController& controller,
                                                 WorkspaceStore& store, const ViewFlag& isPaneResizing, QWidget* parent)
    : QWidget(parent), m_url(url), m_path(StandardPath::ofUrl(url)), m_kind(kind), m_controller(controller),
      m_store(store), m_stack(new QStackedLayout(this)), m_editor(createEditor()),
      m_isPaneResizing(&isPaneResizing), m_feeder(new PlainTextFeeder(m_editor, this)), m_compareTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("EditableTextFilePreview"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_codeEditor);
    m_markdownView = createMarkdownView();
    if (m_markdownView)
        m_stack->addWidget(m_markdownView);

    // Equal lengths are the only case where a whole-text comparison can tell; it runs once per turn.
    m_compareTimer->setSingleShot(true);
    // A zero-interval single-shot timer fires after the current event is handled; restarting it on
    // each keystroke of one burst yields a single comparison.
    m_compareTimer->setInterval(0);
    connect(m_compareTimer, &QTimer::timeout, this, [this] {
        const bool dirty = textDiffersFromSaved();
        if (dirty != m_isDirty) {
            m_isDirty = dirty;
            syncEditController();
        }
    });
    connect(m_editor->document(), &QTextDocument::contentsChanged, this, [this] {
        // Changes made by the feeder while filling are ignored here; showText's completion calls
        // updateDirty itself.
        if (!m_feeder->isFilling())
            updateDirty();
    });
    m_codeEditor->setResetID(resetID());
    connect(this, &EditableTextFilePreview::resetIDChanged, this, [this] { m_codeEditor->setResetID(resetID()); });
    m_codeEditor->setResizeActive(isPaneResizing.value());
    connect(&isPaneResizing, &ViewFlag::valueChanged, m_codeEditor, &CodeTextEditor::setResizeActive);
    // Each tree reload checks the file again and changes resetID(), which includes the store's
    // refresh version.
    connect(&m_store, &WorkspaceStore::refreshVersionChanged, this, [this] {
        refreshFromDisk();
        Q_EMIT resetIDChanged();
    });
    // The initial sync publishes "not loaded", so begin-editing stays disabled until the first
    // load fills the editor.
    updateContent();
    syncEditController();
    // With no metadata yet, this first check always counts as a change and goes on to read the
    // file.
    refreshFromDisk();
}

EditableTextFilePreview::~EditableTextFilePreview() = default;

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
    return m_codeEditor->textView();
}

QWidget* EditableTextFilePreview::createMarkdownView()
{
    // Other kinds get no rendered view, so m_markdownView stays null and updateContent always
    // shows the editor.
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
    // The old view leaves the stack at once but is deleted after the current event; the new one is
    // added but not made current, so updateContent must run next to show it.
    m_markdownView->deleteLater();
    m_markdownView = createMarkdownView();
    m_stack->addWidget(m_markdownView);
}

QString EditableTextFilePreview::languageFor(FileKind kind, const QString& path)
{
    if (kind == FileKind::markdown)
        return QStringLiteral("markdown");
    // Only the text after the last dot counts, lower-cased: "Config.YML" gives "yml", then "yaml";
    // a suffix missing from the table passes through, so "main.rs" gives "rs".
    const QString suffix = QFileInfo(path).suffix().toLower();
    static const QHash<QString, QString> table{
        {QStringLiteral("ts"), QStringLiteral("typescript")}, {QStringLiteral("tsx"), QStringLiteral("typescript")},
        {QStringLiteral("js"), QStringLiteral("javascript")}, {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("py"), QStringLiteral("python")},     {QStringLiteral("sh"), QStringLiteral("bash")},
        {QStringLiteral("zsh"), QStringLiteral("bash")},      {QStringLiteral("yml"), QStringLiteral("yaml")},
        {QStringLiteral("yaml"), QStringLiteral("yaml")},     {QStringLiteral("json"), QStringLiteral("json")},
        {QStringLiteral("jsonc"), QStringLiteral("json")},    {QStringLiteral("plist"), QStringLiteral("xml")},
        {QStringLiteral("xml"), QStringLiteral("xml")},       {QStringLiteral("env"), QStringLiteral("config")},
        {QStringLiteral("ini"), QStringLiteral("config")},    {QStringLiteral("conf"), QStringLiteral("config")},
        {QStringLiteral("toml"), QStringLiteral("config")},   {QStringLiteral("txt"), QStringLiteral("text")},
        {QStringLiteral("log"), QStringLiteral("text")},      {QStringLiteral("csv"), QStringLiteral("text")},
    };
    return table.value(suffix, suffix);
}

QString EditableTextFilePreview::language() const
{
    return languageFor(m_kind, m_path);
}

QString EditableTextFilePreview::resetID() const
{
    // For example "/notes/a.md_v3_edit"; a tree reload or a mode switch gives a new id.
    return m_url.path() + QStringLiteral("_v") + QString::number(m_store.refreshVersion()) +
           (m_isEditing ? QStringLiteral("_edit") : QStringLiteral("_preview"));
}

// Text

QString EditableTextFilePreview::editorText() const
{
    return m_codeEditor->source();
}

QString EditableTextFilePreview::source() const
{
    // While the feeder fills, the editor holds only part of the text, so the saved text stands in.
    if (m_isEditing && !m_feeder->isFilling())
        return editorText();
    return m_savedSource;
}

QString EditableTextFilePreview::displayedText() const
{
    return editorText();
}

bool EditableTextFilePreview::textDiffersFromSaved() const
{
    // An unmodified document still holds what was last loaded or saved.
    if (!m_isEditing || m_feeder->isFilling() || !m_editor->document()->isModified())
        return false;
    return editorText() != m_savedSource;
}

void EditableTextFilePreview::updateDirty()
{
    bool dirty = false;
    if (m_isEditing && !m_feeder->isFilling() && m_editor->document()->isModified()) {
        // A different length is certainly dirty; an equal one is assumed dirty until the comparison of
        // this turn says otherwise, so nothing ever passes for clean too early.
        dirty = true;
        // characterCount() includes the document's closing paragraph separator, hence the minus
        // one: typing "abc" over a saved "abd" gives 4 - 1 == 3, so the full comparison is queued.
        if (m_editor->document()->characterCount() - 1 == m_savedSource.size())
            m_compareTimer->start();
    }
    if (dirty != m_isDirty) {
        m_isDirty = dirty;
        syncEditController();
    }
}

void EditableTextFilePreview::showText(const QString& text, bool asEditing)
{
    // Marking the view unloaded during the fill keeps begin-editing disabled until the whole text
    // is in.
    m_loaded = false;
    syncEditController();
    m_feeder->fill(text, [this, asEditing] {
        // Editability is set only once the text is complete, so the user cannot type into a
        // half-filled document.
        m_codeEditor->setEditable(asEditing);
        m_loaded = true;
        updateDirty();
        syncEditController();
        Q_EMIT loaded();
    });
}

void EditableTextFilePreview::updateContent()
{
    const bool rendered = m_kind == FileKind::markdown && !m_isEditing && m_markdownView;
    m_stack->setCurrentWidget(rendered ? m_markdownView : static_cast<QWidget*>(m_codeEditor));
    // During a fill, editability is left to showText's completion.
    if (!m_feeder->isFilling())
        m_codeEditor->setEditable(m_isEditing);
}

void EditableTextFilePreview::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
}

// Loading

void EditableTextFilePreview::refreshFromDisk()
{
    // Bumping the generation makes any earlier check or read still in flight drop its result at
    // the generation tests below.
    const int generation = ++m_refreshGeneration;
    const QString path = m_path;
    BackgroundTask::run(
        this, [path] { return MarkdownFileMetadata::read(path); },
        [this, generation](const MarkdownFileMetadata& fresh) {
            if (generation != m_refreshGeneration)
                return;
            // No stored metadata counts as a change, so the first refresh always reads.
            const bool changed = !m_metadata || m_metadata->fingerprint() != fresh.fingerprint();
            if (m_isDirty || textDiffersFromSaved() || m_isSaving) {
                // Never reload over the user's text; say that the file moved on instead.
                if (m_metadata && changed) {
                    setErrorMessage(changedOnDiskText);
                    syncEditController();
                }
                Q_EMIT refreshed();
                return;
            }
            // An unchanged file still syncs, so the controller shows the current state after the
            // check.
            if (!changed) {
                syncEditController();
                Q_EMIT refreshed();
                return;
            }
            const QString path = m_path;
            // Whether to pretty-print is decided here on the UI thread and passed into the
            // background read by value.
            const bool json = language() == QLatin1String("json");
            BackgroundTask::run(
                this,
                [path, json] {
                    Load load;
                    load.file = TextFileIO::readEditable(path);
                    if (json && load.file.status == TextFileIO::EditableLoad::Status::loaded)
                        load.prettyJson = PrettyJson::format(load.file.text);
                    return load;
                },
                [this, generation, fresh](const Load& load) {
                // The same generation guards the read step, so a refresh started while this read
                // ran wins over it.
                if (generation != m_refreshGeneration)
                    return;
                applyLoad(fresh, load);
                Q_EMIT refreshed();
            });
        });
}

void EditableTextFilePreview::applyLoad(const MarkdownFileMetadata& fresh, const Load& load)
{
    if (m_isDirty || textDiffersFromSaved()) {
        // The user began typing while the new text was being read.
        setErrorMessage(changedOnDiskText);
        syncEditController();
        return;
    }
    using Status = TextFileIO::EditableLoad::Status;
    // The metadata is stored even when the read failed, so later checks see no change and do not
    // read again until the file changes.
    m_metadata = fresh;
    m_savedSource = load.file.text;
    m_prettySaved = load.prettyJson;
    m_codec = load.file.codec;
    m_unreadable = load.file.status == Status::unreadable;
    // Every status other than loaded shows "Cannot read UTF-8", but only unreadable sets
    // m_unreadable and so blocks editing.
    if (load.file.status == Status::loaded)
        setErrorMessage(std::nullopt);
    else
        setErrorMessage(cannotReadText);
    if (m_unreadable && m_isEditing) {
        // What is there now cannot be shown as text, so it must not be editable either.
        m_isEditing = false;
        replaceMarkdownView();
        updateContent();
    }
    // Pretty JSON is shown only while viewing; editing always works on the file's own text, so a
    // save writes what the file held plus the user's changes.
    m_showsPretty = !m_isEditing && m_prettySaved.has_value();
    showText(m_showsPretty ? *m_prettySaved : m_savedSource, m_isEditing);
}

// Actions

void EditableTextFilePreview::beginEditing()
{
    // Refused before the first load, for unreadable files and when already editing.
    if (!m_loaded || m_unreadable || m_isEditing)
        return;
    m_isEditing = true;
    setErrorMessage(std::nullopt);
    updateContent();
    // Leaving the pretty JSON refills the editor with the raw text; until that fill ends,
    // begin-editing and source() treat the view as loading.
    if (m_showsPretty) {
        m_showsPretty = false;
        showText(m_savedSource, true);
    }
    m_editor->setFocus();
    syncEditController();
    Q_EMIT resetIDChanged();
}

void EditableTextFilePreview::finishEditing()
{
    // Finishing is refused while a save runs or while text is unsaved; the caller must save or
    // revert first.
    if (!m_isEditing || m_isSaving || m_isDirty || textDiffersFromSaved())
        return;
    m_isEditing = false;
    setErrorMessage(std::nullopt);
    replaceMarkdownView();
    updateContent();
    // When a fill is still running, the pretty JSON is not shown and m_showsPretty stays false.
    if (m_prettySaved && !m_feeder->isFilling()) {
        m_showsPretty = true;
        showText(*m_prettySaved, false);
    }
    syncEditController();
    Q_EMIT resetIDChanged();
}

void EditableTextFilePreview::revert()
{
    setErrorMessage(std::nullopt);
    if (m_isEditing && textDiffersFromSaved())
        showText(m_savedSource, true);
    m_isDirty = false;
    syncEditController();
}

QFuture<TextFileIO::SaveOutcome> EditableTextFilePreview::startWrite(int* generation, QString* written,
                                                                     std::function<void(bool)> done)
{
    // Every value the write needs is copied before the task starts, so later typing or a reload
    // cannot change what is written or checked.
    m_isSaving = true;
    setErrorMessage(std::nullopt);
    syncEditController();
    *written = editorText();
    *generation = ++m_saveGeneration;
    const QString path = m_path;
    const TextFileCodec codec = m_codec;
    const std::optional<MarkdownFileMetadata> expected = m_metadata;
    const QString text = *written;
    const int started = *generation;
    m_pendingWrite = BackgroundTask::run(
        this, [path, codec, expected, text] { return TextFileIO::save(path, codec.encode(text), expected); },
        [this, started, text, done = std::move(done)](const TextFileIO::SaveOutcome& outcome) {
            const bool saved = applySaveOutcome(started, outcome, text);
            if (done)
                done(saved);
        });
    // Kept with m_pendingWrite so saveAndWait can apply this outcome itself if it must wait for
    // the write.
    m_pendingWriteText = *written;
    return m_pendingWrite;
}

QFuture<bool> EditableTextFilePreview::save()
{
    // Text equal to the saved text is not written; the future is already resolved as true.
    if (!textDiffersFromSaved())
        return QtFuture::makeReadyFuture(true);
    // A save already in flight is not queued; this call reports false at once.
    if (m_isSaving)
        return QtFuture::makeReadyFuture(false);
    // Resolved on the UI thread once the outcome is applied; cancelled if the view goes first.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    int generation = 0;
    QString written;
    startWrite(&generation, &written, [result](bool saved) {
        result->addResult(saved);
        result->finish();
    });
    return result->future();
}

bool EditableTextFilePreview::saveAndWait()
{
    // Only one write runs at a time, so m_saveGeneration is the number of the write in flight;
    // applying it here makes its later continuation a no-op.
    if (m_isSaving && m_pendingWrite.isValid()) {
        m_pendingWrite.waitForFinished();
        applySaveOutcome(m_saveGeneration, m_pendingWrite.result(), m_pendingWriteText);
    }
    if (!textDiffersFromSaved())
        return true;
    int generation = 0;
    QString written;
    // Whatever remains unsaved is written while the UI thread blocks until the outcome arrives.
    QFuture<TextFileIO::SaveOutcome> write = startWrite(&generation, &written, {});
    write.waitForFinished();
    return applySaveOutcome(generation, write.result(), written);
}

bool EditableTextFilePreview::applySaveOutcome(int generation, const TextFileIO::SaveOutcome& outcome,
                                               const QString& written)
{
    // Each write is applied once, whether its continuation or a waiting caller gets there first.
    if (generation <= m_appliedSaveGeneration)
        return m_lastSaveResult;
    m_appliedSaveGeneration = generation;
    m_isSaving = false;
    m_pendingWrite = {};
    m_pendingWriteText.clear();
    using Status = TextFileIO::SaveOutcome::Status;
    switch (outcome.status) {
    case Status::changedOnDisk:
        setErrorMessage(changedOnDiskText);
        break;
    case Status::failed:
        // An empty error text from the write falls back to a generic message.
        setErrorMessage(outcome.errorText.isEmpty() ? QStringLiteral("Could not save the file") : outcome.errorText);
        break;
    case Status::written: {
        m_savedSource = written;
        // The pretty form is rebuilt from the text just written, so viewing after finishing shows
        // the new content.
        m_prettySaved = language() == QLatin1String("json") ? PrettyJson::format(written) : std::nullopt;
        m_metadata = outcome.metadata;
        m_unreadable = false;
        setErrorMessage(std::nullopt);
        // Text typed while the write ran stays dirty.
        if (!textDiffersFromSaved())
            m_editor->document()->setModified(false);
        if (const std::optional<Workspace> workspace = m_store.workspaceContaining(QUrl::fromLocalFile(m_path)))
            m_store.scheduleRefresh(*workspace);
        break;
    }
    }
    // Recomputed because the saved text just changed; after a failure the text stays dirty.
    updateDirty();
    syncEditController();
    // True only when nothing unsaved remains, so whoever waits never moves on from typed text.
    m_lastSaveResult = outcome.status == Status::written && !m_isDirty;
    return m_lastSaveResult;
}

void EditableTextFilePreview::detach()
{
    m_detached = true;
    // Bumping the generation drops refreshes in flight, and disconnecting stops tree reloads from
    // starting new ones; save outcomes still apply, but syncEditController no longer reaches the
    // controller.
    ++m_refreshGeneration;
    disconnect(&m_store, nullptr, this, nullptr);
}

void EditableTextFilePreview::syncEditController()
{
    if (m_detached)
        return;
    PreviewEditController& c = m_controller;
    // Always true: any file this view shows is one that can be edited, while canBeginEditing
    // carries the current state.
    c.setEditable(true);
    c.setCanBeginEditing(m_loaded && !m_unreadable && !m_feeder->isFilling());
    c.setEditing(m_isEditing);
    c.setDirty(m_isDirty);
    c.setSaving(m_isSaving);
    c.setErrorMessage(m_errorMessage);
    // The actions are reinstalled on every sync; each captures a QPointer, so a controller that
    // outlives this view gets nothing or false instead of a call into a destroyed object.
    const QPointer<EditableTextFilePreview> self(this);
    c.beginEditingAction = [self] {
        if (self)
            self->beginEditing();
    };
    c.saveAction = [self]() -> QFuture<bool> {
        return self ? self->save() : QtFuture::makeReadyFuture(false);
    };
    c.revertAction = [self] {
        if (self)
            self->revert();
    };
    c.finishEditingAction = [self] {
        if (self)
            self->finishEditing();
    };
    c.saveAndWaitAction = [self] { return self ? self->saveAndWait() : false; };
}
