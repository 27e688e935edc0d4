#pragma once

#include "files/MarkdownFileMetadata.h"
#include "files/TextFileCodec.h"
#include "files/TextFileWriter.h"
#include "files/UnsavedEditCheck.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;

// One text file being shown or edited. It owns what is on disk (the fingerprint source, the digest of
// the bytes, the text as loaded with its line-break style and byte-order mark) and whether the user's
// text differs from it, and it decides every load, reload, save and conflict. Its views show
// `savedText()`, hand it each edit (noteEdit) and the current text when it saves (setTextSource), and
// ask the user when a save reports a conflict. Reads and writes run off the UI thread; state changes
// only on it.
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
        failed
    };
    using SaveMode = TextFileWriter::Mode;
    // The current text, lines joined by "\n".
    using TextSource = std::function<QString()>;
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
    // The text as loaded from or last written to disk, lines joined by "\n".
    const QString& savedText() const { return m_savedText; }
    // Lines of savedText() (its pieces between "\n", at least 1), known without walking it.
    qsizetype savedLineCount() const { return m_savedLineCount; }
    const std::optional<MarkdownFileMetadata>& metadata() const { return m_metadata; }
    const std::optional<QByteArray>& loadedHash() const { return m_hash; }
    const TextFileCodec& codec() const { return m_codec; }
    DiskChange diskChange() const { return m_diskChange; }
    bool isDirty() const { return m_check.isDirty(); }
    bool isSaving() const { return m_isSaving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    void clearErrorMessage();

    // Where the user's text comes from when it is saved.
    void setTextSource(TextSource source) { m_textSource = std::move(source); }
    // The user's text changed at `position` (see UnsavedEditCheck). Costs about a keystroke.
    void noteEdit(qsizetype position, qsizetype removed, qsizetype added, qsizetype newLength,
                  const UnsavedEditCheck::Reader& read);
    // The view now holds savedText() again (it showed it afresh).
    void noteTextShown();

    // The change-on-disk check: a clean text whose file changed is read again; unsaved text is kept
    // and the change noted. Runs after every tree load and whenever the watched file changes.
    void refresh();
    // Writes the user's text; `done` runs on the UI thread with the outcome (not after the document
    // is gone).
    void save(SaveMode mode, std::function<void(SaveResult)> done = {});
    // The same, waiting for the write before returning (used when the window is about to go).
    SaveResult saveAndWait(SaveMode mode);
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
    // Any of content, dirtiness, saving, the disk change or the message changed.
    void stateChanged();
    // A change-on-disk check has finished, whatever it found.
    void refreshed();

private:
    struct Load;
    void read(const MarkdownFileMetadata& fresh, int generation);
    void applyLoad(const MarkdownFileMetadata& fresh, const Load& load);
    SaveResult applySave(int generation, const TextFileWriter::SaveOutcome& outcome, const QString& written);
    void startSave(SaveMode mode, std::function<void(SaveResult)> done);
    void setErrorMessage(const std::optional<QString>& message);
    void watch();
    void changed();

    QString m_path;
    Content m_content = Content::unloaded;
    QString m_savedText;
    qsizetype m_savedLineCount = 1;
    std::optional<MarkdownFileMetadata> m_metadata;
    std::optional<QByteArray> m_hash;
    TextFileCodec m_codec;
    DiskChange m_diskChange = DiskChange::none;
    UnsavedEditCheck m_check;
    TextSource m_textSource;
    Writer m_writer;
    bool m_isSaving = false;
    bool m_editedDuringSave = false;
    bool m_refreshAfterSave = false;
    bool m_forceReload = false;
    std::optional<QString> m_errorMessage;

    int m_refreshGeneration = 0;
    int m_saveGeneration = 0;
    int m_appliedSaveGeneration = 0;
    SaveResult m_lastSaveResult = SaveResult::failed;
    QFuture<TextFileWriter::SaveOutcome> m_pendingWrite;
    QString m_pendingText;

    QTimer* m_watchDelay;
};
