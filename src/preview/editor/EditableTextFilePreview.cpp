#include "preview/editor/EditableTextFilePreview.h"

#include "components/ConfirmationAlert.h"
#include "components/SlicedPaste.h"
#include "components/ViewFlag.h"
#include "files/PrettyJson.h"
#include "platform/BackgroundTask.h"
#include "platform/StandardPath.h"
#include "platform/TextUtils.h"
#include "preview/PreviewEditController.h"
#include "preview/editor/CodeTextEditor.h"
#include "preview/editor/CodeTextView.h"
#include "preview/editor/MarkdownView.h"
#include "preview/editor/PlainTextFeeder.h"
#include "preview/editor/RecoveryNotice.h"
#include "preview/editor/SlicedTextCopy.h"
#include "preview/editor/TextPreview.h"
#include "stores/WorkspaceStore.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

EditableTextFilePreview::EditableTextFilePreview(const QUrl& url, FileKind kind,
                                                 PreviewEditController& controller, WorkspaceStore& store,
                                                 const ViewFlag& isPaneResizing, QWidget* parent)
    : QWidget(parent), m_url(url), m_path(StandardPath::ofUrl(url)), m_kind(kind), m_controller(controller),
      m_store(store), m_document(new TextFileDocument(m_path, this)), m_stack(new QStackedLayout),
      m_editor(createEditor()), m_isPaneResizing(&isPaneResizing),
      m_feeder(new PlainTextFeeder(m_editor, this))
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

    // The editor shows the document's own text; it only ever lends it its keys.
    m_codeEditor->showDocument(m_document->text());
    m_feeder->setInserter(
        [this](QTextCursor& end, QStringView slice) { m_codeEditor->appendText(end, slice); });
    m_document->setFiller(
        [this](const QString& text, qsizetype lineCount, qsizetype longestLine, std::function<void()> done) {
            fillDocument(text, lineCount, longestLine, std::move(done));
        });
    // What a growing file gained goes in a slice per turn where the editor shows the document's text,
    // its caret, selection and scroll kept; shown otherwise (pretty), it goes in at once and the view is
    // made afresh.
    m_document->setAppender([this](const QString& tail, std::function<void()> done) {
        // The rendered view takes what was added once it is in the document; one taking the document's
        // text a slice per turn meanwhile may have taken part of it, and takes the whole text again.
        if (auto* rendered = qobject_cast<MarkdownView*>(m_markdownView)) {
            done = [this, rendered = QPointer<MarkdownView>(rendered), again = rendered->isCopying(), tail,
                    done = std::move(done)] {
                if (rendered && again)
                    rendered->setTextOf(m_document->text());
                else if (rendered)
                    rendered->appendText(tail);
                done();
            };
        }
        m_longLines = m_longLines || TextUtils::hasLineLongerThan(tail, longLineLimit);
        if (m_editor->document() != m_document->text()) {
            // In an edit block, so that nothing lays out the document's last line for the cursor.
            QTextCursor end(m_document->text());
            end.movePosition(QTextCursor::End);
            end.beginEditBlock();
            end.insertText(tail);
            end.endEditBlock();
            done();
            return;
        }
        m_codeEditor->reserveLineNumbers(
            int(m_document->text()->blockCount() + tail.count(QLatin1Char('\n'))));
        m_feeder->append(tail, [self = QPointer<EditableTextFilePreview>(this), done = std::move(done)] {
            if (self)
                self->m_codeEditor->reserveLineNumbers(0);
            done();
        });
    });
    connect(m_document, &TextFileDocument::textAppended, this, &EditableTextFilePreview::textReloaded);
    // A long paste is a step of the document's: a save waits for its last slice and takes all of it.
    CodeTextView* textView = m_codeEditor->textView();
    connect(textView, &CodeTextView::longPasteStarting, this, [this, textView] {
        if (textView->document() != m_document->text())
            return;
        SlicedPaste* paste = textView->slicedPaste();
        // Kept edits put back go in as a paste does, as the document's restoring step.
        const auto step =
            m_restoring ? TextFileDocument::Activity::restoring : TextFileDocument::Activity::pasting;
        m_document->beginStep(
            step, [paste] { paste->complete(); },
            [paste]() -> TextFileDocument::TextMaker {
                return [pieces = paste->textOnceDone()] { return pieces.text(); };
            });
    });
    connect(textView->slicedPaste(), &SlicedPaste::finished, m_document, [document = m_document] {
        document->endStep(TextFileDocument::Activity::pasting);
        document->endStep(TextFileDocument::Activity::restoring);
    });
    connect(m_document, &TextFileDocument::stateChanged, this,
            &EditableTextFilePreview::documentStateChanged);
    connect(m_document, &TextFileDocument::textReloaded, this, &EditableTextFilePreview::textReloaded);
    connect(m_document, &TextFileDocument::refreshed, this, &EditableTextFilePreview::refreshed);
    connect(m_document, &TextFileDocument::fileMayBeDamaged, this,
            &EditableTextFilePreview::keepEditsOfADamagedFile);
    connect(m_document, &TextFileDocument::written, this, &EditableTextFilePreview::afterWrite);
    m_document->setConflictPrompt(
        [this](TextFileDocument::SaveResult conflict) { return askToOverwrite(conflict); });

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
    // The document goes before the editor among this view's children: the editor gives its text back
    // first.
    m_codeEditor->showDocument(nullptr);
}

// The seams where the code editor and the rendered Markdown view come in.

QPlainTextEdit* EditableTextFilePreview::createEditor()
{
    m_codeEditor = new CodeTextEditor(this);
    m_codeEditor->setLanguage(language());
    m_codeEditor->textView()->setObjectName(QStringLiteral("EditableTextEditor"));
    // What a screen reader says on reaching the text: which file it is.
    m_codeEditor->textView()->setAccessibleName(QStringLiteral("Contents of %1").arg(m_url.fileName()));
    return m_codeEditor->textView();
}

QWidget* EditableTextFilePreview::createMarkdownView()
{
    if (m_kind != FileKind::markdown)
        return nullptr;
    return new MarkdownView(m_url, m_isPaneResizing, this);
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
    return m_url.path() + (isEditing() ? QStringLiteral("_edit") : QStringLiteral("_preview"));
}

// Text

QString EditableTextFilePreview::displayedText() const
{
    return m_codeEditor->source();
}

bool EditableTextFilePreview::showsPrettyJson() const
{
    // A text kept as read is shown by a form of it in the editor's own document, itself if none other.
    return m_document->holdsTextAside() || ((language() == QLatin1String("json") || m_longLines) &&
                                            m_document->content() == TextFileDocument::Content::text);
}

void EditableTextFilePreview::fillDocument(const QString& text, qsizetype lineCount, qsizetype longestLine,
                                           std::function<void()> done)
{
    if (m_document->isEnteringEditMode()) {
        // Edit asked for the text kept as read: it goes in a slice per turn where the editor shows it,
        // read-only until edit mode begins once all of it is in. Off screen, and then handed over, each
        // line was gone over twice. A text with lines long enough to be laid out again with each slice
        // goes in off screen, the form shown staying on screen. A short one goes in at once either way.
        ++m_fillGeneration;
        m_longLines = longestLine > longLineLimit;
        if (m_longLines) {
            fillDocumentOffScreen(text, std::move(done), true);
            return;
        }
        ++m_showGeneration;
        if (std::exchange(m_showsPretty, false))
            m_feeder->stop();
        m_codeEditor->showDocument(m_document->text());
        m_codeEditor->reserveLineNumbers(int(lineCount));
        m_feeder->fill(text, [self = QPointer<EditableTextFilePreview>(this), done = std::move(done)] {
            if (self)
                self->m_codeEditor->reserveLineNumbers(0);
            done();
        });
        return;
    }
    // The rendered view shows the text the document is taking, parsed on a worker meanwhile.
    if (auto* rendered = qobject_cast<MarkdownView*>(m_markdownView)) {
        rendered->setText(text);
        m_renderedBehind = false;
    }
    ++m_showGeneration;
    ++m_fillGeneration;
    dropPrettyJson();
    m_prettyHeld.reset();
    m_showsPretty = false;
    m_longLines = longestLine > longLineLimit;
    // A JSON file is shown in its pretty form: what the file holds as it is need not be seen on the
    // way, and a minified file's one long line would be laid out again with every slice. (Should it
    // hold no text to lay out, showSavedText() shows it as it is.)
    if ((language() == QLatin1String("json") || m_longLines) && !isEditing()) {
        // The editor's own document may still be on its way back to the screen (Done was just
        // pressed): shown in one piece, each of its lines was laid out in one turn. Once it is shown,
        // the text as the file has it, which nothing but edit mode shows, stays as it was read; a
        // Markdown file's, which its rendered view reads from the document, goes in off screen.
        const bool aside = m_kind != FileKind::markdown;
        m_codeEditor->showDocumentSoon(
            nullptr, [this, generation = m_fillGeneration, text, aside, done = std::move(done)]() mutable {
                if (generation != m_fillGeneration)
                    return;
                if (!aside) {
                    fillDocumentOffScreen(text, std::move(done));
                    return;
                }
                emptyDocumentOffScreen(generation, [this, done = std::move(done)] {
                    m_document->keepTextAside();
                    done();
                });
            });
        return;
    }
    // The text goes into the document, so the editor shows the document's text while it does.
    m_codeEditor->showDocument(m_document->text());
    // The caret line and the scroll stay as near as the new text allows.
    const Place place{m_loaded, m_editor->textCursor().blockNumber(), m_editor->verticalScrollBar()->value(),
                      m_editor->horizontalScrollBar()->value()};
    m_codeEditor->reserveLineNumbers(int(lineCount));
    const QPointer<EditableTextFilePreview> self(this);
    m_feeder->fill(text, [self, place, done = std::move(done)] {
        if (self) {
            self->m_codeEditor->reserveLineNumbers(0);
            if (place.keep) {
                QTextDocument* shown = self->m_editor->document();
                const QTextBlock block =
                    shown->findBlockByNumber(std::min(place.caretLine, shown->blockCount() - 1));
                QTextCursor cursor(shown);
                cursor.setPosition(block.position());
                self->m_editor->setTextCursor(cursor);
                self->m_editor->verticalScrollBar()->setValue(place.scroll);
                self->m_editor->horizontalScrollBar()->setValue(place.horizontal);
            }
        }
        done();
    });
}

// No cursor is kept from one turn to the next: one would follow whatever else changes the text, and
// one left behind in a document let go of on a pool thread is destroyed on this thread meanwhile.
struct EditableTextFilePreview::OffScreenFill
{
    QString text;
    qsizetype offset = 0;
    // The document's lines as the last slice left them: anything else that changed them ends the fill.
    int blockCount = 1;
    int generation = 0;
    std::function<void()> done;
};

void EditableTextFilePreview::fillDocumentOffScreen(const QString& text, std::function<void()> done, bool now)
{
    QTextDocument* document = m_document->text();
    if (document->characterCount() > 1)
        document->clear();
    auto fill = std::make_shared<OffScreenFill>(
        OffScreenFill{text, 0, document->blockCount(), m_fillGeneration, std::move(done)});
    if (now)
        fillOffScreenSlice(fill);
    else
        QTimer::singleShot(0, this, [this, fill] { fillOffScreenSlice(fill); });
}

void EditableTextFilePreview::emptyDocumentOffScreen(int generation, std::function<void()> then)
{
    if (generation != m_fillGeneration)
        return;
    // The text it held (once edited) goes a run of lines a turn from the end: emptied in one piece, a
    // million lines held the window for most of a second. Undo stays on meanwhile, each run's step
    // dropped at once: without it the document copies all it still holds on each removal.
    QTextDocument* document = m_document->text();
    const int keep = document->blockCount() - offScreenSliceLines;
    if (keep <= 0) {
        if (document->isUndoRedoEnabled()) {
            document->clearUndoRedoStacks();
            document->setUndoRedoEnabled(false);
        }
        then();
        return;
    }
    document->setUndoRedoEnabled(true);
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->findBlockByNumber(keep).position() - 1);
    cursor.setPosition(document->characterCount() - 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    document->clearUndoRedoStacks();
    QTimer::singleShot(0, this, [this, generation, then = std::move(then)]() mutable {
        emptyDocumentOffScreen(generation, std::move(then));
    });
}

qsizetype EditableTextFilePreview::offScreenSliceEnd(QStringView text, qsizetype offset)
{
    // Enough to take a few milliseconds with nothing laid out; a slice ends after a line break near its
    // end where there is one, and never between the halves of a surrogate pair.
    qsizetype end = std::min(text.size(), offset + offScreenSliceChars);
    if (end < text.size()) {
        // Looked for in the slice's second half only: a text of one line has none, and a search back
        // from the end went to its start, every slice.
        const qsizetype half = offset + offScreenSliceChars / 2;
        const qsizetype lineEnd = text.sliced(half, end - half).lastIndexOf(QLatin1Char('\n'));
        if (lineEnd >= 0)
            end = half + lineEnd + 1;
        else if (text.at(end - 1).isHighSurrogate())
            --end;
    }
    // And after a run of lines: a line costs the document far more than its characters, and 128 KB of
    // JSON laid out two spaces a level is ten thousand lines, a quarter of a second.
    int lines = 0;
    for (qsizetype i = offset; i < end; ++i) {
        const QChar c = text.at(i);
        const bool breaks =
            c == QLatin1Char('\n') ||
            (c == QLatin1Char('\r') && (i + 1 >= text.size() || text.at(i + 1) != QLatin1Char('\n')));
        if (breaks && ++lines == offScreenSliceLines) {
            end = i + 1;
            break;
        }
    }
    return end;
}

void EditableTextFilePreview::fillOffScreenSlice(const std::shared_ptr<OffScreenFill>& fill)
{
    // The text was let go of, handed to another mode, or replaced by a newer fill: this one ends.
    QTextDocument* document = m_document->text();
    if (fill->generation != m_fillGeneration || document->blockCount() != fill->blockCount)
        return;
    const qsizetype end = offScreenSliceEnd(fill->text, fill->offset);
    // In an edit block, moved and inserting: a cursor that does either outside one works out its place
    // on the line, and lays the line out for it.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->characterCount() - 1);
    cursor.insertText(QStringView(fill->text).sliced(fill->offset, end - fill->offset).toString());
    cursor.endEditBlock();
    fill->blockCount = document->blockCount();
    fill->offset = end;
    if (fill->offset < fill->text.size()) {
        QTimer::singleShot(0, this, [this, fill] { fillOffScreenSlice(fill); });
        return;
    }
    fill->text.clear();
    if (auto finished = std::exchange(fill->done, {}))
        finished();
}

void EditableTextFilePreview::textReloaded()
{
    syncEditController();
    // A JSON file counts as loaded once its pretty form shows.
    showSavedText([this] {
        m_loaded = true;
        Q_EMIT loaded();
    });
}

void EditableTextFilePreview::showSavedText(std::function<void()> shown)
{
    const auto done = [shown = std::move(shown)] {
        if (shown)
            shown();
    };
    if (!showsPrettyJson() || isEditing() || showsRendered()) {
        // A JSON file that turned out to be no text to lay out shows what it holds after all.
        if (!showsRendered() && !m_showsPretty)
            m_codeEditor->showDocument(m_document->text());
        done();
        return;
    }
    // Until the pretty form is ready the editor shows the document's text as it is.
    const int generation = ++m_showGeneration;
    preparePrettyJson(generation, [this, done] {
        if (isEditing() || !m_prettySaved) {
            // Not JSON that can be laid out (comments, say): it shows as it is.
            if (!isEditing())
                m_codeEditor->showDocument(m_document->text());
            done();
            return;
        }
        m_showsPretty = true;
        // The editor's own document is shown again the way a long document goes to it, a slice per
        // turn: taking it back in one piece laid out and measured each of its lines in one turn (a
        // second for a JSON file of a quarter of a million lines). Still holding this very form (edit
        // mode ended with nothing saved), it is only shown.
        if (m_prettyKey && m_prettyHeld == m_prettyKey) {
            m_codeEditor->showDocumentSoon(nullptr);
            done();
            return;
        }
        m_prettyHeld.reset();
        m_codeEditor->showDocumentSoon(nullptr, [this, generation = m_showGeneration, done] {
            if (generation != m_showGeneration || isEditing())
                return;
            m_codeEditor->reserveLineNumbers(int(m_prettyLineCount));
            m_feeder->fill(*m_prettySaved,
                           [self = QPointer<EditableTextFilePreview>(this), key = m_prettyKey, done] {
                               if (self) {
                                   self->m_codeEditor->reserveLineNumbers(0);
                                   self->m_prettyHeld = key;
                               }
                               done();
                           });
        });
    });
}

void EditableTextFilePreview::preparePrettyJson(int generation, std::function<void()> then)
{
    // The text the file holds is known by its digest; reading a text of a quarter of a million lines
    // back to compare it took a fifth of a second.
    const std::optional<QByteArray> key = m_document->isDirty() ? std::nullopt : m_document->loadedHash();
    if (m_prettyReady && key && m_prettyKey == key) {
        then();
        return;
    }
    dropPrettyJson();
    m_prettyKey = key;
    if (m_document->holdsTextAside()) {
        layOutPrettyJson(generation, m_document->source(), std::move(then));
        return;
    }
    // Read back a slice per turn, then laid out on a worker.
    delete m_prettyCopy;
    m_prettyCopy = new SlicedTextCopy(
        m_document->text(),
        [this, generation, then = std::move(then)](QString saved) mutable {
            if (m_prettyCopy)
                m_prettyCopy->deleteLater();
            if (generation != m_showGeneration)
                return;
            layOutPrettyJson(generation, std::move(saved), std::move(then));
        },
        this);
}

void EditableTextFilePreview::layOutPrettyJson(int generation, QString saved, std::function<void()> then)
{
    struct Pretty
    {
        std::optional<QString> text;
        qsizetype lineCount = 0;
    };
    // A large file takes a while to lay out: on a worker, applied only while no newer text or mode
    // change has come in the meantime.
    BackgroundTask::run(
        this,
        [saved = std::move(saved), json = language() == QLatin1String("json"), longLines = m_longLines,
         asIs = m_document->holdsTextAside()] {
            Pretty pretty{json ? PrettyJson::format(saved) : std::nullopt};
            // Read-only, a line of many thousand characters is shown as several: Qt lays each line out
            // whole, and one of a megabyte (a minified file) held the window for a second each time.
            // A JSON file's pretty form too, where it keeps deep levels on one line.
            if (!pretty.text && longLines)
                pretty.text = TextPreview::withLongLinesBroken(saved);
            else if (pretty.text && TextUtils::hasLineLongerThan(*pretty.text, longLineLimit))
                pretty.text = TextPreview::withLongLinesBroken(*pretty.text);
            // Not JSON after all (comments, or characters no editor keeps): the text kept as read is
            // shown as it is.
            if (!pretty.text && asIs)
                pretty.text = saved;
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
    delete m_prettyCopy;
    m_prettySaved.reset();
    m_prettyKey.reset();
    m_prettyLineCount = 0;
    m_prettyReady = false;
}

void EditableTextFilePreview::showSavedTextRendered()
{
    // Edits saved meanwhile are the document's text now, which the rendered view has not seen; a text
    // read from disk it was handed as it came in.
    auto* rendered = qobject_cast<MarkdownView*>(m_markdownView);
    if (rendered && !isEditing() && std::exchange(m_renderedBehind, false))
        rendered->setTextOf(m_document->text());
}

bool EditableTextFilePreview::showsRendered() const
{
    return m_kind == FileKind::markdown && !isEditing() && m_markdownView;
}

void EditableTextFilePreview::updateContent()
{
    m_stack->setCurrentWidget(showsRendered() ? m_markdownView : static_cast<QWidget*>(m_codeEditor));
    m_codeEditor->setEditable(isEditing());
    m_codeEditor->setAcceptsTyping(bool(m_document->allows(TextFileDocument::Action::type)));
}

void EditableTextFilePreview::documentStateChanged()
{
    const bool editing = isEditing();
    if (editing != m_shownEditing) {
        // Edit mode began or ended (by the user, or because the file can no longer be edited).
        m_shownEditing = editing;
        if (editing) {
            // The laid-out form ends where it stands: the editor now shows the file's text, which no
            // fill of another form may go on into.
            ++m_showGeneration;
            if (m_showsPretty) {
                m_feeder->stop();
                m_codeEditor->reserveLineNumbers(0);
            }
            m_showsPretty = false;
            // Kept off screen until now, a long text is made ready for the editor a slice per turn. Kept
            // edits asked for meanwhile go in once it is shown.
            m_codeEditor->showDocumentSoon(m_document->text(), [this] {
                if (std::exchange(m_restoreWhenShown, false))
                    restoreRecoveryCopy();
            });
            // What the file holds is shown, so it counts as loaded whether or not its laid-out form
            // was.
            if (!m_loaded && m_document->isLoaded()) {
                m_loaded = true;
                Q_EMIT loaded();
            }
            m_editor->setFocus();
        } else {
            showSavedTextRendered();
        }
        updateContent();
        if (!editing)
            showSavedText();
        Q_EMIT resetIDChanged();
    } else {
        m_codeEditor->setAcceptsTyping(bool(m_document->allows(TextFileDocument::Action::type)));
    }
    syncEditController();
}

// Loading

bool EditableTextFilePreview::askToOverwrite(TextFileDocument::SaveResult conflict)
{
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

void EditableTextFilePreview::keepEditsOfADamagedFile()
{
    // The file may hold neither text now: the edits go where a signal would put them too, so that a
    // crash or a closed window does not lose the only whole text left. Written off the window's thread,
    // as the disk has just failed once.
    if (!m_recoveryCopies || !m_document->isDirty())
        return;
    m_keptForDamage = true;
    BackgroundTask::run(
        this,
        [copies = *m_recoveryCopies,
         copy = RecoveryCopyStore::Copy{m_path, m_document->loadedHash(), QDateTime::currentDateTimeUtc(),
                                        source()}] { return copies.write(copy); },
        [](bool) {}, BackgroundTask::onDisk(m_recoveryCopies->folder()));
}

void EditableTextFilePreview::afterWrite()
{
    m_renderedBehind = m_markdownView != nullptr;
    showSavedTextRendered();
    // The copy kept when an earlier save failed is superseded by this one.
    if (std::exchange(m_keptForDamage, false) && m_recoveryCopies) {
        BackgroundTask::run(
            this,
            [copies = *m_recoveryCopies, path = m_path] {
                const QString name = QFileInfo(copies.copyPathFor(path)).fileName();
                if (const std::optional<RecoveryCopyStore::Header> header = copies.readHeader(name))
                    copies.remove(*header);
                return true;
            },
            [](bool) {}, BackgroundTask::onDisk(m_recoveryCopies->folder()));
    }
    // What was kept from an earlier run is superseded by what the user saved now; a copy still going
    // into the editor is not, until all of it is in.
    // A copy that cannot be restored whole is the user's to discard.
    if (m_recoveryCopyOffered && !m_restoring && m_recoveryCopy && m_recoveryCopy->whole)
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
    // A fill of the text under way ends here: the text is on its way to a pool thread.
    ++m_fillGeneration;
    ++m_showGeneration;
    // Whatever the file does from now on must not fill the editor again, and emptying it is no edit.
    disconnect(m_document, nullptr, this, nullptr);
    if (auto* rendered = qobject_cast<MarkdownView*>(m_markdownView))
        rendered->stop();
    m_document->stop();
    QTextDocument* text = m_document->text();
    if (editor()->document() != text) {
        // Kept off screen (a JSON file shown laid out, a long line shown broken), the text is let go on a
        // pool thread as it is, beside the form shown. It is never shown on its way out: a line of
        // megabytes shown, or drained while shown, is laid out again on every slice, seconds in all.
        // The laid-out form may still be going in.
        m_feeder->stop();
        m_codeEditor->releaseDocumentInBackground(text);
        // From the next turn, as a drain ends: the caller may still be inside its own handling.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            if (done)
                done();
        });
        return;
    }
    // Shown, it goes the way a long text goes: drained a slice per turn, then let go on a pool thread.
    m_codeEditor->showDocumentSoon(text, [this, done = std::move(done)]() mutable {
        const QPointer<EditableTextFilePreview> self(this);
        m_feeder->drain([self, done = std::move(done)] {
            if (self)
                self->m_codeEditor->releaseDocumentInBackground();
            if (done)
                done();
        });
    });
}

void EditableTextFilePreview::syncEditController()
{
    if (m_detached)
        return;
    m_controller.bindDocument(m_document);
}

// Edits kept from a run that was ended by a signal

void EditableTextFilePreview::setRecoveryCopies(const RecoveryCopyStore* store)
{
    m_recoveryCopies = store;
    m_document->setRecoveryCopies(store);
    lookForRecoveryCopy();
}

void EditableTextFilePreview::lookForRecoveryCopy()
{
    if (!m_recoveryCopies)
        return;
    // Only the copies' descriptions are read, off the UI thread: the text may be long, and is read
    // only if the user restores it.
    BackgroundTask::run(
        this, [copies = *m_recoveryCopies, path = m_path] { return copies.newest(path); },
        [this](const std::optional<RecoveryCopyStore::Header>& copy) {
            m_recoveryCopy = copy;
            considerRecoveryCopy();
        },
        BackgroundTask::onDisk(m_recoveryCopies->folder()));
}

void EditableTextFilePreview::considerRecoveryCopy()
{
    if (!m_recoveryCopy || m_recoveryCopyOffered || !m_loaded || m_detached)
        return;
    // Only text the editor can hold goes back into it; a file gone since, or now unreadable, is not
    // offered (the copy stays until it expires or the file can take it again).
    if (m_document->content() != TextFileDocument::Content::text)
        return;
    if (m_recoveryCopy->textHash && m_recoveryCopy->textHash == m_document->loadedHash()) {
        // The file already holds these edits (saved as the application ended): nothing to offer, but
        // another run may have kept edits of its own.
        m_recoveryCopies->remove(*m_recoveryCopy);
        m_recoveryCopy.reset();
        lookForRecoveryCopy();
        return;
    }
    m_recoveryCopyOffered = true;
    if (!m_recoveryCopy->whole) {
        m_recoveryNotice->showIncomplete(m_recoveryCopy->savedAt, m_recoveryCopies->pathOf(*m_recoveryCopy));
        return;
    }
    m_recoveryNotice->offer(m_recoveryCopy->savedAt, m_recoveryCopy->loadedHash != m_document->loadedHash());
}

void EditableTextFilePreview::restoreRecoveryCopy()
{
    if (!m_recoveryCopy || !m_recoveryCopyOffered || m_restoring)
        return;
    if (!isEditing())
        m_document->beginEditing();
    if ((!isEditing() && m_document->isEnteringEditMode()) ||
        (isEditing() && m_codeEditor->isHandingOver())) {
        // The file's text is still on its way to the editor (kept as read until Edit): the kept edits
        // go over it once it is shown, never into the form shown until then.
        m_restoreWhenShown = true;
        return;
    }
    if (!isEditing())
        return;
    if (m_feeder->isFilling()) {
        // The editor is taking the saved text first; the kept edits replace it once it is in.
        connect(this, &EditableTextFilePreview::loaded, this, &EditableTextFilePreview::restoreRecoveryCopy,
                Qt::SingleShotConnection);
        return;
    }
    m_restoring = true;
    m_recoveryNotice->setEnabled(false);
    BackgroundTask::run(
        this, [copies = *m_recoveryCopies, header = *m_recoveryCopy] { return copies.readText(header); },
        [this, header = *m_recoveryCopy](const std::optional<QString>& text) {
            pasteRecoveryCopy(header, text);
        },
        BackgroundTask::onDisk(m_recoveryCopies->folder()));
}

void EditableTextFilePreview::pasteRecoveryCopy(const RecoveryCopyStore::Header& header,
                                                const std::optional<QString>& text)
{
    m_recoveryNotice->setEnabled(true);
    if (!text) {
        m_restoring = false;
        // Not whole after all: it stays, and no save drops it unasked.
        if (m_recoveryCopy)
            m_recoveryCopy->whole = false;
        m_recoveryNotice->showUnreadable(m_recoveryCopies->pathOf(header));
        return;
    }
    if (!isEditing())
        m_document->beginEditing();
    if (!isEditing() || m_detached || m_feeder->isFilling() || m_codeEditor->isHandingOver()) {
        m_restoring = false;
        return;
    }
    m_recoveryNotice->hide();
    // The edits were made on the file as the copy says: a save queued while they go in must already
    // know that, so it asks before it writes over newer bytes.
    m_document->adoptEditsMadeOn(header.loadedHash);
    // As a paste of the whole text over the whole text: one step of undo gives the file's text back,
    // and the editor takes no input until all of it is in.
    QTextCursor all(m_editor->document());
    all.select(QTextCursor::Document);
    m_editor->setTextCursor(all);
    CodeTextView* view = m_codeEditor->textView();
    const auto finished = [this, header](bool whole) {
        m_restoring = false;
        if (!whole) {
            // Something replaced the text part way (a revert): the copy stays, offered again.
            m_recoveryCopyOffered = false;
            considerRecoveryCopy();
            return;
        }
        dropRecoveryCopy();
        m_editor->setFocus();
    };
    view->pasteText(*text);
    if (view->isPasting())
        connect(view->slicedPaste(), &SlicedPaste::finished, this, finished, Qt::SingleShotConnection);
    else
        finished(true);
}

void EditableTextFilePreview::discardRecoveryCopy()
{
    if (!m_recoveryCopyOffered || m_restoring)
        return;
    dropRecoveryCopy();
    lookForRecoveryCopy();
}

void EditableTextFilePreview::dropRecoveryCopy()
{
    if (m_recoveryCopies && m_recoveryCopy)
        m_recoveryCopies->remove(*m_recoveryCopy);
    m_recoveryCopy.reset();
    m_recoveryCopyOffered = false;
    m_recoveryNotice->hide();
}
