#pragma once

#include "files/MarkdownFileMetadata.h"
#include "files/TextDigest.h"
#include "files/TextFileBuffer.h"
#include "files/TextFileCodec.h"
#include "files/TextFileIO.h"
#include "files/TextFileWriter.h"
#include "files/UnsavedEditCheck.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// One text file being shown or edited. It owns what is on disk (the fingerprint source, the digest of
// the bytes, the text as loaded with its line-break style and byte-order mark), the user's text and
// whether it differs from the disk's, and it decides every load, reload, save and conflict. The text is
// held once: the document keeps the text it read until a view's editor holds it (setBuffer,
// noteTextShown), and from then on reads the editor's own text and keeps only a digest of the disk's.
// Its views show `savedText()`, hand it each edit (noteEdit), and ask the user when a save reports a
// conflict. Reads and writes run off the UI thread; state changes only on it.
//
// What it must never do: write bytes nobody edited (a text back to what was loaded is no edit), write
// over another program's change without being told to (`overwrite`), replace unsaved text with a
// reload, or give a file whose text the editor cannot hold unchanged to be edited.
class TextFileDocument final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFileDocument)

public:
    enum class Content
    {
        unloaded,
        // Read, and editable.
        text,
        // Nothing at the path: editing creates the file.
        missing,
        // Something is there but not UTF-8 text: never shown as text, never overwritten.
        unreadable,
        // UTF-8 text with characters an editor changes (line and paragraph separators, the
        // non-characters U+FDD0 and U+FDD1): shown read-only.
        readOnlyText
    };

    enum class DiskChange
    {
        none,
        // The file on disk is not what was loaded, while the user has unsaved text.
        changed,
        // The file that was loaded is gone, while the user has unsaved text.
        deleted
    };

    enum class SaveResult
    {
        // Written; nothing unsaved remains unless text was typed meanwhile (see isDirty).
        written,
        // Nothing to write: the text equals the file.
        nothingToSave,
        // Another save still runs.
        busy,
        // Not written: the file changed on disk since it was loaded; overwrite to write anyway.
        changedOnDisk,
        // Not written: the file was deleted on disk; overwrite to write it again.
        deletedOnDisk,
        // The write failed; errorMessage says why.
        failed,
        // The write did not finish in the time given (saveAndWait): the disk does not answer. It
        // may still finish; the text stays unsaved meanwhile.
        timedOut
    };
    using SaveMode = TextFileWriter::Mode;
    // Writes the file; the default is TextFileWriter::save.
    using Writer = std::function<TextFileWriter::SaveOutcome(
        const QString& path, const QByteArray& bytes, const std::optional<TextFileWriter::LoadedFile>& loaded,
        SaveMode mode)>;

    static const QString changedOnDiskMessage;
    static const QString cannotReadMessage;
    static const QString missingMessage;
    static const QString readOnlyTextMessage;

    // Loads at once and then watches the file; `path` is used as given.
    explicit TextFileDocument(const QString& path, QObject* parent = nullptr);
    ~TextFileDocument() override;

    const QString& path() const { return m_path; }
    Content content() const { return m_content; }
    bool isLoaded() const { return m_content != Content::unloaded; }
    // Whether the view may enter edit mode.
    bool canEdit() const { return m_content == Content::text || m_content == Content::missing; }
    // The text as loaded from or last written to disk, lines joined by "\n". Once the buffer holds it
    // and the user has changed it, only its digest is left and this is empty.
    QString savedText() const;
    // Whether `text` is the text as loaded from or last written to disk.
    bool isSavedText(QStringView text) const { return m_savedDigest.equals(text); }
    // Lines of savedText() (its pieces between "\n", at least 1), known without walking it.
    qsizetype savedLineCount() const { return m_savedLineCount; }
    const std::optional<MarkdownFileMetadata>& metadata() const { return m_metadata; }
    const std::optional<QByteArray>& loadedHash() const { return m_hash; }
    const TextFileCodec& codec() const { return m_codec; }
    DiskChange diskChange() const { return m_diskChange; }
    bool isDirty() const { return m_check.isDirty(); }
    bool isSaving() const { return m_state == State::saving || m_state == State::savingEdited; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();

    // Where the user's text lives while a view shows it (none: the document's own copy). Set once, by
    // the view that owns the buffer; it must outlive the document or be unset first.
    void setBuffer(const TextFileBuffer* buffer);
    // The user's text in the buffer changed at `position` (see UnsavedEditCheck). Costs about a
    // keystroke.
    void noteEdit(qsizetype position, qsizetype removed, qsizetype added);
    // The buffer now holds savedText() (the view showed it afresh): the document lets its own copy go.
    void noteTextShown();
    // The buffer is about to hold something else than the user's text (a rendered or pretty form, or
    // nothing), which it may only while nothing is unsaved: the document takes its copy back.
    void noteTextHidden();

    // The change-on-disk check: a clean text whose file changed is read again; unsaved text is kept
    // and the change noted. Runs after every tree load and whenever the watched file changes.
    void refresh();
    // Writes the user's text; `done` runs on the UI thread with the outcome (not after the document
    // is gone).
    void save(SaveMode mode, std::function<void(SaveResult)> done = {});
    // The same, waiting for the write before returning (used when the window is about to go), but
    // never longer than `limit`: a write stuck on a disk that does not answer gives `timedOut`.
    static constexpr std::chrono::milliseconds saveWaitLimit{5000};
    SaveResult saveAndWait(SaveMode mode, std::chrono::milliseconds limit = saveWaitLimit);
    // Throws the edits away and reads the file again from disk.
    void revert();
    // The user's text was made on the file as it was when its bytes had `loadedHash` (edits kept from
    // an earlier run and put back): when that is not what was loaded now, the file counts as changed on
    // disk since, so a save asks before it writes over the newer bytes.
    void adoptEditsMadeOn(const std::optional<QByteArray>& loadedHash);

    void setWriter(Writer writer) { m_writer = std::move(writer); }

Q_SIGNALS:
    // savedText() is new: the view shows it (keeping the caret line and scroll where it can).
    void textReloaded();
    // The file only grew: savedText() is what it was followed by `added`, which the view appends to
    // what it shows instead of showing the whole again.
    void textAppended(const QString& added);
    // Any of content, dirtiness, saving, the disk change or the message changed.
    void stateChanged();
    // A change-on-disk check has finished, whatever it found.
    void refreshed();

private:
    // What the document is doing besides holding the text.
    enum class State
    {
        idle,
        // A revert asked for the file again: the next read replaces the text whatever it holds.
        reverting,
        // A write runs.
        saving,
        // A write runs, and the user has typed since it began.
        savingEdited,
    };
    struct Load;
    // What a write did, with what the document keeps of the text it wrote.
    struct Written
    {
        TextFileWriter::SaveOutcome outcome;
        TextDigest digest;
        qsizetype lineCount = 1;
    };
    void read(const MarkdownFileMetadata& fresh, int generation);
    void applyLoad(const MarkdownFileMetadata& fresh, const Load& load);
    void applyGrowth(const MarkdownFileMetadata& fresh, const TextFileIO::Growth& growth);
    SaveResult applySave(int generation, const Written& written);
    // The user's text: the buffer's while it holds it, else the document's own copy.
    QString currentText() const;
    UnsavedEditCheck::Reader reader() const;
    void startSave(SaveMode mode, std::function<void(SaveResult)> done);
    void setErrorMessage(const std::optional<QString>& message);
    void watch();
    void changed();

    QString m_path;
    Content m_content = Content::unloaded;
    State m_state = State::idle;
    // The text as loaded, until the buffer holds it (m_textInBuffer); the digest stays.
    QString m_text;
    bool m_textInBuffer = false;
    TextDigest m_savedDigest;
    const TextFileBuffer* m_buffer = nullptr;
    qsizetype m_savedLineCount = 1;
    std::optional<MarkdownFileMetadata> m_metadata;
    std::optional<QByteArray> m_hash;
    TextFileCodec m_codec;
    DiskChange m_diskChange = DiskChange::none;
    UnsavedEditCheck m_check;
    Writer m_writer;
    // A look at the disk was asked for while a write ran: it follows the write's outcome.
    bool m_refreshAfterSave = false;
    std::optional<QString> m_errorMessage;

    int m_refreshGeneration = 0;
    int m_saveGeneration = 0;
    SaveResult m_lastSaveResult = SaveResult::failed;
    QFuture<Written> m_pendingWrite;

    QTimer* m_watchDelay;
};
