#pragma once

#include "files/MarkdownFileMetadata.h"
#include "files/RecoveryCopyStore.h"
#include "files/TextDigest.h"
#include "files/TextFileCodec.h"
#include "files/TextFileIO.h"
#include "files/TextFileWriter.h"
#include "files/UnsavedEditCheck.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

template <typename T> class QPromise;
class QTextDocument;
class QTimer;
class SlicedTextCopy;

// One text file being shown or edited, and the one owner of its text: it holds the QTextDocument the
// editor shows (views borrow it and never hand text back), what is on disk (the fingerprint source,
// the digest of the bytes, the line-break style and byte-order mark), the edit mode, and whatever
// asynchronous step is under way. It decides every load, reload, revert, save and conflict.
//
// The text becomes the file's saved text in two ways only: a read has finished and its text is in
// the document, or a write of the document's text has finished. Every step that takes more than a
// turn (a read, a write, a text going in a slice per turn) is an Activity; a user action that comes
// during one is applied, queued until it ends, or refused with the reason the views show
// (busyReason).
//
// What it must never do: write bytes nobody edited (a text back to what was loaded is no edit), write
// over another program's change without being told to (`overwrite`), replace unsaved text with a
// reload, call a text clean before the text that makes it clean is in, or give a file whose text the
// editor cannot hold unchanged to be edited.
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

    // What the document is doing besides holding the text.
    enum class Activity
    {
        idle,
        // The first read runs.
        loading,
        // A read runs because the file changed on disk while the text was clean.
        rereading,
        // A revert's read runs: the edits stay shown, read-only, until the file's text is in; they are
        // thrown away already, so nothing of them is ever written or kept.
        reverting,
        // A write runs.
        saving,
        // A text just read goes into the document a slice per turn.
        filling,
        // A paste goes into the document a slice per turn.
        pasting,
        // Edits kept from an earlier run go into the document.
        restoring,
        // A revert's text, read, goes into the document a slice per turn: the edits are thrown away
        // already, and the text is the file's only once all of it is in.
        revertFilling
    };
    Q_ENUM(Activity)

    // What the user may do. One rule for every state (allows), read by everything that offers or takes
    // an action: the header's buttons, the menu commands and Ctrl+S, the unsaved-edits guard and the
    // signal path.
    enum class Action
    {
        // Enter edit mode (or be in it).
        beginEditing,
        // Change the text: a key, a paste.
        type,
        save,
        revert,
        // Leave edit mode.
        finishEditing,
        // Let the text go (another file shown, the window closed, the application ended) with nothing
        // to ask about or to keep.
        leave
    };

    // Why allows refuses an action.
    enum class Refusal
    {
        // The file's text is not in yet, or a step must end first (a read, a fill, a paste or restore
        // going in, a copy kept for a signal).
        busy,
        // A save runs, or waits for a step to end before it runs.
        saving,
        // A revert is under way: the edits are thrown away already.
        reverting,
        // Nothing unsaved: nothing to save or revert.
        clean,
        // Unsaved edits: they are saved or reverted first (leaving edit mode, letting the text go).
        unsaved,
        // Not in edit mode.
        notEditing,
        // The file's text cannot be edited (unreadable, read-only text) or is not there.
        notEditable
    };
    // What allows answers: yes, or the reason it is no.
    struct Permission
    {
        std::optional<Refusal> refusal;
        explicit operator bool() const { return !refusal.has_value(); }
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
        // Not written: the user threw these edits away and the file's text is on its way in.
        reverting,
        // The write did not finish in the time given (saveAndWait): the disk does not answer. It
        // may still finish; the text stays unsaved meanwhile.
        timedOut,
        // Not written: the text is not being edited, or a step that is not waited for is under way.
        refused
    };
    using SaveMode = TextFileWriter::Mode;
    // Writes the file; the default is TextFileWriter::save.
    using Writer = std::function<TextFileWriter::SaveOutcome(
        const QString& path, const QByteArray& bytes, const std::optional<TextFileWriter::LoadedFile>& loaded,
        SaveMode mode)>;
    // Asked when a save finds the file changed (or deleted) on disk: true writes the user's text anyway.
    // Without one the file is never written over.
    using ConflictPrompt = std::function<bool(SaveResult)>;
    // Reads the file for the editor; the default is TextFileIO::readEditable.
    using Reader = std::function<TextFileIO::EditableLoad(const QString& path)>;
    // Puts a text just read into `text()` (replacing what it holds) and runs `done` once it is all in.
    // The default puts it in at once; a view puts it in a slice per turn. `lineCount` and `longestLine`
    // are the text's, measured where it was read.
    using Filler = std::function<void(const QString& text, qsizetype lineCount, qsizetype longestLine,
                                      std::function<void()> done)>;
    // Puts what a file that only grew gained after the end of `text()` and runs `done` once it is in.
    // The default puts it in at once; a view puts it in a slice per turn.
    using Appender = std::function<void(const QString& tail, std::function<void()> done)>;

    static const QString changedOnDiskMessage;
    static const QString cannotReadMessage;
    static const QString missingMessage;
    static const QString readOnlyTextMessage;
    static const QString lineTooLongMessage;
    // The longest line edit mode takes: Qt lays a line out whole on every change to it, and a line
    // longer than this takes more than a frame to lay out. A text with a longer line is shown, never
    // edited: beginEditing says so (lineTooLongMessage).
    static constexpr qsizetype editableLineLimit = 20'000;

    // Loads from the next turn on (so a view can install its filler first) and then watches the file;
    // `path` is used as given.
    explicit TextFileDocument(const QString& path, QObject* parent = nullptr);
    ~TextFileDocument() override;

    const QString& path() const { return m_path; }
    // The text being edited. Views show it and the editor types into it; the document follows every
    // change. Empty while the text is kept as read (holdsTextAside).
    QTextDocument* text() const { return m_text; }
    // Called by a filler in place of putting a text just read into `text()`, which it leaves empty: the
    // text stays as it was read until edit mode asks for it. For a view that shows another form of the
    // text while viewing (JSON laid out): a second document of a million lines is a third of a gigabyte
    // and seconds to fill, for a text nobody sees until Edit.
    void keepTextAside();
    // The text is kept as read, out of `text()`.
    bool holdsTextAside() const { return m_aside.has_value(); }
    // beginEditing found the text kept aside: it is going into `text()` (filling), and edit mode begins
    // once all of it is in.
    bool isEnteringEditMode() const { return m_enteringEditMode; }
    // The text as the file would hold it: lines joined by "\n".
    QString source() const;
    Content content() const { return m_content; }
    bool isLoaded() const { return m_content != Content::unloaded && m_activity != Activity::loading; }
    Activity activity() const { return m_activity; }
    // What the user waits for, shown beside the edit controls; none while idle.
    std::optional<QString> busyReason() const;
    // Whether the user may do `action` now, and if not, why. Every route to an action asks it.
    Permission allows(Action action) const;
    bool isEditing() const { return m_isEditing; }
    // Whether `text` is the text as loaded from or last written to disk.
    bool isSavedText(QStringView text) const { return m_savedDigest.equals(text); }
    const std::optional<MarkdownFileMetadata>& metadata() const { return m_metadata; }
    const std::optional<QByteArray>& loadedHash() const { return m_hash; }
    const TextFileCodec& codec() const { return m_codec; }
    DiskChange diskChange() const { return m_diskChange; }
    // The user has text the file does not hold: the text differs from the file's, or a paste or restore
    // is putting text in that will. Never during a revert: from the moment it is asked for, the edits are
    // no longer the user's to save or keep, though they stay shown until the file's text is in.
    bool isDirty() const
    {
        if (isReverting())
            return false;
        const Activity step = stepUnderWay();
        return m_check.isDirty() || step == Activity::pasting || step == Activity::restoring;
    }
    // A revert is under way, its read or its fill.
    bool isReverting() const
    {
        return m_activity == Activity::reverting || m_activity == Activity::revertFilling;
    }
    // A save runs, or waits for a step to end before it runs.
    bool isSaving() const { return m_activity == Activity::saving || m_queuedSave.has_value(); }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Edit mode, as allows() says: beginEditing is refused (false) while the text is not in or cannot be
    // edited (a line too long to edit sets lineTooLongMessage and stays offered); finishEditing while
    // anything is unsaved or a step runs. A text kept aside goes in first: edit mode then begins once it
    // is in, on a later turn unless it is short.
    bool beginEditing();
    bool finishEditing();

    // The change-on-disk check: a clean text whose file changed is read again; unsaved text is kept
    // and the change noted. Runs after every tree load and whenever the watched file changes.
    void refresh();
    // Writes the text; `done` runs on the UI thread with the outcome (not after the document is gone).
    // During a paste or a restore the save waits for it to end and takes the whole text.
    void save(SaveMode mode, std::function<void(SaveResult)> done = {});
    // The same, waiting for the write before returning (used when the window is about to go): a step
    // under way is finished at once first. Never longer than `limit`: a write stuck on a disk that does
    // not answer gives `timedOut`.
    static constexpr std::chrono::milliseconds saveWaitLimit{5000};
    SaveResult saveAndWait(SaveMode mode, std::chrono::milliseconds limit = saveWaitLimit);
    // The user's Save: a change on disk is asked about first (the conflict prompt). Resolves on the UI
    // thread: true when nothing unsaved remains (written, or nothing to write); false when refused or
    // failed, the reason shown by busyReason or errorMessage. Cancelled if the document goes first.
    QFuture<bool> saveEdits();
    // The same, waiting for the write (the panes or the window are about to go). A disk that does not
    // answer keeps the edits in a recovery copy instead.
    bool saveEditsAndWait();
    // Writes unsaved edits to a recovery copy at once, asking nothing (the application is ending): true
    // when nothing unsaved is left uncopied. A paste under way goes in whole first; edits being restored
    // from a copy are still in that copy.
    bool keepUnsavedEdits();
    // The same without holding the window: the text is taken (a slice per turn, or from the paste under
    // way without walking it) and written off the window's thread, and `done` gets the outcome on the UI
    // thread (not after the document is gone). No key goes in from the call until then, so the copy
    // holds everything typed.
    void keepUnsavedEditsSoon(std::function<void(bool kept)> done);
    void setRecoveryCopies(const RecoveryCopyStore* copies) { m_recoveryCopies = copies; }
    void setConflictPrompt(ConflictPrompt prompt) { m_conflictPrompt = std::move(prompt); }

    // Throws the edits away: from now on they are nobody's to save or keep, though they stay shown,
    // read-only, until the file's text has been read and is in. False when refused.
    bool revert();
    // The user's text was made on the file as it was when its bytes had `loadedHash` (edits kept from
    // an earlier run and put back): when that is not what was loaded now, the file counts as changed on
    // disk since, so a save asks before it writes over the newer bytes.
    void adoptEditsMadeOn(const std::optional<QByteArray>& loadedHash);

    // A view puts text into `text()` a slice per turn (a paste, a restore): the document counts it as
    // that step until endStep. `finishNow` puts the rest in at once (a save that must not wait, the
    // application ending).
    // `textOnceDone`, when given, tells what the text will be once the step is done, as a maker of the
    // text that may run on any thread: a copy kept for a signal takes it without finishing the step.
    using TextMaker = std::function<QString()>;
    void beginStep(Activity step, std::function<void()> finishNow,
                   std::function<TextMaker()> textOnceDone = {});
    void endStep(Activity step);
    // Finishes a paste or restore at once.
    void finishStepNow();

    // The view is going: nothing read, written or watched is applied from now on, and the text may be
    // let go of.
    void stop();

    void setWriter(Writer writer) { m_writer = std::move(writer); }
    void setReader(Reader reader) { m_reader = std::move(reader); }
    void setFiller(Filler filler) { m_filler = std::move(filler); }
    void setAppender(Appender appender) { m_appender = std::move(appender); }

Q_SIGNALS:
    // A write reached the file and its old bytes could not be put back: the edits are all that
    // holds the text now.
    void fileMayBeDamaged();
    // A text read from disk is in `text()` (a load, a reload or a revert has finished).
    void textReloaded();
    // The file only grew, and what it gained is now at the end of `text()`.
    void textAppended();
    // Any of content, dirtiness, edit mode, activity, the disk change or the message changed.
    void stateChanged();
    // A change-on-disk check has finished, whatever it found.
    void refreshed();
    // The user's text was written (saveEdits or saveEditsAndWait).
    void written();

private:
    struct Load;
    // What the views see of the document. stateChanged goes out once for each change of it: at the end
    // of the outermost step that changed it (StateNotice).
    struct Observed;
    class StateNotice;
    Observed observed() const;
    // What a write did, with what the document keeps of the text it wrote.
    struct Written
    {
        TextFileWriter::SaveOutcome outcome;
        TextDigest digest;
    };
    struct QueuedSave
    {
        SaveMode mode;
        std::function<void(SaveResult)> done;
    };
    void read(const MarkdownFileMetadata& fresh, int generation);
    void applyLoad(const MarkdownFileMetadata& fresh, Load&& load);
    void fillWith(const QString& text, qsizetype lineCount, qsizetype longestLine,
                  std::function<void()> then);
    void applyGrowth(const MarkdownFileMetadata& fresh, const TextFileIO::Growth& growth);
    // The text has a line break: the style of its breaks is settled.
    bool hasLineBreak() const;
    SaveResult applySave(int generation, const Written& written);
    // What a save refused for `refusal` answers.
    static SaveResult resultOf(Refusal refusal);
    void saveEditsWith(SaveMode mode, const std::shared_ptr<QPromise<bool>>& result);
    bool askToOverwrite(SaveResult conflict) const;
    void textChanged(int position, int removed, int added);
    UnsavedEditCheck::Reader reader() const;
    qsizetype length() const;
    void startSave(SaveMode mode, std::function<void(SaveResult)> done);
    void writeCopySoon(TextMaker text, std::function<void(bool kept)> done);
    // Writes `text`, the document's text as the save took it.
    void write(SaveMode mode, QString text, std::function<void(SaveResult)> done);
    // A save taking the text a slice per turn takes the rest at once.
    void takeTextNow();
    // The activity, or the paste or restore that waits behind a write for it to end.
    Activity stepUnderWay() const { return m_stepBehindSave.value_or(m_activity); }
    void setErrorMessage(const std::optional<QString>& message);
    void watch();
    void changed();

    QString m_path;
    QTextDocument* m_text;
    Content m_content = Content::unloaded;
    Activity m_activity = Activity::loading;
    bool m_isEditing = false;
    // The text has a line longer than editableLineLimit.
    bool m_lineTooLong = false;
    // Set while the document itself puts a read text in: that is no edit.
    bool m_filling = false;
    // The text as read, while it is not in m_text (keepTextAside), with its line count and longest line.
    std::optional<QString> m_aside;
    qsizetype m_asideLines = 0;
    qsizetype m_asideLongest = 0;
    // The filler under way keeps its text aside.
    bool m_keepAside = false;
    bool m_enteringEditMode = false;
    bool m_editedDuringSave = false;
    TextDigest m_savedDigest;
    std::optional<MarkdownFileMetadata> m_metadata;
    std::optional<QByteArray> m_hash;
    // The ends and running digest of the bytes the text was read from, while the text is theirs (its
    // digest is m_hash); a file that only grows is read from them by what it adds.
    std::optional<TextFileIO::LoadedBytes> m_loadedBytes;
    TextFileCodec m_codec;
    DiskChange m_diskChange = DiskChange::none;
    UnsavedEditCheck m_check;
    Writer m_writer;
    Reader m_reader;
    Filler m_filler;
    Appender m_appender;
    ConflictPrompt m_conflictPrompt;
    const RecoveryCopyStore* m_recoveryCopies = nullptr;
    std::function<void()> m_finishStep;
    std::function<TextMaker()> m_stepText;
    std::optional<QueuedSave> m_queuedSave;
    // A paste or restore that began while a write ran: the write took the text as it was before it,
    // and it becomes the activity once the write's outcome is in.
    std::optional<Activity> m_stepBehindSave;
    // A look at the disk was asked for while a write or a step ran: it follows.
    bool m_refreshAfterStep = false;
    std::optional<QString> m_errorMessage;

    int m_noticeDepth = 0;
    int m_refreshGeneration = 0;
    int m_saveGeneration = 0;
    SaveResult m_lastSaveResult = SaveResult::failed;
    QFuture<Written> m_pendingWrite;
    // A save's copy of the text while it is read (then the write runs).
    QPointer<SlicedTextCopy> m_textCopy;
    // Unsaved edits are being copied and written for a signal (keepUnsavedEditsSoon): no key goes in.
    bool m_keeping = false;

    QTimer* m_watchDelay;

    // Cleared by stop(): a look at the file that answers later watches nothing then.

    bool m_watching = true;
};
