#include "preview/editor/TextFileDocument.h"

#include "files/FileWatchHub.h"
#include "platform/BackgroundTask.h"
#include "platform/DiskLook.h"
#include "platform/HeapPolicy.h"
#include "platform/TextUtils.h"
#include "preview/editor/CodeTextDocumentLayout.h"
#include "preview/editor/SlicedTextCopy.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <utility>

const QString TextFileDocument::changedOnDiskMessage = QStringLiteral("Changed on disk");
const QString TextFileDocument::cannotReadMessage = QStringLiteral("Cannot read UTF-8");
const QString TextFileDocument::missingMessage = QStringLiteral("File is missing");
const QString TextFileDocument::readOnlyTextMessage = QStringLiteral("Read-only: has unsupported characters");
const QString TextFileDocument::lineTooLongMessage = QStringLiteral("Read-only: has a line too long to edit");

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

struct TextFileDocument::Observed
{
    Content content;
    Activity activity;
    DiskChange diskChange;
    bool editing;
    bool dirty;
    bool queuedSave;
    bool keeping;
    std::optional<QString> error;
    bool operator==(const Observed&) const = default;
};

class TextFileDocument::StateNotice
{
public:
    explicit StateNotice(TextFileDocument& document) : m_document(document), m_before(document.observed())
    {
        ++m_document.m_noticeDepth;
    }
    ~StateNotice()
    {
        if (--m_document.m_noticeDepth == 0 && m_document.observed() != m_before)
            Q_EMIT m_document.stateChanged();
    }
    Q_DISABLE_COPY_MOVE(StateNotice)

private:
    TextFileDocument& m_document;
    const Observed m_before;
};

TextFileDocument::Observed TextFileDocument::observed() const
{
    return Observed{m_content, m_activity,    m_diskChange, m_isEditing, isDirty(), m_queuedSave.has_value(),
                    m_keeping, m_errorMessage};
}

struct TextFileDocument::Load
{
    TextFileIO::EditableLoad file;
    TextDigest digest;
    bool editorKeepsText = true;
    bool lineTooLong = false;
};

TextFileDocument::TextFileDocument(const QString& path, QObject* parent)
    : QObject(parent), m_path(path), m_text(new QTextDocument(this)),
      m_writer([](const QString& file, const QByteArray& bytes,
                  const std::optional<TextFileWriter::LoadedFile>& loaded,
                  SaveMode mode) { return TextFileWriter::save(file, bytes, loaded, mode); }),
      m_reader([](const QString& file) { return TextFileIO::readEditable(file); }),
      m_filler([this](const QString& text, qsizetype, qsizetype, std::function<void()> done) {
          m_text->setPlainText(text);
          done();
      }),
      m_appender([this](const QString& tail, std::function<void()> done) {
          QTextCursor end(m_text);
          end.movePosition(QTextCursor::End);
          end.insertText(tail);
          done();
      }),
      m_watchDelay(new QTimer(this))
{
    // The code editor lays its text out as plain lines; it can only show a document laid out so.
    m_text->setDocumentLayout(new CodeTextDocumentLayout(m_text));
    m_text->setUndoRedoEnabled(false);
    connect(m_text, &QTextDocument::contentsChange, this, &TextFileDocument::textChanged);
    // A program writing a file often does it in several steps: one look 50 ms after the first change,
    // which takes in the steps that came meanwhile. Not 50 ms after the last: a file changed more often
    // than that (a busy log) would then not be looked at until its writer paused.
    m_watchDelay->setSingleShot(true);
    m_watchDelay->setInterval(50);
    connect(m_watchDelay, &QTimer::timeout, this, &TextFileDocument::changed);
    connect(&FileWatchHub::shared(), &FileWatchHub::changed, this, [this](const QString& changedPath) {
        if ((changedPath == m_path || changedPath == QFileInfo(m_path).absolutePath()) &&
            !m_watchDelay->isActive())
            m_watchDelay->start();
    });
    watch();
    refresh();
}

TextFileDocument::~TextFileDocument()
{
    FileWatchHub::shared().unwatchAll(this);
}

void TextFileDocument::stop()
{
    // A save asked for is written, whatever happens to the text from now on.
    takeTextNow();
    m_watching = false;
    FileWatchHub::shared().unwatchAll(this);
    disconnect(m_watchDelay, nullptr, this, nullptr);
    disconnect(m_text, nullptr, this, nullptr);
    ++m_refreshGeneration;
    ++m_saveGeneration;
    m_filler = [](const QString&, qsizetype, qsizetype, std::function<void()>) {};
    m_queuedSave.reset();
    m_stepBehindSave.reset();
    m_finishStep = {};
}

void TextFileDocument::watch()
{
    // A file replaced by a rename, or deleted and made again, is a new file to the system: it is
    // watched afresh, and its folder tells when it comes back.
    // What stands there is looked at on the lane of the file's mount, never on this thread: a mount
    // that stopped answering leaves the file unwatched.
    struct Standing
    {
        bool folder = false;
        bool file = false;
    };
    const QString path = m_path;
    const QString folder = QFileInfo(m_path).absolutePath();
    const auto watchWhatStands = [this, path, folder](const Standing& standing) {
        if (path != m_path || !m_watching)
            return;
        FileWatchHub& hub = FileWatchHub::shared();
        if (standing.folder)
            hub.watch(this, folder);
        if (standing.file)
            hub.watch(this, path);
    };
    const std::optional<Standing> standing = DiskLook::within<Standing>(
        this, path,
        [path, folder] {
            return Standing{QFileInfo(folder).isDir(), QFileInfo::exists(path)};
        },
        watchWhatStands);
    if (standing)
        watchWhatStands(*standing);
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

std::optional<QString> TextFileDocument::busyReason() const
{
    switch (m_activity) {
    case Activity::idle:
        return m_queuedSave ? std::optional<QString>(QStringLiteral("Saving…")) : std::nullopt;
    case Activity::loading:
    case Activity::filling:
        return QStringLiteral("Loading…");
    case Activity::rereading:
        return QStringLiteral("Reloading…");
    case Activity::reverting:
    case Activity::revertFilling:
        return QStringLiteral("Reverting…");
    case Activity::saving:
        return QStringLiteral("Saving…");
    case Activity::pasting:
        return m_queuedSave ? QStringLiteral("Saving after the paste…") : QStringLiteral("Pasting…");
    case Activity::restoring:
        return m_queuedSave ? QStringLiteral("Saving after the restore…") : QStringLiteral("Restoring…");
    }
    return std::nullopt;
}

TextFileDocument::Permission TextFileDocument::allows(Action action) const
{
    const auto no = [](Refusal why) { return Permission{why}; };
    const Permission yes;
    // A step under way is waited for: a revert's, a save's, or any other.
    const auto waitFor = [this, &no] {
        if (isReverting())
            return no(Refusal::reverting);
        return no(isSaving() ? Refusal::saving : Refusal::busy);
    };
    // A look at the disk under way changes nothing unless the text is clean, and then only by a
    // reload the user waits for; every other step is waited for.
    const bool settled = (m_activity == Activity::idle || m_activity == Activity::rereading) && !m_queuedSave;
    switch (action) {
    case Action::beginEditing:
        if (!isLoaded())
            return no(Refusal::busy);
        // Only text the editor holds unchanged, or a file to be made; never one that exists but
        // cannot be read as UTF-8, which new text must never overwrite.
        if (m_content != Content::text && m_content != Content::missing)
            return no(Refusal::notEditable);
        return settled ? yes : waitFor();
    case Action::type:
        // A read replaces the text when it lands and a step is putting text in: a key then would be
        // lost or land in the middle of it. While a write runs the text may change; it stays unsaved.
        // While a copy is kept for a signal, a key would be in no copy when the application ends.
        if (!m_isEditing)
            return no(Refusal::notEditing);
        if (m_keeping || m_stepBehindSave)
            return no(Refusal::busy);
        if (m_activity == Activity::idle || m_activity == Activity::saving ||
            m_activity == Activity::rereading)
            return yes;
        return waitFor();
    case Action::save:
        // Edits a revert threw away are not dirty: they are never written. A paste or restore under
        // way is saved once all of it is in.
        if (isReverting())
            return no(Refusal::reverting);
        if (isSaving())
            return no(Refusal::saving);
        if (!isDirty())
            return no(Refusal::clean);
        return m_isEditing ? yes : no(Refusal::notEditing);
    case Action::revert:
        if (isReverting())
            return no(Refusal::reverting);
        if (!isDirty())
            return no(Refusal::clean);
        return m_activity == Activity::idle && !m_queuedSave ? yes : waitFor();
    case Action::finishEditing:
        // Nothing unsaved may leave edit mode, nor a text still on its way in or out.
        if (!m_isEditing)
            return no(Refusal::notEditing);
        if (isDirty())
            return no(Refusal::unsaved);
        return m_activity == Activity::idle && !m_queuedSave ? yes : waitFor();
    case Action::leave:
        return isDirty() ? no(Refusal::unsaved) : yes;
    }
    return no(Refusal::busy);
}

// The text

QString TextFileDocument::source() const
{
    if (m_aside)
        return *m_aside;
    // Block by block: toPlainText() would turn no-break spaces into spaces.
    QString text;
    text.reserve(m_text->characterCount());
    for (QTextBlock block = m_text->begin(); block.isValid(); block = block.next()) {
        if (block != m_text->begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

qsizetype TextFileDocument::length() const
{
    if (m_aside)
        return m_aside->size();
    return m_text->characterCount() - 1;
}

UnsavedEditCheck::Reader TextFileDocument::reader() const
{
    return [text = m_text](qsizetype from, qsizetype to) {
        QTextCursor cursor(text);
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    };
}

void TextFileDocument::textChanged(int position, int removed, int added)
{
    // The document's own fill is the text read, no edit.
    if (m_filling)
        return;
    const StateNotice notice(*this);
    if (m_activity == Activity::saving)
        m_editedDuringSave = true;
    m_check.noteEdit(m_savedDigest, position, removed, added, length(), reader());
}

void TextFileDocument::fillWith(const QString& text, qsizetype lineCount, qsizetype longestLine,
                                std::function<void()> then)
{
    {
        const StateNotice notice(*this);
        m_activity = m_activity == Activity::reverting ? Activity::revertFilling : Activity::filling;
    }
    m_filling = true;
    m_keepAside = false;
    const bool undo = m_text->isUndoRedoEnabled();
    m_text->setUndoRedoEnabled(false);
    m_filler(text, lineCount, longestLine,
             [this, undo, kept = text, lineCount, longestLine, then = std::move(then)]() mutable {
                 m_filling = false;
                 m_text->setUndoRedoEnabled(undo);
                 if (std::exchange(m_keepAside, false)) {
                     m_aside = std::move(kept);
                     m_asideLines = lineCount;
                     m_asideLongest = longestLine;
                 } else {
                     m_aside.reset();
                     // Its buffer, the size of the file and more, may be the last one left.
                     HeapPolicy::releaseInBackground(std::exchange(kept, QString()));
                 }
                 then();
             });
}

void TextFileDocument::keepTextAside()
{
    m_keepAside = true;
    // A text it held before goes: nothing is kept twice.
    if (m_text->characterCount() > 1)
        m_text->clear();
}

// Edit mode

bool TextFileDocument::beginEditing()
{
    if (m_isEditing)
        return true;
    if (!allows(Action::beginEditing))
        return false;
    if (m_lineTooLong) {
        // Edit stays offered and says why the text stays read-only: each keystroke lays its whole line
        // out again, and handing such a line to the editor alone held the window for seconds.
        if (m_errorMessage != lineTooLongMessage) {
            const StateNotice notice(*this);
            setErrorMessage(lineTooLongMessage);
        }
        return false;
    }
    if (m_aside) {
        // The text kept as read goes in first, as a text read goes in; edit mode begins once all of it
        // is. A look at the disk under way would put another text in meanwhile: it is made again after.
        m_enteringEditMode = true;
        if (m_activity == Activity::rereading) {
            ++m_refreshGeneration;
            m_refreshAfterStep = true;
        }
        const QString text = *m_aside;
        fillWith(text, m_asideLines, m_asideLongest, [this] {
            {
                const StateNotice notice(*this);
                m_enteringEditMode = false;
                m_activity = Activity::idle;
                m_isEditing = true;
                setErrorMessage(std::nullopt);
                m_text->setUndoRedoEnabled(true);
            }
            if (std::exchange(m_refreshAfterStep, false))
                refresh();
        });
        return true;
    }
    const StateNotice notice(*this);
    m_isEditing = true;
    setErrorMessage(std::nullopt);
    m_text->setUndoRedoEnabled(true);
    return true;
}

bool TextFileDocument::finishEditing()
{
    if (!m_isEditing)
        return true;
    if (!allows(Action::finishEditing))
        return false;
    const StateNotice notice(*this);
    m_isEditing = false;
    setErrorMessage(std::nullopt);
    return true;
}

// Loading

void TextFileDocument::refresh()
{
    switch (m_activity) {
    case Activity::saving:
    case Activity::filling:
    case Activity::revertFilling:
    case Activity::pasting:
    case Activity::restoring:
        // The step's own outcome comes first; the look follows it.
        m_refreshAfterStep = true;
        return;
    case Activity::reverting:
    case Activity::loading:
    case Activity::rereading:
    case Activity::idle:
        break;
    }
    if (m_queuedSave) {
        m_refreshAfterStep = true;
        return;
    }
    const int generation = ++m_refreshGeneration;
    const QString path = m_path;
    const std::optional<MarkdownFileMetadata> known = m_metadata;
    // A clean text whose line breaks' style is settled (it has a first break) may take what the file
    // gained at its end instead of a whole new read: a log that grows is shown as it grows.
    const std::optional<QByteArray> grownFrom =
        known && m_activity == Activity::idle && !isDirty() && m_content == Content::text && hasLineBreak()
            ? m_hash
            : std::nullopt;
    // The ends of the bytes that text came from, when they are those bytes: the growth is then read
    // by what it adds alone.
    std::optional<TextFileIO::LoadedBytes> grownFromBytes;
    if (grownFrom && m_loadedBytes && m_loadedBytes->digest && m_loadedBytes->hash() == *grownFrom)
        grownFromBytes = m_loadedBytes;
    BackgroundTask::run(
        this,
        [path, known, grownFrom, grownFromBytes, codec = m_codec] {
            Probe probe;
            probe.metadata = MarkdownFileMetadata::read(path);
            probe.exists = QFileInfo::exists(path);
            if (!probe.exists || !movedFrom(known, probe.metadata))
                return probe;
            if (grownFrom && known->isSameFile(probe.metadata) &&
                probe.metadata.byteCount > known->byteCount) {
                probe.growth = grownFromBytes ? TextFileIO::readGrowth(path, *grownFromBytes, codec)
                                              : TextFileIO::readGrowth(path, qint64(known->byteCount),
                                                                       *grownFrom, codec);
                if (probe.growth && !editorKeepsText(probe.growth->tail))
                    probe.growth.reset();
                // A writer that appended again between the look at the size and the read: the read took
                // those bytes too, and the file's time is theirs, newer than the one looked at. Taken
                // as it stands after the read, so that the next look does not count those bytes as a
                // change of the same size, which only a digest of the whole file would settle.
                if (probe.growth) {
                    const MarkdownFileMetadata after = MarkdownFileMetadata::read(path);
                    if (after.isSameFile(probe.metadata) &&
                        qint64(after.byteCount) == probe.growth->byteCount)
                        probe.metadata = after;
                }
            }
            // A growth's digest is resumed where the text is: the old bytes are not read again here.
            if (!probe.growth)
                probe.hash = TextFileWriter::hashOfFile(path);
            return probe;
        },
        [this, generation, known, grownFrom](const Probe& probe) {
            if (generation != m_refreshGeneration)
                return;
            std::optional<StateNotice> notice(std::in_place, *this);
            if (m_activity == Activity::saving || m_queuedSave) {
                m_refreshAfterStep = true;
                Q_EMIT refreshed();
                return;
            }
            const bool reverting = m_activity == Activity::reverting;
            const bool loading = m_content == Content::unloaded;
            const bool moved = movedFrom(m_metadata, probe.metadata);
            // Same bytes under a new time (a touch, a copy that kept the content): nothing to show. The
            // same bytes in another file are another file, which a save would write into.
            const bool sameBytes = m_metadata && probe.exists && m_hash && probe.hash == m_hash &&
                                   m_metadata->isSameFile(probe.metadata);
            if (!reverting && !loading && (!moved || sameBytes)) {
                if (moved)
                    m_metadata = probe.metadata;
                if (sameBytes && m_diskChange != DiskChange::none) {
                    // The change went back to what was loaded.
                    m_diskChange = DiskChange::none;
                    if (m_errorMessage == changedOnDiskMessage)
                        setErrorMessage(std::nullopt);
                }
                if (m_activity == Activity::rereading)
                    m_activity = Activity::idle;
                notice.reset();
                Q_EMIT refreshed();
                return;
            }
            if (isDirty() && !reverting) {
                // Never reload over the user's text; note what happened to the file instead.
                if (m_metadata) {
                    m_diskChange = !probe.exists && m_hash ? DiskChange::deleted : DiskChange::changed;
                    setErrorMessage(changedOnDiskMessage);
                }
                if (m_activity == Activity::rereading)
                    m_activity = Activity::idle;
                notice.reset();
                Q_EMIT refreshed();
                return;
            }
            // Still the text the growth was measured from.
            if (probe.growth && !reverting && !loading && m_activity == Activity::idle &&
                m_content == Content::text && m_hash == grownFrom && m_metadata == known) {
                applyGrowth(probe.metadata, *probe.growth);
                return;
            }
            if (!reverting && !loading)
                m_activity = Activity::rereading;
            notice.reset();
            read(probe.metadata, generation);
        },
        BackgroundTask::onDisk(m_path));
}

void TextFileDocument::applyGrowth(const MarkdownFileMetadata& fresh, const TextFileIO::Growth& growth)
{
    // What the file gained goes in as the file's text, not as an edit; it becomes part of the saved
    // text once it is all in.
    {
        const StateNotice notice(*this);
        m_activity = Activity::filling;
    }
    m_filling = true;
    const bool undo = m_text->isUndoRedoEnabled();
    m_text->setUndoRedoEnabled(false);
    // The tail's first line continues the text's last one.
    const qsizetype firstLine = growth.tail.indexOf(QLatin1Char('\n'));
    const qsizetype lastLine = m_aside ? m_aside->size() - m_aside->lastIndexOf(QLatin1Char('\n')) - 1
                                       : m_text->lastBlock().length() - 1;
    m_lineTooLong = m_lineTooLong || TextUtils::hasLineLongerThan(growth.tail, editableLineLimit) ||
                    lastLine + (firstLine < 0 ? growth.tail.size() : firstLine) > editableLineLimit;
    const auto gained = [this, fresh, growth, undo] {
        {
            const StateNotice notice(*this);
            m_filling = false;
            m_text->setUndoRedoEnabled(undo);
            m_savedDigest.append(growth.tail);
            m_metadata = fresh;
            // The size of what was read, which the next growth is measured from: the file may have
            // grown between the look at its size and the read.
            m_metadata->byteCount = quint64(growth.byteCount);
            if (!m_loadedBytes)
                m_loadedBytes.emplace();
            TextFileIO::grow(*m_loadedBytes, growth);
            // Without a digest to resume (never so: a growth read by its ends alone came from one) the
            // bytes are unknown, and a save asks before it writes over them.
            m_hash = m_loadedBytes->digest ? std::optional(m_loadedBytes->hash()) : std::nullopt;
            m_check.reset(m_savedDigest.length());
            m_activity = Activity::idle;
        }
        Q_EMIT textAppended();
        Q_EMIT refreshed();
        if (std::exchange(m_refreshAfterStep, false))
            refresh();
    };
    if (!m_aside) {
        m_appender(growth.tail, gained);
        return;
    }
    // Kept as read, the text takes what the file gained as it is.
    qsizetype line = lastLine;
    for (const QChar c : growth.tail) {
        if (c == QLatin1Char('\n')) {
            m_asideLongest = std::max(m_asideLongest, line);
            line = 0;
            ++m_asideLines;
        } else {
            ++line;
        }
    }
    m_asideLongest = std::max(m_asideLongest, line);
    m_aside->append(growth.tail);
    gained();
}

bool TextFileDocument::hasLineBreak() const
{
    return m_aside ? m_aside->contains(QLatin1Char('\n')) : m_text->blockCount() > 1;
}

void TextFileDocument::read(const MarkdownFileMetadata& fresh, int generation)
{
    BackgroundTask::run(
        this,
        [reader = m_reader, path = m_path] {
            Load load;
            load.file = reader(path);
            load.digest = TextDigest(load.file.text);
            load.editorKeepsText = editorKeepsText(load.file.text);
            load.lineTooLong = TextUtils::hasLineLongerThan(load.file.text, editableLineLimit);
            return load;
        },
        [this, generation, fresh](Load& load) {
            if (generation != m_refreshGeneration)
                return;
            applyLoad(fresh, std::move(load));
        },
        BackgroundTask::onDisk(m_path));
}

void TextFileDocument::applyLoad(const MarkdownFileMetadata& fresh, Load&& load)
{
    const bool reverting = m_activity == Activity::reverting;
    if (isDirty() && !reverting) {
        // The user began typing while the new text was being read. A save or a paste begun since goes
        // on.
        {
            const StateNotice notice(*this);
            if (m_activity == Activity::rereading)
                m_activity = Activity::idle;
            m_diskChange = DiskChange::changed;
            setErrorMessage(changedOnDiskMessage);
        }
        Q_EMIT refreshed();
        return;
    }
    using Status = TextFileIO::EditableLoad::Status;
    const bool loaded = load.file.status == Status::loaded;
    // Until the text is in, the document keeps saying what it held: the text read becomes the saved
    // text only once the document holds it.
    const qsizetype lines = loaded ? load.file.lineCount : 1;
    const qsizetype longest = loaded ? load.file.longestLine : 0;
    const QString text = loaded ? load.file.text : QString();
    // The load is moved, not copied, from the worker's result to the document: a copy of a long text's
    // digest is a fresh block of memory that this thread would page in.
    fillWith(text, lines, longest, [this, fresh, load = std::move(load)]() mutable {
        // The text read is in the document now: its buffer, the size of the file and more, goes on a
        // worker.
        HeapPolicy::releaseInBackground(std::exchange(load.file.text, QString()));
        std::optional<StateNotice> notice(std::in_place, *this);
        const bool loaded = load.file.status == Status::loaded;
        m_metadata = fresh;
        m_codec = load.file.codec;
        m_diskChange = DiskChange::none;
        m_lineTooLong = loaded && load.lineTooLong;
        switch (load.file.status) {
        case Status::loaded:
            m_hash = load.file.hash;
            m_loadedBytes = load.file.bytes;
            m_content = load.editorKeepsText ? Content::text : Content::readOnlyText;
            setErrorMessage(load.editorKeepsText ? std::nullopt
                                                 : std::optional<QString>(readOnlyTextMessage));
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
        m_savedDigest = loaded ? std::move(load.digest) : TextDigest();
        m_check.reset(m_savedDigest.length());
        if (m_isEditing && m_content != Content::text && m_content != Content::missing)
            m_isEditing = false;
        m_activity = Activity::idle;
        notice.reset();
        Q_EMIT textReloaded();
        Q_EMIT refreshed();
        if (std::exchange(m_refreshAfterStep, false))
            refresh();
    });
}

bool TextFileDocument::revert()
{
    // The write under way is the user's text, and a text on its way in ends first.
    if (!allows(Action::revert))
        return false;
    const StateNotice notice(*this);
    m_diskChange = DiskChange::none;
    setErrorMessage(std::nullopt);
    // The edits stay shown until the file's text is in, but from now on nothing of them is written.
    m_activity = Activity::reverting;
    refresh();
    return true;
}

void TextFileDocument::adoptEditsMadeOn(const std::optional<QByteArray>& loadedHash)
{
    if (loadedHash == m_hash || !isLoaded())
        return;
    // The writer compares the file with this digest, so a save now reports the change and asks.
    const StateNotice notice(*this);
    m_hash = loadedHash;
    m_diskChange = DiskChange::changed;
    setErrorMessage(changedOnDiskMessage);
}

// Steps that put text in a slice per turn

void TextFileDocument::beginStep(Activity step, std::function<void()> finishNow,
                                 std::function<TextMaker()> textOnceDone)
{
    const StateNotice notice(*this);
    m_finishStep = std::move(finishNow);
    m_stepText = std::move(textOnceDone);
    if (m_activity == Activity::saving) {
        // The write under way takes the text as it is before the first slice, and its outcome is
        // applied as a write's: the paste is text typed meanwhile, unsaved.
        takeTextNow();
        m_editedDuringSave = true;
        m_stepBehindSave = step;
        return;
    }
    m_activity = step;
}

void TextFileDocument::endStep(Activity step)
{
    if (m_stepBehindSave == step) {
        // All in before the write's outcome came: the write's outcome says what is unsaved.
        const StateNotice notice(*this);
        m_stepBehindSave.reset();
        m_finishStep = {};
        m_stepText = {};
        return;
    }
    if (m_activity != step)
        return;
    std::optional<StateNotice> notice(std::in_place, *this);
    m_finishStep = {};
    m_stepText = {};
    m_activity = Activity::idle;
    // A save asked for meanwhile takes the whole text now.
    if (std::optional<QueuedSave> queued = std::exchange(m_queuedSave, std::nullopt)) {
        if (isDirty()) {
            startSave(queued->mode, std::move(queued->done));
        } else {
            notice.reset();
            if (queued->done)
                queued->done(SaveResult::nothingToSave);
        }
        return;
    }
    notice.reset();
    if (std::exchange(m_refreshAfterStep, false))
        refresh();
}

void TextFileDocument::finishStepNow()
{
    if (stepUnderWay() != Activity::pasting && stepUnderWay() != Activity::restoring)
        return;
    m_stepText = {};
    if (const auto finish = std::exchange(m_finishStep, {}))
        finish();
}

// Saving

void TextFileDocument::save(SaveMode mode, std::function<void(SaveResult)> done)
{
    if (const Permission permission = allows(Action::save); !permission) {
        if (done)
            done(resultOf(*permission.refusal));
        return;
    }
    if (m_activity == Activity::pasting || m_activity == Activity::restoring) {
        // The text is still going in: the save takes all of it, once it is in.
        const StateNotice notice(*this);
        m_queuedSave = QueuedSave{mode, std::move(done)};
        setErrorMessage(std::nullopt);
        return;
    }
    startSave(mode, std::move(done));
}

TextFileDocument::SaveResult TextFileDocument::resultOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::reverting:
        return SaveResult::reverting;
    case Refusal::saving:
        return SaveResult::busy;
    case Refusal::clean:
        return SaveResult::nothingToSave;
    case Refusal::busy:
    case Refusal::unsaved:
    case Refusal::notEditing:
    case Refusal::notEditable:
        break;
    }
    return SaveResult::refused;
}

void TextFileDocument::startSave(SaveMode mode, std::function<void(SaveResult)> done)
{
    const StateNotice notice(*this);
    m_editedDuringSave = false;
    setErrorMessage(std::nullopt);
    m_activity = Activity::saving;
    // The text is read a slice per turn (a long one took the best part of a second in one); a key typed
    // meanwhile is in what is written, or after it and unsaved.
    delete m_textCopy;
    m_textCopy = new SlicedTextCopy(
        m_text,
        [this, mode, done = std::move(done)](QString text) mutable {
            m_textCopy->deleteLater();
            write(mode, std::move(text), std::move(done));
        },
        this);
}

void TextFileDocument::takeTextNow()
{
    if (m_textCopy)
        m_textCopy->complete();
}

void TextFileDocument::write(SaveMode mode, QString text, std::function<void(SaveResult)> done)
{
    const int generation = ++m_saveGeneration;
    std::optional<TextFileWriter::LoadedFile> loaded;
    if (m_metadata)
        loaded = TextFileWriter::LoadedFile{*m_metadata, m_hash};
    std::optional<RecoveryCopyStore> copies;
    if (m_recoveryCopies)
        copies = *m_recoveryCopies;
    m_pendingWrite = BackgroundTask::run(
        this,
        [writer = m_writer, path = m_path, codec = m_codec, text, loaded, mode, copies, hash = m_hash] {
            // A write in place cut off part way leaves neither text in the file: the next run offers
            // this copy instead.
            std::optional<TextFileWriter::KeepingText> keeping;
            if (copies)
                keeping.emplace(TextFileWriter::KeptText{
                    [&] {
                        return copies->write(
                            RecoveryCopyStore::Copy{path, hash, QDateTime::currentDateTimeUtc(), text});
                    },
                    [&] {
                        const QString name = QFileInfo(copies->copyPathFor(path)).fileName();
                        if (const std::optional<RecoveryCopyStore::Header> header = copies->readHeader(name))
                            copies->remove(*header);
                    }});
            Written written;
            written.outcome = writer(path, codec.encode(text), loaded, mode);
            if (written.outcome.status == TextFileWriter::SaveOutcome::Status::written)
                written.digest = TextDigest(text);
            return written;
        },
        [this, generation, done = std::move(done)](const Written& written) {
            const SaveResult result = applySave(generation, written);
            if (done)
                done(result);
        },
        BackgroundTask::onDisk(m_path));
}

TextFileDocument::SaveResult TextFileDocument::saveAndWait(SaveMode mode, std::chrono::milliseconds limit)
{
    // Whatever this wait goes through is announced once, at its end.
    const StateNotice notice(*this);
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
    // Nobody can wait for the rest of a paste now: it goes in at once, and the save takes it.
    finishStepNow();
    takeTextNow();
    if (m_activity == Activity::saving && m_pendingWrite.isValid()) {
        if (!written())
            return SaveResult::timedOut;
        applySave(m_saveGeneration, m_pendingWrite.result());
    }
    // The rule every save follows, asked once nothing under way is left to wait for.
    if (const Permission permission = allows(Action::save); !permission)
        return resultOf(*permission.refusal);
    // A step that could not be finished here is not waited for.
    if (m_activity != Activity::idle && m_activity != Activity::rereading)
        return SaveResult::refused;
    startSave(mode, {});
    takeTextNow();
    const int generation = m_saveGeneration;
    if (!written())
        return SaveResult::timedOut;
    return applySave(generation, m_pendingWrite.result());
}

TextFileDocument::SaveResult TextFileDocument::applySave(int generation, const Written& written)
{
    // Each write is applied once, whether its continuation or a waiting caller gets there first.
    if (generation != m_saveGeneration || m_activity != Activity::saving)
        return m_lastSaveResult;
    std::optional<StateNotice> notice(std::in_place, *this);
    m_activity = std::exchange(m_stepBehindSave, std::nullopt).value_or(Activity::idle);
    m_pendingWrite = {};
    const TextFileWriter::SaveOutcome& outcome = written.outcome;
    using Status = TextFileWriter::SaveOutcome::Status;
    SaveResult result = SaveResult::failed;
    switch (outcome.status) {
    case Status::written: {
        result = SaveResult::written;
        m_savedDigest = written.digest;
        m_metadata = outcome.metadata;
        m_hash = outcome.hash;
        m_content = Content::text;
        m_diskChange = DiskChange::none;
        setErrorMessage(std::nullopt);
        if (!m_editedDuringSave) {
            m_check.reset(m_savedDigest.length());
            break;
        }
        // Text typed while the write ran is measured against what was written.
        m_check.recheck(m_savedDigest, length(), reader());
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
    notice.reset();
    if (outcome.status == Status::failed && outcome.error.fileMayBeDamaged)
        Q_EMIT fileMayBeDamaged();
    if (std::exchange(m_refreshAfterStep, false))
        refresh();
    return result;
}

// The user's save

QFuture<bool> TextFileDocument::saveEdits()
{
    // Refused, it is true only when there is nothing to save.
    if (const Permission permission = allows(Action::save); !permission)
        return QtFuture::makeReadyFuture(permission.refusal == Refusal::clean);
    // Resolved on the UI thread once the outcome is applied; cancelled if the document goes first.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    saveEditsWith(SaveMode::ifUnchanged, result);
    return result->future();
}

void TextFileDocument::saveEditsWith(SaveMode mode, const std::shared_ptr<QPromise<bool>>& result)
{
    const QPointer<TextFileDocument> self(this);
    save(mode, [self, mode, result](SaveResult outcome) {
        bool saved = false;
        if (self) {
            if ((outcome == SaveResult::changedOnDisk || outcome == SaveResult::deletedOnDisk) &&
                mode == SaveMode::ifUnchanged && self->askToOverwrite(outcome)) {
                self->saveEditsWith(SaveMode::overwrite, result);
                return;
            }
            if (outcome == SaveResult::written)
                Q_EMIT self->written();
            // True only when nothing unsaved remains, so whoever waits never moves on from typed text.
            saved =
                (outcome == SaveResult::written || outcome == SaveResult::nothingToSave) && !self->isDirty();
        }
        result->addResult(saved);
        result->finish();
    });
}

bool TextFileDocument::saveEditsAndWait()
{
    SaveResult outcome = saveAndWait(SaveMode::ifUnchanged);
    if ((outcome == SaveResult::changedOnDisk || outcome == SaveResult::deletedOnDisk) &&
        askToOverwrite(outcome))
        outcome = saveAndWait(SaveMode::overwrite);
    // The disk does not answer: the edits go where a signal would put them, which the next run offers,
    // and the window may go. Without such a copy it stays, the write still under way.
    if (outcome == SaveResult::timedOut)
        return keepUnsavedEdits();
    if (outcome == SaveResult::written)
        Q_EMIT written();
    return (outcome == SaveResult::written || outcome == SaveResult::nothingToSave) && !isDirty();
}

bool TextFileDocument::askToOverwrite(SaveResult conflict) const
{
    return m_conflictPrompt && m_conflictPrompt(conflict);
}

bool TextFileDocument::keepUnsavedEdits()
{
    // The copy being restored stays on disk until all of its text is in: it holds what the text is on
    // its way to, and nothing is typed meanwhile.
    if (stepUnderWay() == Activity::restoring)
        return true;
    // A paste still going in is copied as the text will be once it is in, and goes on in its slices:
    // putting tens of megabytes in at once held a window asked to end for seconds.
    if (stepUnderWay() == Activity::pasting && m_stepText) {
        if (!m_recoveryCopies)
            return false;
        return m_recoveryCopies->write(
            RecoveryCopyStore::Copy{m_path, m_hash, QDateTime::currentDateTimeUtc(), m_stepText()()});
    }
    finishStepNow();
    if (allows(Action::leave))
        return true;
    if (!m_recoveryCopies)
        return false;
    return m_recoveryCopies->write(
        RecoveryCopyStore::Copy{m_path, m_hash, QDateTime::currentDateTimeUtc(), source()});
}

void TextFileDocument::keepUnsavedEditsSoon(std::function<void(bool kept)> done)
{
    if (stepUnderWay() == Activity::restoring) {
        done(true);
        return;
    }
    // A paste under way is copied as the text will be once it is in, and goes on in its slices.
    if (stepUnderWay() == Activity::pasting && m_stepText) {
        if (!m_recoveryCopies) {
            done(false);
            return;
        }
        writeCopySoon(m_stepText(), std::move(done));
        return;
    }
    finishStepNow();
    if (allows(Action::leave)) {
        done(true);
        return;
    }
    if (!m_recoveryCopies) {
        done(false);
        return;
    }
    {
        const StateNotice notice(*this);
        m_keeping = true;
    }
    // Read a slice per turn as a save reads it; nothing is typed meanwhile.
    auto reading = std::make_shared<QPointer<SlicedTextCopy>>();
    *reading = new SlicedTextCopy(
        m_text,
        [this, reading, done = std::move(done)](QString text) mutable {
            if (*reading)
                (*reading)->deleteLater();
            writeCopySoon([text = std::move(text)] { return text; }, std::move(done));
        },
        this);
}

void TextFileDocument::writeCopySoon(TextMaker text, std::function<void(bool kept)> done)
{
    {
        const StateNotice notice(*this);
        m_keeping = true;
    }
    // Joining, encoding, hashing and syncing tens of megabytes took the best part of a second on the
    // window's thread.
    BackgroundTask::run(
        this,
        [copies = *m_recoveryCopies, path = m_path, hash = m_hash, savedAt = QDateTime::currentDateTimeUtc(),
         text = std::move(text)] {
            return copies.write(RecoveryCopyStore::Copy{path, hash, savedAt, text()});
        },
        [this, done = std::move(done)](bool kept) {
            {
                const StateNotice notice(*this);
                m_keeping = false;
            }
            done(kept);
        },
        BackgroundTask::onDisk(m_recoveryCopies->folder()));
}
