#include "files/TextFileDocument.h"

#include "files/FileWatchHub.h"
#include "files/TextFileIO.h"
#include "platform/BackgroundTask.h"
#include "platform/HeapPolicy.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <utility>

const QString TextFileDocument::changedOnDiskMessage = QStringLiteral("Changed on disk");
const QString TextFileDocument::cannotReadMessage = QStringLiteral("Cannot read UTF-8");
const QString TextFileDocument::missingMessage = QStringLiteral("File is missing");
const QString TextFileDocument::readOnlyTextMessage = QStringLiteral("Read-only: has unsupported characters");

namespace {

// Characters a text editor does not give back as they were: it breaks lines at the separators and
// takes the two non-characters for its own frame marks.
bool editorKeepsText(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1)
            return false;
    }
    return true;
}

// What a change-on-disk check finds: the file's metadata, and its digest when the fingerprint moved.
struct Probe
{
    MarkdownFileMetadata metadata;
    bool exists = false;
    std::optional<QByteArray> hash;
    // The file only grew since its text was loaded: what it gained.
    std::optional<TextFileIO::Growth> growth;
};

// Whether the fresh metadata tells of another state of the file, or of another file at the path.
bool movedFrom(const std::optional<MarkdownFileMetadata>& known, const MarkdownFileMetadata& fresh)
{
    return !known || known->fingerprint() != fresh.fingerprint() || !known->isSameFile(fresh);
}

} // namespace

struct TextFileDocument::Load
{
    TextFileIO::EditableLoad file;
    TextDigest digest;
    bool editorKeepsText = true;
};

TextFileDocument::TextFileDocument(const QString& path, QObject* parent)
    : QObject(parent), m_path(path),
      m_writer([](const QString& file, const QByteArray& bytes,
                  const std::optional<TextFileWriter::LoadedFile>& loaded,
                  SaveMode mode) { return TextFileWriter::save(file, bytes, loaded, mode); }),
      m_watchDelay(new QTimer(this))
{
    // A program writing a file often does it in several steps: one look after the burst.
    m_watchDelay->setSingleShot(true);
    m_watchDelay->setInterval(50);
    connect(m_watchDelay, &QTimer::timeout, this, &TextFileDocument::changed);
    connect(&FileWatchHub::shared(), &FileWatchHub::changed, this, [this](const QString& path) {
        if (path == m_path || path == QFileInfo(m_path).absolutePath())
            m_watchDelay->start();
    });
    watch();
    refresh();
}

TextFileDocument::~TextFileDocument()
{
    FileWatchHub::shared().unwatchAll(this);
    HeapPolicy::releaseInBackground(std::move(m_text));
}

void TextFileDocument::watch()
{
    // A file replaced by a rename, or deleted and made again, is a new file to the system: it is
    // watched afresh, and its folder tells when it comes back.
    FileWatchHub& hub = FileWatchHub::shared();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (QFileInfo(folder).isDir())
        hub.watch(this, folder);
    if (QFileInfo::exists(m_path))
        hub.watch(this, m_path);
}

void TextFileDocument::changed()
{
    watch();
    refresh();
}

void TextFileDocument::setErrorMessage(const std::optional<QString>& message)
{
    m_errorMessage = message;
}

void TextFileDocument::clearErrorMessage()
{
    if (!m_errorMessage)
        return;
    m_errorMessage.reset();
    Q_EMIT stateChanged();
}

void TextFileDocument::setBuffer(const TextFileBuffer* buffer)
{
    // A buffer that goes takes the user's text with it: the view that owned it is going too.
    if (!buffer)
        m_textInBuffer = false;
    m_buffer = buffer;
}

QString TextFileDocument::savedText() const
{
    if (!m_textInBuffer)
        return m_text;
    return m_check.isDirty() ? QString() : m_buffer->text();
}

QString TextFileDocument::currentText() const
{
    return m_textInBuffer ? m_buffer->text() : m_text;
}

UnsavedEditCheck::Reader TextFileDocument::reader() const
{
    if (m_textInBuffer)
        return [buffer = m_buffer](qsizetype from, qsizetype to) { return buffer->text(from, to); };
    return [this](qsizetype from, qsizetype to) { return m_text.mid(from, to - from); };
}

void TextFileDocument::noteEdit(qsizetype position, qsizetype removed, qsizetype added)
{
    if (!m_buffer)
        return;
    // Edits reach only a buffer that holds the text; from the first one on it is the user's text.
    if (!m_textInBuffer) {
        m_textInBuffer = true;
        HeapPolicy::releaseInBackground(std::move(m_text));
        m_text = QString();
    }
    const bool wasDirty = m_check.isDirty();
    if (m_state == State::saving)
        m_state = State::savingEdited;
    m_check.noteEdit(m_savedDigest, position, removed, added, m_buffer->length(), reader());
    if (m_check.isDirty() != wasDirty)
        Q_EMIT stateChanged();
}

void TextFileDocument::noteTextShown()
{
    const bool wasDirty = m_check.isDirty();
    m_check.reset(m_savedDigest.length());
    if (m_buffer && !m_textInBuffer) {
        m_textInBuffer = true;
        HeapPolicy::releaseInBackground(std::move(m_text));
        m_text = QString();
    }
    if (wasDirty)
        Q_EMIT stateChanged();
}

void TextFileDocument::noteTextHidden()
{
    if (!m_textInBuffer)
        return;
    // Nothing is unsaved (the view lets the text go only then): the buffer holds the saved text.
    m_text = m_buffer->text();
    m_textInBuffer = false;
}

// Loading

void TextFileDocument::refresh()
{
    if (isSaving()) {
        // The write's own outcome comes first; the look follows it.
        m_refreshAfterSave = true;
        return;
    }
    const int generation = ++m_refreshGeneration;
    const QString path = m_path;
    const std::optional<MarkdownFileMetadata> known = m_metadata;
    // A clean text whose line breaks' style is settled (it has a first break) may take what the file
    // gained at its end instead of a whole new read: a log that grows is shown as it grows.
    const std::optional<QByteArray> grownFrom =
        known && m_state == State::idle && !isDirty() && m_content == Content::text && m_savedLineCount > 1
            ? m_hash
            : std::nullopt;
    BackgroundTask::run(
        this,
        [path, known, grownFrom, codec = m_codec] {
            Probe probe;
            probe.metadata = MarkdownFileMetadata::read(path);
            probe.exists = QFileInfo::exists(path);
            if (!probe.exists || !movedFrom(known, probe.metadata))
                return probe;
            if (grownFrom && known->isSameFile(probe.metadata) &&
                probe.metadata.byteCount > known->byteCount) {
                probe.growth = TextFileIO::readGrowth(path, qint64(known->byteCount), *grownFrom, codec);
                if (probe.growth && !editorKeepsText(probe.growth->tail))
                    probe.growth.reset();
            }
            probe.hash = probe.growth ? std::optional(probe.growth->hash) : TextFileWriter::hashOfFile(path);
            return probe;
        },
        [this, generation, known, grownFrom](const Probe& probe) {
            if (generation != m_refreshGeneration)
                return;
            if (isSaving()) {
                m_refreshAfterSave = true;
                Q_EMIT refreshed();
                return;
            }
            const bool moved = movedFrom(m_metadata, probe.metadata);
            // Same bytes under a new time (a touch, a copy that kept the content): nothing to show. The
            // same bytes in another file are another file, which a save would write into.
            const bool sameBytes = m_metadata && probe.exists && m_hash && probe.hash == m_hash &&
                                   m_metadata->isSameFile(probe.metadata);
            if (m_state != State::reverting && (!moved || sameBytes)) {
                if (moved)
                    m_metadata = probe.metadata;
                if (sameBytes && m_diskChange != DiskChange::none) {
                    // The change went back to what was loaded.
                    m_diskChange = DiskChange::none;
                    if (m_errorMessage == changedOnDiskMessage)
                        setErrorMessage(std::nullopt);
                    Q_EMIT stateChanged();
                }
                Q_EMIT refreshed();
                return;
            }
            if (isDirty()) {
                // Never reload over the user's text; note what happened to the file instead.
                if (m_metadata) {
                    m_diskChange = !probe.exists && m_hash ? DiskChange::deleted : DiskChange::changed;
                    setErrorMessage(changedOnDiskMessage);
                    Q_EMIT stateChanged();
                }
                Q_EMIT refreshed();
                return;
            }
            // Still the text the growth was measured from.
            if (probe.growth && m_state == State::idle && m_content == Content::text && m_hash == grownFrom &&
                m_metadata == known) {
                applyGrowth(probe.metadata, *probe.growth);
                Q_EMIT refreshed();
                return;
            }
            read(probe.metadata, generation);
        },
        BackgroundTask::onDisk());
}

void TextFileDocument::read(const MarkdownFileMetadata& fresh, int generation)
{
    const QString path = m_path;
    BackgroundTask::run(
        this,
        [path] {
            Load load;
            load.file = TextFileIO::readEditable(path);
            load.digest = TextDigest(load.file.text);
            load.editorKeepsText = editorKeepsText(load.file.text);
            return load;
        },
        [this, generation, fresh](const Load& load) {
            if (generation != m_refreshGeneration)
                return;
            applyLoad(fresh, load);
            Q_EMIT refreshed();
        },
        BackgroundTask::onDisk());
}

void TextFileDocument::applyGrowth(const MarkdownFileMetadata& fresh, const TextFileIO::Growth& growth)
{
    m_savedDigest.append(growth.tail);
    m_savedLineCount += growth.tail.count(QLatin1Char('\n'));
    m_metadata = fresh;
    // The size of what was read, which the next growth is measured from: the file may have grown
    // between the look at its size and the read.
    m_metadata->byteCount = quint64(growth.byteCount);
    m_hash = growth.hash;
    if (!m_textInBuffer)
        m_text += growth.tail;
    m_check.reset(m_savedDigest.length());
    Q_EMIT textAppended(growth.tail);
}

void TextFileDocument::applyLoad(const MarkdownFileMetadata& fresh, const Load& load)
{
    if (isDirty()) {
        // The user began typing while the new text was being read.
        if (m_state == State::reverting)
            m_state = State::idle;
        m_diskChange = DiskChange::changed;
        setErrorMessage(changedOnDiskMessage);
        Q_EMIT stateChanged();
        return;
    }
    using Status = TextFileIO::EditableLoad::Status;
    // A revert whose text the document still held has shown it already; only a new text needs showing
    // again. One whose text only the buffer held shows what was read now.
    const bool reverting = m_state == State::reverting;
    m_state = State::idle;
    const bool textChanged =
        load.digest != m_savedDigest || m_content == Content::unloaded || (reverting && m_textInBuffer);
    m_metadata = fresh;
    m_codec = load.file.codec;
    m_diskChange = DiskChange::none;
    switch (load.file.status) {
    case Status::loaded:
        m_hash = load.file.hash;
        m_content = load.editorKeepsText ? Content::text : Content::readOnlyText;
        setErrorMessage(load.editorKeepsText ? std::nullopt : std::optional<QString>(readOnlyTextMessage));
        break;
    case Status::missing:
        m_hash.reset();
        m_content = Content::missing;
        setErrorMessage(missingMessage);
        break;
    case Status::unreadable:
        m_hash.reset();
        m_content = Content::unreadable;
        setErrorMessage(cannotReadMessage);
        break;
    }
    const bool loaded = load.file.status == Status::loaded;
    m_savedDigest = loaded ? load.digest : TextDigest();
    m_savedLineCount = loaded ? load.file.lineCount : 1;
    if (textChanged) {
        // The view shows the new text from here on; the buffer holds the old one until then.
        HeapPolicy::releaseInBackground(std::move(m_text));
        m_text = loaded ? load.file.text : QString();
        m_textInBuffer = false;
    }
    m_check.reset(m_savedDigest.length());
    Q_EMIT stateChanged();
    if (textChanged)
        Q_EMIT textReloaded();
}

void TextFileDocument::revert()
{
    // The write under way is the user's text; the pane offers no revert while it runs either.
    if (isSaving())
        return;
    m_check.reset(m_savedDigest.length());
    m_diskChange = DiskChange::none;
    setErrorMessage(std::nullopt);
    m_state = State::reverting;
    Q_EMIT stateChanged();
    // The last loaded text at once when the document still holds it, then whatever the disk holds now.
    if (!m_textInBuffer)
        Q_EMIT textReloaded();
    refresh();
}

void TextFileDocument::adoptEditsMadeOn(const std::optional<QByteArray>& loadedHash)
{
    if (loadedHash == m_hash || !isLoaded())
        return;
    // The writer compares the file with this digest, so a save now reports the change and asks.
    m_hash = loadedHash;
    m_diskChange = DiskChange::changed;
    setErrorMessage(changedOnDiskMessage);
    Q_EMIT stateChanged();
}

// Saving

void TextFileDocument::save(SaveMode mode, std::function<void(SaveResult)> done)
{
    if (isSaving()) {
        if (done)
            done(SaveResult::busy);
        return;
    }
    if (!isDirty()) {
        if (done)
            done(SaveResult::nothingToSave);
        return;
    }
    startSave(mode, std::move(done));
}

void TextFileDocument::startSave(SaveMode mode, std::function<void(SaveResult)> done)
{
    m_state = State::saving;
    setErrorMessage(std::nullopt);
    Q_EMIT stateChanged();
    const QString text = currentText();
    const int generation = ++m_saveGeneration;
    std::optional<TextFileWriter::LoadedFile> loaded;
    if (m_metadata)
        loaded = TextFileWriter::LoadedFile{*m_metadata, m_hash};
    m_pendingWrite = BackgroundTask::run(
        this,
        [writer = m_writer, path = m_path, codec = m_codec, text, loaded, mode] {
            Written written;
            written.outcome = writer(path, codec.encode(text), loaded, mode);
            if (written.outcome.status == TextFileWriter::SaveOutcome::Status::written) {
                written.digest = TextDigest(text);
                written.lineCount = TextFileIO::lineCountOf(text);
            }
            return written;
        },
        [this, generation, done = std::move(done)](const Written& written) {
            const SaveResult result = applySave(generation, written);
            if (done)
                done(result);
        },
        BackgroundTask::onDisk());
}

TextFileDocument::SaveResult TextFileDocument::saveAndWait(SaveMode mode, std::chrono::milliseconds limit)
{
    // The UI thread waits here without handling events, as the window is about to go; a short sleep
    // between looks keeps the wait from taking a core. A disk that does not answer (a hung mount, a
    // device that blocks) must not hold the window for good: past `limit` the caller keeps the edits
    // another way.
    const QDeadlineTimer deadline(limit);
    const auto written = [this, &deadline] {
        while (!m_pendingWrite.isFinished()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    };
    if (isSaving() && m_pendingWrite.isValid()) {
        if (!written())
            return SaveResult::timedOut;
        applySave(m_saveGeneration, m_pendingWrite.result());
    }
    if (!isDirty())
        return SaveResult::nothingToSave;
    startSave(mode, {});
    const int generation = m_saveGeneration;
    if (!written())
        return SaveResult::timedOut;
    return applySave(generation, m_pendingWrite.result());
}

TextFileDocument::SaveResult TextFileDocument::applySave(int generation, const Written& written)
{
    // Each write is applied once, whether its continuation or a waiting caller gets there first.
    if (generation != m_saveGeneration || !isSaving())
        return m_lastSaveResult;
    const bool editedMeanwhile = m_state == State::savingEdited;
    m_state = State::idle;
    m_pendingWrite = {};
    const TextFileWriter::SaveOutcome& outcome = written.outcome;
    using Status = TextFileWriter::SaveOutcome::Status;
    SaveResult result = SaveResult::failed;
    switch (outcome.status) {
    case Status::written: {
        result = SaveResult::written;
        m_savedDigest = written.digest;
        m_savedLineCount = written.lineCount;
        m_metadata = outcome.metadata;
        m_hash = outcome.hash;
        m_content = Content::text;
        m_diskChange = DiskChange::none;
        setErrorMessage(std::nullopt);
        if (!editedMeanwhile) {
            m_check.reset(m_savedDigest.length());
            break;
        }
        // Text typed while the write ran is measured against what was written.
        m_check.recheck(m_savedDigest, m_textInBuffer ? m_buffer->length() : m_text.size(), reader());
        break;
    }
    case Status::changedOnDisk:
        result = SaveResult::changedOnDisk;
        m_diskChange = DiskChange::changed;
        setErrorMessage(changedOnDiskMessage);
        break;
    case Status::deletedOnDisk:
        result = SaveResult::deletedOnDisk;
        m_diskChange = DiskChange::deleted;
        setErrorMessage(changedOnDiskMessage);
        break;
    case Status::failed:
        // A write that reached the file and failed left it as it now is: that is ours, not another
        // program's change, and the next save may go over it.
        if (outcome.leftOnDisk && m_metadata) {
            m_metadata = outcome.leftOnDisk->metadata;
            m_hash = outcome.leftOnDisk->hash;
        }
        setErrorMessage(outcome.error.description());
        break;
    }
    m_lastSaveResult = result;
    Q_EMIT stateChanged();
    if (std::exchange(m_refreshAfterSave, false))
        refresh();
    return result;
}
