#include "../../files/FileSystemUser.h"
#include "../../files/FullDisk.h"
#include "files/FileWatchHub.h"
#include "platform/RegularFile.h"
#include "preview/editor/TextFileDocument.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <utime.h>

using SaveResult = TextFileDocument::SaveResult;
using DiskChange = TextFileDocument::DiskChange;
Q_DECLARE_METATYPE(TextFileDocument::SaveResult)
Q_DECLARE_METATYPE(TextFileDocument::DiskChange)

namespace {

// The app's views put a file's text into the document a slice per turn; a document on its own puts it
// in at once, a turn of seconds for the long files some tests take. Those fill as the views do.
struct SlicedFill
{
    QString text;
    qsizetype at = 0;
    std::function<void()> done;
};

void fillSlice(TextFileDocument* doc, const std::shared_ptr<SlicedFill>& fill)
{
    constexpr qsizetype sliceLength = 128 * 1024;
    QTextCursor end(doc->text());
    end.movePosition(QTextCursor::End);
    end.insertText(fill->text.mid(fill->at, sliceLength));
    fill->at += sliceLength;
    if (fill->at < fill->text.size())
        QTimer::singleShot(0, doc, [doc, fill] { fillSlice(doc, fill); });
    else if (fill->done)
        fill->done();
}

void fillInSlices(TextFileDocument& doc)
{
    doc.setFiller([doc = &doc](const QString& text, qsizetype, qsizetype, std::function<void()> done) {
        doc->text()->clear();
        auto fill = std::make_shared<SlicedFill>(SlicedFill{text, 0, std::move(done)});
        QTimer::singleShot(0, doc, [doc, fill] { fillSlice(doc, fill); });
    });
}

// What another program does to the file between the load and the user's next step.
enum class Disk
{
    nothing,
    rewrite,         // other content, other size
    rewriteKeepStat, // other content of the same size, the time set back
    touch,           // same content, new time
    remove,
    removeFolder,
    replaceByRename, // other content written beside it and renamed over it
    linkToACopy,     // a link to another file with the same bytes and time put in its place
};

} // namespace
Q_DECLARE_METATYPE(Disk)

// The document's rules over real files, without any widget: a plain string stands in for the
// editor and hands the document its edits the way the editor does.
class TestTextFileDocument : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void save_followsTheDisk_data();
    void save_followsTheDisk();
    void save_failures_data();
    void save_failures();
    void save_fillingDiskInPlace_keepsEditsAndKnowsItsOwnWrite_data();
    void save_fillingDiskInPlace_keepsEditsAndKnowsItsOwnWrite();
    void refresh_followsTheDisk_data();
    void refresh_followsTheDisk();
    void revert_readsTheDiskAgain();
    void textTypedDuringSave_staysDirty();
    void save_takesTheTextInSlicesWithWhatIsTypedMeanwhile();
    void watchedFile_changesAreSeenWithoutATreeLoad();
    void manyDocuments_shareOneSystemWatcher();
    void editorUnsafeCharacters_openReadOnly_data();
    void editorUnsafeCharacters_openReadOnly();
    void missingFile_saysSoAndSaveCreatesIt();
    void lineTooLongToEdit_editStaysOfferedAndSaysWhy_data();
    void lineTooLongToEdit_editStaysOfferedAndSaysWhy();
    void pipeOrDeviceInItsPlace_neverBlocksAndIsNeverWritten_data();
    void pipeOrDeviceInItsPlace_neverBlocksAndIsNeverWritten();
    void saveAndWait_givesUpOnADiskThatDoesNotAnswer();
    void growingFile_takesOnlyWhatItGained();
    void textKeptAside_isTheTextUntilEditModeTakesItIn();
    void changedFile_isReadAgainWholeUnlessItOnlyGrew_data();
    void changedFile_isReadAgainWholeUnlessItOnlyGrew();
    void growingLongFile_readsOnlyWhatItGained();
    void growthReadPastItsLook_nextLookReadsNoWholeFile();
    void fileWrittenOftenerThanItIsLookedAt_isShownAsItGrows();

private:
    // The user's typing, straight into the document's own text as the editor puts it there: in edit
    // mode, which the user enters first.
    struct Editor
    {
        TextFileDocument& doc;
        explicit Editor(TextFileDocument& d) : doc(d) {}
        QString text() const { return doc.source(); }
        void replace(qsizetype position, qsizetype removed, const QString& added)
        {
            doc.beginEditing();
            QTextCursor cursor(doc.text());
            cursor.setPosition(int(position));
            cursor.setPosition(int(position + removed), QTextCursor::KeepAnchor);
            cursor.insertText(added);
        }
    };

    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QVERIFY(TestSupport::writeFile(path(name), bytes));
    }
    QByteArray read(const QString& name) const { return TestSupport::readFile(path(name)); }
    void setOldTime(const QString& name) const
    {
        struct utimbuf past
        {
            1'600'000'000, 1'600'000'000
        };
        QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);
    }
    void act(Disk disk, const QString& name, const QByteArray& other) const;
    static void loaded(TextFileDocument& doc)
    {
        if (!doc.isLoaded()) {
            QSignalSpy spy(&doc, &TextFileDocument::refreshed);
            QVERIFY(spy.wait(10000));
        }
        QVERIFY(doc.isLoaded());
    }
    // A document of a file written with a time long past, loaded: whatever the test then does to the
    // file gives it another time, as it would a while after the load.
    std::unique_ptr<TextFileDocument> loadedWithOldTime(const QString& name, const QByteArray& bytes,
                                                        bool sliced = false) const
    {
        write(name, bytes);
        setOldTime(name);
        auto doc = std::make_unique<TextFileDocument>(path(name));
        if (sliced)
            fillInSlices(*doc);
        loaded(*doc);
        return doc;
    }
    static void refreshed(TextFileDocument& doc)
    {
        QSignalSpy spy(&doc, &TextFileDocument::refreshed);
        doc.refresh();
        QVERIFY(spy.wait(10000));
    }
    static SaveResult save(TextFileDocument& doc,
                           TextFileDocument::SaveMode mode = TextFileDocument::SaveMode::ifUnchanged)
    {
        std::optional<SaveResult> result;
        doc.save(mode, [&result](SaveResult r) { result = r; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            return SaveResult::failed;
        return *result;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextFileDocument::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
}

void TestTextFileDocument::act(Disk disk, const QString& name, const QByteArray& other) const
{
    switch (disk) {
    case Disk::nothing:
        break;
    case Disk::rewrite:
        write(name, other + "(longer)");
        break;
    case Disk::rewriteKeepStat:
        write(name, other);
        setOldTime(name);
        break;
    case Disk::touch:
        QVERIFY(::utime(QFile::encodeName(path(name)).constData(), nullptr) == 0);
        break;
    case Disk::remove:
        QVERIFY(QFile::remove(path(name)));
        break;
    case Disk::removeFolder:
        QVERIFY(QDir(QFileInfo(path(name)).absolutePath()).removeRecursively());
        break;
    case Disk::linkToACopy: {
        const QString copy = name + QStringLiteral(".copy");
        write(copy, read(name));
        setOldTime(copy);
        QVERIFY(QFile::remove(path(name)));
        QVERIFY(QFile::link(path(copy), path(name)));
        break;
    }
    case Disk::replaceByRename:
        write(name + QStringLiteral(".new"), other + "(renamed)");
        QVERIFY(::rename(QFile::encodeName(path(name + QStringLiteral(".new"))).constData(),
                         QFile::encodeName(path(name)).constData()) == 0);
        break;
    }
}

void TestTextFileDocument::save_followsTheDisk_data()
{
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QString>("typed");   // typed at the start of the text
    QTest::addColumn<bool>("undoTyping"); // deleted again key by key
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<bool>("overwrite"); // the user answered "Overwrite" / "Save"
    QTest::addColumn<SaveResult>("result");
    QTest::addColumn<QByteArray>("onDisk"); // empty: the file is gone
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<DiskChange>("change");

    const QByteArray mixed("a\nb\r\nc\rd\n");
    QTest::newRow("edit undone writes nothing")
        << mixed << "x" << true << Disk::nothing << false << SaveResult::nothingToSave << mixed << false
        << DiskChange::none;
    QTest::newRow("no-break space kept when undone")
        << QByteArray("p\xC2\xA0q") << "x" << true << Disk::nothing << false << SaveResult::nothingToSave
        << QByteArray("p\xC2\xA0q") << false << DiskChange::none;
    QTest::newRow("edit writes breaks in the first style")
        << mixed << "x" << false << Disk::nothing << false << SaveResult::written
        << QByteArray("xa\nb\nc\nd\n") << false << DiskChange::none;
    QTest::newRow("crlf and mark kept") << QByteArray("\xEF\xBB\xBF"
                                                      "a\r\nb\r\n")
                                        << "x" << false << Disk::nothing << false << SaveResult::written
                                        << QByteArray("\xEF\xBB\xBF"
                                                      "xa\r\nb\r\n")
                                        << false << DiskChange::none;
    QTest::newRow("rewritten: refused")
        << QByteArray("one\n") << "x" << false << Disk::rewrite << false << SaveResult::changedOnDisk
        << QByteArray("two\n(longer)") << true << DiskChange::changed;
    QTest::newRow("rewritten keeping size and time: refused")
        << QByteArray("one\n") << "x" << false << Disk::rewriteKeepStat << false << SaveResult::changedOnDisk
        << QByteArray("two\n") << true << DiskChange::changed;
    QTest::newRow("replaced by rename: refused")
        << QByteArray("one\n") << "x" << false << Disk::replaceByRename << false << SaveResult::changedOnDisk
        << QByteArray("two\n(renamed)") << true << DiskChange::changed;
    QTest::newRow("touched: written")
        << QByteArray("one\n") << "x" << false << Disk::touch << false << SaveResult::written
        << QByteArray("xone\n") << false << DiskChange::none;
    QTest::newRow("rewritten, overwrite")
        << QByteArray("one\n") << "x" << false << Disk::rewrite << true << SaveResult::written
        << QByteArray("xone\n") << false << DiskChange::none;
    QTest::newRow("replaced by a link to the same bytes: refused")
        << QByteArray("one\n") << "x" << false << Disk::linkToACopy << false << SaveResult::changedOnDisk
        << QByteArray("one\n") << true << DiskChange::changed;
    QTest::newRow("replaced by a link to the same bytes, overwrite")
        << QByteArray("one\n") << "x" << false << Disk::linkToACopy << true << SaveResult::written
        << QByteArray("xone\n") << false << DiskChange::none;
    QTest::newRow("deleted: refused")
        << QByteArray("one\n") << "x" << false << Disk::remove << false << SaveResult::deletedOnDisk
        << QByteArray() << true << DiskChange::deleted;
    QTest::newRow("deleted, saved again")
        << QByteArray("one\n") << "x" << false << Disk::remove << true << SaveResult::written
        << QByteArray("xone\n") << false << DiskChange::none;
    QTest::newRow("folder deleted, saved again")
        << QByteArray("one\n") << "x" << false << Disk::removeFolder << true << SaveResult::written
        << QByteArray("xone\n") << false << DiskChange::none;
}

void TestTextFileDocument::save_followsTheDisk()
{
    QFETCH(QByteArray, initial);
    QFETCH(QString, typed);
    QFETCH(bool, undoTyping);
    QFETCH(Disk, disk);
    QFETCH(bool, overwrite);
    QFETCH(SaveResult, result);
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, dirty);
    QFETCH(DiskChange, change);

    const QString name = QStringLiteral("sub/a.txt");
    const auto opened = loadedWithOldTime(name, initial);
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    for (qsizetype i = 0; i < typed.size(); ++i)
        editor.replace(i, 0, typed.mid(i, 1));
    QCOMPARE(doc.isDirty(), !typed.isEmpty());
    if (undoTyping) {
        for (qsizetype i = typed.size() - 1; i >= 0; --i)
            editor.replace(i, 1, QString());
        QVERIFY(!doc.isDirty());
    }
    act(disk, name, "two\n");

    QCOMPARE(save(doc), overwrite
                            ? (disk == Disk::remove || disk == Disk::removeFolder ? SaveResult::deletedOnDisk
                                                                                  : SaveResult::changedOnDisk)
                            : result);
    if (overwrite)
        QCOMPARE(save(doc, TextFileDocument::SaveMode::overwrite), result);
    QCOMPARE(QFileInfo::exists(path(name)), !onDisk.isEmpty());
    QCOMPARE(read(name), onDisk);
    QCOMPARE(doc.isDirty(), dirty);
    QCOMPARE(doc.diskChange(), change);
    QCOMPARE(doc.errorMessage().has_value(), change != DiskChange::none);
    if (change != DiskChange::none)
        QCOMPARE(*doc.errorMessage(), TextFileDocument::changedOnDiskMessage);
    // The user's text is never touched by a refused save.
    QCOMPARE(editor.text().startsWith(typed), !undoTyping);
}

void TestTextFileDocument::save_failures_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<SaveResult>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("read-only file") << 0644 << 0777 << false << false << SaveResult::failed
                                    << QStringLiteral("a.txt is not writable");
    QTest::newRow("read-only folder") << 0666 << 0555 << false << false << SaveResult::written << QString();
    QTest::newRow("hard link") << 0666 << 0777 << true << false << SaveResult::written << QString();
    QTest::newRow("disk full") << 0666 << 0777 << false << true << SaveResult::failed
                               << QStringLiteral("Not enough disk space");
}

void TestTextFileDocument::save_failures()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, hardLink);
    QFETCH(bool, fullDisk);
    QFETCH(SaveResult, result);
    QFETCH(QString, message);

    const QString name = QStringLiteral("f/a.txt");
    write(name, "old\n");
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(path(name)).constData(),
                       QFile::encodeName(path(QStringLiteral("f/b.txt"))).constData()) == 0);
    QVERIFY(::chmod(QFile::encodeName(path(name)).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), mode_t(folderMode)) == 0);
    TextFileDocument doc(path(name));
    loaded(doc);
    // Every write runs as an unprivileged user, so permissions count; a full disk takes no byte.
    doc.setWriter([fullDisk](const QString& p, const QByteArray& bytes,
                             const std::optional<TextFileWriter::LoadedFile>& loadedFile,
                             TextFileWriter::Mode mode) {
        if (fullDisk)
            return TextFileWriter::save(p, bytes, loadedFile, mode, FillingDisk{}.calls());
        FileSystemUser nobody;
        return TextFileWriter::save(p, bytes, loadedFile, mode);
    });
    Editor editor(doc);
    editor.replace(0, 0, QStringLiteral("new "));

    const SaveResult saved = save(doc);
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), 0777) == 0);
    QCOMPARE(saved, result);
    if (result == SaveResult::written) {
        QCOMPARE(read(name), QByteArray("new old\n"));
        QVERIFY(!doc.isDirty());
        if (hardLink)
            QCOMPARE(read(QStringLiteral("f/b.txt")), QByteArray("new old\n"));
    } else {
        QCOMPARE(read(name), QByteArray("old\n"));
        QVERIFY(doc.isDirty());
        QCOMPARE(doc.errorMessage(), std::optional<QString>(message));
    }
}

void TestTextFileDocument::save_fillingDiskInPlace_keepsEditsAndKnowsItsOwnWrite_data()
{
    QTest::addColumn<bool>("staysBroken");
    QTest::newRow("old bytes put back") << false;
    QTest::newRow("old bytes cannot go back") << true;
}

// A second name keeps the write in place, on a file system without fallocate that does not tell its
// room and fills up part way: the save fails saying why, the edits stay, and what the failed write
// left on disk is not taken for another program's change, neither by a look nor by the next save.
void TestTextFileDocument::save_fillingDiskInPlace_keepsEditsAndKnowsItsOwnWrite()
{
    QFETCH(bool, staysBroken);
    const QByteArray old = QByteArray("old line\n").repeated(100);
    const QString name = QStringLiteral("f/a.txt");
    write(name, old);
    QVERIFY(::link(QFile::encodeName(path(name)).constData(),
                   QFile::encodeName(path(QStringLiteral("f/b.txt"))).constData()) == 0);
    TextFileDocument doc(path(name));
    loaded(doc);
    doc.setWriter([staysBroken](const QString& p, const QByteArray& bytes,
                                const std::optional<TextFileWriter::LoadedFile>& loadedFile,
                                TextFileWriter::Mode mode) {
        FillingDisk disk;
        disk.fullAt = 2000;
        disk.staysBroken = staysBroken;
        return TextFileWriter::save(p, bytes, loadedFile, mode, disk.calls());
    });
    Editor editor(doc);
    const QString typed = QStringLiteral("a new line, typed\n").repeated(300);
    editor.replace(0, 0, typed);

    QSignalSpy damaged(&doc, &TextFileDocument::fileMayBeDamaged);
    QCOMPARE(save(doc), SaveResult::failed);
    const QString message =
        staysBroken
            ? QStringLiteral("Not enough disk space. The file may be damaged; your edits stay here and in "
                             "a recovery copy")
            : QStringLiteral("Not enough disk space");
    QCOMPARE(doc.errorMessage(), std::optional<QString>(message));
    QCOMPARE(damaged.count(), staysBroken ? 1 : 0);
    QVERIFY(doc.isDirty());
    QCOMPARE(editor.text(), typed + QString::fromUtf8(old));
    if (!staysBroken)
        QCOMPARE(read(name), old);

    refreshed(doc);
    QCOMPARE(doc.diskChange(), DiskChange::none);
    QCOMPARE(doc.errorMessage(), std::optional<QString>(message));
    QVERIFY(doc.isDirty());

    // With room again, the same save goes through, over what the failed one left.
    doc.setWriter([](const QString& p, const QByteArray& bytes,
                     const std::optional<TextFileWriter::LoadedFile>& loadedFile,
                     TextFileWriter::Mode mode) { return TextFileWriter::save(p, bytes, loadedFile, mode); });
    QCOMPARE(save(doc), SaveResult::written);
    QCOMPARE(read(name), editor.text().toUtf8());
    QCOMPARE(read(QStringLiteral("f/b.txt")), editor.text().toUtf8());
    QVERIFY(!doc.isDirty());
}

void TestTextFileDocument::refresh_followsTheDisk_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<Disk>("disk");
    QTest::addColumn<QString>("savedText"); // what the document takes for the file's text afterwards
    QTest::addColumn<bool>("reloaded");     // the view is told to show new text
    QTest::addColumn<DiskChange>("change");
    QTest::addColumn<QString>("message");

    QTest::newRow("clean, nothing") << false << Disk::nothing << "one\n"
                                    << false << DiskChange::none << QString();
    QTest::newRow("clean, touched") << false << Disk::touch << "one\n"
                                    << false << DiskChange::none << QString();
    QTest::newRow("clean, rewritten")
        << false << Disk::rewrite << "two\n(longer)" << true << DiskChange::none << QString();
    QTest::newRow("clean, replaced by rename")
        << false << Disk::replaceByRename << "two\n(renamed)" << true << DiskChange::none << QString();
    QTest::newRow("clean, deleted") << false << Disk::remove << "" << true << DiskChange::none
                                    << TextFileDocument::missingMessage;
    QTest::newRow("edited, touched") << true << Disk::touch << "one\n"
                                     << false << DiskChange::none << QString();
    QTest::newRow("edited, rewritten")
        << true << Disk::rewrite << "one\n"
        << false << DiskChange::changed << TextFileDocument::changedOnDiskMessage;
    // Another file, though with the same bytes: read as any new file is.
    QTest::newRow("clean, replaced by a link to the same bytes") << false << Disk::linkToACopy << "one\n"
                                                                 << true << DiskChange::none << QString();
    QTest::newRow("edited, replaced by a link to the same bytes")
        << true << Disk::linkToACopy << "one\n"
        << false << DiskChange::changed << TextFileDocument::changedOnDiskMessage;
    QTest::newRow("edited, deleted") << true << Disk::remove << "one\n"
                                     << false << DiskChange::deleted
                                     << TextFileDocument::changedOnDiskMessage;
}

void TestTextFileDocument::refresh_followsTheDisk()
{
    QFETCH(bool, edited);
    QFETCH(Disk, disk);
    QFETCH(QString, savedText);
    QFETCH(bool, reloaded);
    QFETCH(DiskChange, change);
    QFETCH(QString, message);

    const QString name = QStringLiteral("a.txt");
    const auto opened = loadedWithOldTime(name, "one\n");
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    if (edited)
        editor.replace(0, 0, QStringLiteral("mine "));
    QSignalSpy reloads(&doc, &TextFileDocument::textReloaded);
    act(disk, name, "two\n");
    refreshed(doc);

    // Known by its digest once the user has changed the text in the editor.
    QVERIFY(doc.isSavedText(savedText));
    QCOMPARE(!reloads.isEmpty(), reloaded);
    QCOMPARE(doc.diskChange(), change);
    QCOMPARE(doc.errorMessage().value_or(QString()), message);
    QCOMPARE(doc.isDirty(), edited);
    // Unsaved text is never replaced by a reload.
    QCOMPARE(editor.text(), edited ? QStringLiteral("mine one\n") : savedText);
}

void TestTextFileDocument::revert_readsTheDiskAgain()
{
    write(QStringLiteral("a.txt"), "one\n");
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    loaded(doc);
    Editor editor(doc);
    editor.replace(0, 0, QStringLiteral("mine "));
    write(QStringLiteral("a.txt"), "theirs, now\n");
    refreshed(doc);
    QCOMPARE(doc.diskChange(), DiskChange::changed);

    QSignalSpy reloads(&doc, &TextFileDocument::textReloaded);
    QVERIFY(doc.revert());
    // Thrown away at once, though still shown until the file's text is in: nothing of it is left to
    // save or keep.
    QVERIFY(!doc.isDirty());
    QVERIFY(doc.isReverting());
    QCOMPARE(doc.activity(), TextFileDocument::Activity::reverting);
    QCOMPARE(editor.text(), QStringLiteral("mine one\n"));
    QVERIFY(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("theirs, now\n"); }, 10000));
    QVERIFY(!doc.isDirty());
    QVERIFY(doc.isSavedText(QStringLiteral("theirs, now\n")));
    QCOMPARE(doc.diskChange(), DiskChange::none);
    QVERIFY(!doc.errorMessage());
    // Edits from here on are saved over the new text without a conflict.
    editor.replace(0, 0, QStringLiteral("+"));
    QCOMPARE(save(doc), SaveResult::written);
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("+theirs, now\n"));
}

void TestTextFileDocument::textTypedDuringSave_staysDirty()
{
    write(QStringLiteral("a.txt"), "one\n");
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    loaded(doc);
    Editor editor(doc);
    editor.replace(0, 0, QStringLiteral("A"));
    // The first write waits until B is typed.
    QSemaphore entered;
    QSemaphore proceed;
    int writes = 0;
    doc.setWriter([&](const QString& file, const QByteArray& bytes,
                      const std::optional<TextFileWriter::LoadedFile>& loaded,
                      TextFileDocument::SaveMode mode) {
        if (writes++ == 0) {
            entered.release();
            proceed.acquire();
        }
        return TextFileWriter::save(file, bytes, loaded, mode);
    });
    std::optional<SaveResult> result;
    doc.save(TextFileDocument::SaveMode::ifUnchanged, [&result](SaveResult r) { result = r; });
    QVERIFY(doc.isSaving());
    QVERIFY(QTest::qWaitFor([&] { return entered.tryAcquire(); }, 10000));
    editor.replace(1, 0, QStringLiteral("B"));
    proceed.release();
    QCOMPARE(doc.saveAndWait(TextFileDocument::SaveMode::ifUnchanged), SaveResult::written);
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("ABone\n"));
    QVERIFY(doc.isSavedText(QStringLiteral("ABone\n")));
    QVERIFY(!doc.isDirty());
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 10000));

    // Typed during a save and then deleted again: clean against what was written.
    editor.replace(0, 0, QStringLiteral("C"));
    doc.save(TextFileDocument::SaveMode::ifUnchanged);
    editor.replace(0, 0, QStringLiteral("D"));
    editor.replace(0, 1, QString());
    QVERIFY(QTest::qWaitFor([&] { return !doc.isSaving(); }, 10000));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("CABone\n"));
    QVERIFY(!doc.isDirty());
}

// A long text is read for the save a slice per turn, not in the turn the save is asked for: keys typed
// before the save has read that far, behind or ahead of where it got, are in what is written, and the
// text is then clean.
void TestTextFileDocument::save_takesTheTextInSlicesWithWhatIsTypedMeanwhile()
{
    QByteArray bytes;
    for (int i = 0; i < 400'000; ++i)
        bytes += "line " + QByteArray::number(i) + "\n";
    write(QStringLiteral("a.txt"), bytes);
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    fillInSlices(doc);
    loaded(doc);
    Editor editor(doc);
    editor.replace(0, 0, QStringLiteral("A"));
    std::optional<SaveResult> result;
    doc.save(TextFileDocument::SaveMode::ifUnchanged, [&result](SaveResult r) { result = r; });
    QVERIFY(doc.isSaving());
    // The end of the text is typed at before the save has read it in the same turn...
    editor.replace(editor.text().size(), 0, QStringLiteral("Z"));
    // ...and the start once it has read some of it.
    QCoreApplication::processEvents();
    editor.replace(1, 0, QStringLiteral("B"));
    QVERIFY(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    QCOMPARE(*result, SaveResult::written);
    QCOMPARE(read(QStringLiteral("a.txt")), "AB" + bytes + "Z");
    QVERIFY(!doc.isDirty());
}

void TestTextFileDocument::watchedFile_changesAreSeenWithoutATreeLoad()
{
    write(QStringLiteral("a.txt"), "one\n");
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    loaded(doc);
    Editor editor(doc);
    // Rewritten in place, then replaced by a rename (the watch must follow the new file), then
    // deleted and made again.
    write(QStringLiteral("a.txt"), "two\n");
    QVERIFY(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("two\n"); }, 10000));
    act(Disk::replaceByRename, QStringLiteral("a.txt"), "three\n");
    QVERIFY(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("three\n(renamed)"); }, 10000));
    write(QStringLiteral("a.txt"), "four\n");
    QVERIFY(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("four\n"); }, 10000));
    QVERIFY(QFile::remove(path(QStringLiteral("a.txt"))));
    QVERIFY(QTest::qWaitFor([&] { return doc.content() == TextFileDocument::Content::missing; }, 10000));
    write(QStringLiteral("a.txt"), "five\n");
    QVERIFY(QTest::qWaitFor([&] { return editor.text() == QStringLiteral("five\n"); }, 10000));
}

// Inotify instances this process holds: each system watcher is one, and closing one stalls the thread
// that closes it.
int inotifyInstances()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget().contains(QLatin1String("inotify")) ||
            QFile::symLinkTarget(fd.filePath()).contains(QLatin1String("inotify")))
            ++count;
    }
    return count;
}

// Open documents, of one file or of several, go through one system watcher; each still hears of its
// own file's changes, also after another document of it went away, and a path nobody asks for any
// more is no longer watched.
void TestTextFileDocument::manyDocuments_shareOneSystemWatcher()
{
    write(QStringLiteral("shared.txt"), "one\n");
    for (int i = 0; i < 4; ++i)
        write(QStringLiteral("other%1.txt").arg(i), "x\n");
    const int before = inotifyInstances();
    std::vector<std::unique_ptr<TextFileDocument>> others;
    for (int i = 0; i < 4; ++i)
        others.push_back(std::make_unique<TextFileDocument>(path(QStringLiteral("other%1.txt").arg(i))));
    auto first = std::make_unique<TextFileDocument>(path(QStringLiteral("shared.txt")));
    TextFileDocument second(path(QStringLiteral("shared.txt")));
    loaded(*first);
    loaded(second);
    QVERIFY2(
        inotifyInstances() <= std::max(before, 1),
        qPrintable(QStringLiteral("%1 inotify instances, %2 before").arg(inotifyInstances()).arg(before)));
    // The editor goes before its document, as a view goes before what it shows.
    std::optional<Editor> firstEditor;
    firstEditor.emplace(*first);
    Editor secondEditor(second);
    write(QStringLiteral("shared.txt"), "two\n");
    QVERIFY(QTest::qWaitFor([&] { return firstEditor->text() == QStringLiteral("two\n"); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return secondEditor.text() == QStringLiteral("two\n"); }, 10000));
    firstEditor.reset();
    first.reset();
    write(QStringLiteral("shared.txt"), "three\n");
    QVERIFY(QTest::qWaitFor([&] { return secondEditor.text() == QStringLiteral("three\n"); }, 10000));
    QVERIFY(FileWatchHub::shared().watchedPaths().contains(path(QStringLiteral("other0.txt"))));
    others.clear();
    QVERIFY(!FileWatchHub::shared().watchedPaths().contains(path(QStringLiteral("other0.txt"))));
    QVERIFY(FileWatchHub::shared().watchedPaths().contains(path(QStringLiteral("shared.txt"))));
}

void TestTextFileDocument::editorUnsafeCharacters_openReadOnly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("editable");
    QTest::newRow("line separator") << QByteArray("a\xE2\x80\xA8z") << false;
    QTest::newRow("paragraph separator") << QByteArray("a\xE2\x80\xA9z") << false;
    QTest::newRow("U+FDD0") << QByteArray("a\xEF\xB7\x90z") << false;
    QTest::newRow("U+FDD1") << QByteArray("a\xEF\xB7\x91z") << false;
    QTest::newRow("no-break space and tab") << QByteArray("a\xC2\xA0\tz") << true;
}

void TestTextFileDocument::editorUnsafeCharacters_openReadOnly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, editable);
    write(QStringLiteral("a.txt"), bytes);
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    loaded(doc);
    QCOMPARE(bool(doc.allows(TextFileDocument::Action::beginEditing)), editable);
    QCOMPARE(doc.content(),
             editable ? TextFileDocument::Content::text : TextFileDocument::Content::readOnlyText);
    QCOMPARE(doc.errorMessage().value_or(QString()),
             editable ? QString() : TextFileDocument::readOnlyTextMessage);
    // Shown as the editor can show it; known as the file's text by its digest.
    QVERIFY(doc.isSavedText(QString::fromUtf8(bytes)));
}

void TestTextFileDocument::lineTooLongToEdit_editStaysOfferedAndSaysWhy_data()
{
    constexpr qsizetype limit = TextFileDocument::editableLineLimit;
    QTest::addColumn<QByteArray>("bytes");
    // What the file gains after it was loaded (appended as a log grows).
    QTest::addColumn<QByteArray>("gained");
    QTest::addColumn<bool>("editable");
    QTest::newRow("a line at the limit") << "a\n" + QByteArray(limit, 'x') + "\nz\n" << QByteArray() << true;
    QTest::newRow("a line one past it") << "a\n" + QByteArray(limit + 1, 'x') + "\nz\n"
                                        << QByteArray() << false;
    QTest::newRow("one long last line") << QByteArray(3 * limit, 'x') << QByteArray() << false;
    QTest::newRow("many short lines") << QByteArray("short line\n").repeated(5000) << QByteArray() << true;
    QTest::newRow("the last line grows past it")
        << "a\n" + QByteArray(limit - 5, 'x') << QByteArray("yyyyyy") << false;
    QTest::newRow("a long line is appended") << QByteArray("a\n") << QByteArray(limit + 1, 'y') + "\n"
                                             << false;
    QTest::newRow("short lines are appended") << QByteArray(limit, 'x') + "\n"
                                              << QByteArray("b\nc\n") << true;
}

void TestTextFileDocument::lineTooLongToEdit_editStaysOfferedAndSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, gained);
    QFETCH(bool, editable);
    const QString name = QStringLiteral("a.json");
    const auto opened = loadedWithOldTime(name, bytes);
    TextFileDocument& doc = *opened;
    if (!gained.isEmpty()) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(gained), gained.size());
        file.close();
        QSignalSpy appended(&doc, &TextFileDocument::textAppended);
        refreshed(doc);
        QCOMPARE(appended.count(), 1);
    }
    // Edit is offered either way; a text with a line too long to edit says why it stays read-only.
    QVERIFY(doc.allows(TextFileDocument::Action::beginEditing));
    QSignalSpy changes(&doc, &TextFileDocument::stateChanged);
    QCOMPARE(doc.beginEditing(), editable);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(doc.isEditing(), editable);
    QCOMPARE(doc.errorMessage().value_or(QString()),
             editable ? QString() : TextFileDocument::lineTooLongMessage);
    QVERIFY(!doc.isDirty());
    QVERIFY(doc.allows(TextFileDocument::Action::beginEditing));
}

void TestTextFileDocument::missingFile_saysSoAndSaveCreatesIt()
{
    TextFileDocument doc(path(QStringLiteral("new.txt")));
    loaded(doc);
    QCOMPARE(doc.content(), TextFileDocument::Content::missing);
    QCOMPARE(doc.errorMessage(), std::optional<QString>(TextFileDocument::missingMessage));
    QVERIFY(doc.allows(TextFileDocument::Action::beginEditing));
    Editor editor(doc);
    editor.replace(0, 0, QStringLiteral("hello\n"));
    QCOMPARE(save(doc), SaveResult::written);
    QCOMPARE(read(QStringLiteral("new.txt")), QByteArray("hello\n"));
    QCOMPARE(doc.content(), TextFileDocument::Content::text);
    QVERIFY(!doc.errorMessage());
}

void TestTextFileDocument::pipeOrDeviceInItsPlace_neverBlocksAndIsNeverWritten_data()
{
    QTest::addColumn<bool>("pipe"); // else a link to /dev/zero
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QString>("message"); // of the refused save

    QTest::newRow("pipe, clean") << true << false << QString();
    QTest::newRow("pipe, edited") << true << true << QStringLiteral("Cannot save a.txt: not a regular file");
    QTest::newRow("link to /dev/zero, clean") << false << false << QString();
    QTest::newRow("link to /dev/zero, edited")
        << false << true << QStringLiteral("Cannot save zero: not a regular file");
}

void TestTextFileDocument::pipeOrDeviceInItsPlace_neverBlocksAndIsNeverWritten()
{
    QFETCH(bool, pipe);
    QFETCH(bool, edited);
    QFETCH(QString, message);

    const QString name = QStringLiteral("a.txt");
    write(name, "one\n");
    TextFileDocument doc(path(name));
    loaded(doc);
    Editor editor(doc);
    if (edited)
        editor.replace(0, 0, QStringLiteral("mine "));
    QVERIFY(QFile::remove(path(name)));
    const QByteArray file = QFile::encodeName(path(name));
    QVERIFY(pipe ? ::mkfifo(file.constData(), 0644) == 0 : ::symlink("/dev/zero", file.constData()) == 0);

    // A pipe with no writer would block the look at it for good, and /dev/zero never ends.
    refreshed(doc);
    if (!edited) {
        QCOMPARE(doc.content(), TextFileDocument::Content::unreadable);
        QVERIFY(!doc.allows(TextFileDocument::Action::beginEditing));
        QCOMPARE(editor.text(), QString());
        return;
    }
    QCOMPARE(doc.diskChange(), DiskChange::changed);
    QCOMPARE(editor.text(), QStringLiteral("mine one\n"));
    // Refused with its reason, asked or told: nothing is written into the pipe or the device.
    QCOMPARE(save(doc), SaveResult::failed);
    QCOMPARE(doc.errorMessage().value_or(QString()), message);
    QCOMPARE(save(doc, TextFileDocument::SaveMode::overwrite), SaveResult::failed);
    QCOMPARE(doc.errorMessage().value_or(QString()), message);
    QVERIFY(doc.isDirty());
    QCOMPARE(QFileInfo(path(name)).isSymLink(), !pipe);
}

void TestTextFileDocument::saveAndWait_givesUpOnADiskThatDoesNotAnswer()
{
    write(QStringLiteral("a.txt"), "one\n");
    TextFileDocument doc(path(QStringLiteral("a.txt")));
    loaded(doc);
    Editor editor(doc);
    // A write that does not come back until the disk answers.
    auto disk = std::make_shared<QSemaphore>();
    doc.setWriter([disk](const QString& file, const QByteArray& bytes,
                         const std::optional<TextFileWriter::LoadedFile>& loaded,
                         TextFileDocument::SaveMode mode) {
        disk->acquire();
        return TextFileWriter::save(file, bytes, loaded, mode);
    });
    editor.replace(0, 0, QStringLiteral("x"));

    using namespace std::chrono_literals;
    QCOMPARE(doc.saveAndWait(TextFileDocument::SaveMode::ifUnchanged, 100ms), SaveResult::timedOut);
    QVERIFY(doc.isDirty());
    QVERIFY(doc.isSaving());
    // Waiting again for the write under way gives up the same way.
    QCOMPARE(doc.saveAndWait(TextFileDocument::SaveMode::ifUnchanged, 50ms), SaveResult::timedOut);
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("one\n"));

    // Once the disk answers, the write lands as any other.
    disk->release();
    QVERIFY(QTest::qWaitFor([&] { return !doc.isSaving(); }, 10000));
    QCOMPARE(read(QStringLiteral("a.txt")), QByteArray("xone\n"));
    QVERIFY(!doc.isDirty());
}

// A text a view keeps as read (it shows another form of it) is the document's text all the same: the
// source, what a growing file adds to, what a line too long to edit is measured in. Edit mode takes it
// into text() first, in as many turns as the filler takes, and begins once it is in; no key goes in
// before.
void TestTextFileDocument::textKeptAside_isTheTextUntilEditModeTakesItIn()
{
    const QString name = QStringLiteral("a.json");
    QByteArray all("{\n  \"a\": 1,\n");
    write(name, all);
    setOldTime(name);
    TextFileDocument doc(path(name));
    int turnsToFill = 0;
    doc.setFiller(
        [&doc, &turnsToFill](const QString& text, qsizetype, qsizetype, std::function<void()> done) {
            if (!doc.isEnteringEditMode()) {
                doc.keepTextAside();
                done();
                return;
            }
            // Edit mode's fill takes a few turns, as a view's does.
            QTimer::singleShot(0, &doc, [&doc, &turnsToFill, text, done] {
                ++turnsToFill;
                doc.text()->setPlainText(text);
                done();
            });
        });
    loaded(doc);
    QVERIFY(doc.holdsTextAside());
    QCOMPARE(doc.text()->characterCount(), 1);
    QCOMPARE(doc.source(), QString::fromUtf8(all));

    // What the file gains is added to the text kept as read; a line grown past the limit is seen there.
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);
    const QByteArray gained = "  \"b\": 2\n}\n";
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(gained), gained.size());
    file.close();
    all += gained;
    refreshed(doc);
    QCOMPARE(appends.count(), 1);
    QVERIFY(doc.holdsTextAside());
    QCOMPARE(doc.source(), QString::fromUtf8(all));
    QVERIFY(doc.isSavedText(QString::fromUtf8(all)));
    QCOMPARE(doc.text()->characterCount(), 1);

    QVERIFY(doc.beginEditing());
    QVERIFY(doc.isEnteringEditMode());
    QVERIFY(!doc.isEditing());
    QVERIFY(!doc.allows(TextFileDocument::Action::type));
    QVERIFY(!doc.allows(TextFileDocument::Action::beginEditing));
    QTRY_VERIFY(doc.isEditing());
    QCOMPARE(turnsToFill, 1);
    QVERIFY(!doc.holdsTextAside());
    QVERIFY(!doc.isEnteringEditMode());
    QCOMPARE(doc.text()->toPlainText(), QString::fromUtf8(all));
    QVERIFY(!doc.isDirty());
    QVERIFY(doc.allows(TextFileDocument::Action::type));

    // Typed and saved over what the file holds, with no conflict.
    QTextCursor(doc.text()).insertText(QStringLiteral(" "));
    QVERIFY(doc.isDirty());
    QCOMPARE(save(doc), SaveResult::written);
    QCOMPARE(read(name), " " + all);
}

void TestTextFileDocument::growingFile_takesOnlyWhatItGained()
{
    const QString name = QStringLiteral("a.log");
    QByteArray all("started\n");
    const auto opened = loadedWithOldTime(name, all);
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    QSignalSpy reloads(&doc, &TextFileDocument::textReloaded);
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);

    // Lines of every length around the digest's pieces, some with characters of two units.
    const int times = 40;
    for (int i = 0; i < times; ++i) {
        const QByteArray line =
            QByteArray(i * 97 % 1500, 'a' + char(i % 26)) + (i % 3 ? "\n" : " \xF0\x9F\x99\x82 \xC3\xA9\n");
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(line), line.size());
        file.close();
        all += line;
        refreshed(doc);
        QCOMPARE(editor.text(), QString::fromUtf8(all));
    }
    QCOMPARE(reloads.count(), 0);
    QCOMPARE(appends.count(), times);
    QVERIFY(!doc.isDirty());
    QVERIFY(doc.isSavedText(QString::fromUtf8(all)));
    QCOMPARE(qsizetype(doc.text()->blockCount()), qsizetype(times + 2));
    QCOMPARE(doc.loadedHash(), std::optional(TextFileWriter::contentHash(all)));

    // What it took is what the file holds: an edit is saved over it without a conflict.
    editor.replace(0, 0, QStringLiteral("+"));
    QCOMPARE(save(doc), SaveResult::written);
    QCOMPARE(read(name), "+" + all);
}

void TestTextFileDocument::changedFile_isReadAgainWholeUnlessItOnlyGrew_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("savedText"); // as a whole read gives it
    QTest::addColumn<bool>("appended");

    QTest::newRow("only grew") << QByteArray("a\nb\n") << QByteArray("a\nb\nc\n") << "a\nb\nc\n" << true;
    QTest::newRow("crlf, only grew") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\nc\r\n")
                                     << "a\nb\nc\n"
                                     << true;
    QTest::newRow("old bytes changed") << QByteArray("a\nb\n") << QByteArray("a\nX\nmore\n") << "a\nX\nmore\n"
                                       << false;
    QTest::newRow("no line break before") << QByteArray("abc") << QByteArray("abc\r\ndef\r\n") << "abc\ndef\n"
                                          << false;
    QTest::newRow("a carriage return the new bytes join")
        << QByteArray("a\r\nb\r") << QByteArray("a\r\nb\r\nc\r\n") << "a\nb\nc\n"
        << false;
    QTest::newRow("a mark where the new bytes begin") << QByteArray("a\n")
                                                      << QByteArray("a\n\xEF\xBB\xBF"
                                                                    "b\n")
                                                      << QStringLiteral("a\n\uFEFFb\n") << false;
    QTest::newRow("new bytes not UTF-8")
        << QByteArray("a\nb\n") << QByteArray("a\nb\n\xFF\n") << QString() << false;
    QTest::newRow("a line separator came") << QByteArray("a\nb\n") << QByteArray("a\nb\n\xE2\x80\xA8\n")
                                           << QStringLiteral("a\nb\n\u2028\n") << false;

    // Longer than the ends a growth is checked by.
    QByteArray log;
    for (int i = 0; log.size() < 100'000; ++i)
        log += "line " + QByteArray::number(i) + "\n";
    QByteArray laterStart = log;
    laterStart.replace(0, 6, "LINE 0");
    QTest::newRow("long, only grew") << log << log + "more\n" << QString::fromUtf8(log + "more\n") << true;
    QTest::newRow("long, written again with another start and more")
        << log << laterStart + "more\n"
        << QString::fromUtf8(laterStart + "more\n") << false;
    QByteArray laterEnd = log;
    laterEnd.chop(2);
    laterEnd += "X\n";
    QTest::newRow("long, written again with another end and more")
        << log << laterEnd + "more\n"
        << QString::fromUtf8(laterEnd + "more\n") << false;
}

void TestTextFileDocument::changedFile_isReadAgainWholeUnlessItOnlyGrew()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, savedText);
    QFETCH(bool, appended);

    const QString name = QStringLiteral("a.txt");
    const auto opened = loadedWithOldTime(name, before);
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    QSignalSpy reloads(&doc, &TextFileDocument::textReloaded);
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);
    write(name, after);
    refreshed(doc);

    QCOMPARE(appends.count(), appended ? 1 : 0);
    QCOMPARE(reloads.count(), appended ? 0 : 1);
    QVERIFY(doc.isSavedText(savedText));
    QCOMPARE(editor.text(), savedText);
    QVERIFY(!doc.isDirty());
}

// A long log that grows a line at a time costs what it gained, not a read of all of it per line: the
// bytes the process reads while it takes in five lines stay far below the log's size.
void TestTextFileDocument::growingLongFile_readsOnlyWhatItGained()
{
    const QString name = QStringLiteral("a.log");
    QByteArray all;
    for (int i = 0; all.size() < (8 << 20); ++i)
        all += "2026-12-16T00:00:00.000Z INFO request " + QByteArray::number(i) + " served\n";
    const auto opened = loadedWithOldTime(name, all, true);
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    QSignalSpy reloads(&doc, &TextFileDocument::textReloaded);
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        const QByteArray line = io.readLine(); // "rchar: N"
        return line.mid(line.indexOf(' ') + 1).trimmed().toLongLong();
    };

    const qint64 before = bytesRead();
    for (int i = 0; i < 5; ++i) {
        const QByteArray line = "appended " + QByteArray::number(i) + "\n";
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write(line), line.size());
        file.close();
        all += line;
        refreshed(doc);
    }
    const qint64 read = bytesRead() - before;
    QCOMPARE(appends.count(), 5);
    QCOMPARE(reloads.count(), 0);
    QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
    // The digest went on with the new bytes: it is the whole file's.
    QCOMPARE(doc.loadedHash(), std::optional(TextFileWriter::contentHash(all)));
    QVERIFY(doc.isSavedText(QString::fromUtf8(all)));
}

namespace {

QString racedPath;
std::atomic<bool> raceArmed = false;

} // namespace

// The writer appends again between the document's look at the file's size and its read of what it
// gained: the read takes both lines, and the file's time is newer than the one looked at. The next
// look finds the size it read to: nothing there is new, and the whole file is not read to learn that.
void TestTextFileDocument::growthReadPastItsLook_nextLookReadsNoWholeFile()
{
    const QString name = QStringLiteral("a.log");
    QByteArray all;
    for (int i = 0; all.size() < (8 << 20); ++i)
        all += "2026-12-16T00:00:00.000Z INFO request " + QByteArray::number(i) + " served\n";
    const auto opened = loadedWithOldTime(name, all, true);
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);
    const auto bytesRead = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        const QByteArray line = io.readLine(); // "rchar: N"
        return line.mid(line.indexOf(' ') + 1).trimmed().toLongLong();
    };
    const auto append = [this, name](const QByteArray& line) {
        QFile file(path(name));
        return file.open(QIODevice::Append) && file.write(line) == line.size();
    };

    racedPath = path(name);
    RegularFile::setInspectHook([](const QString& inspected) {
        if (inspected != racedPath || !raceArmed.exchange(false))
            return;
        // Later than the file's time as the look saw it, whatever the clock's step.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QFile file(racedPath);
        if (file.open(QIODevice::Append))
            file.write("second\n");
    });
    const auto unhook = qScopeGuard([] { RegularFile::setInspectHook(nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    QVERIFY(append("first\n"));
    raceArmed = true;
    refreshed(doc);
    QVERIFY(!raceArmed);
    QCOMPARE(appends.count(), 1);
    all += "first\nsecond\n";
    QVERIFY(doc.isSavedText(QString::fromUtf8(all)));

    const qint64 before = bytesRead();
    refreshed(doc);
    const qint64 read = bytesRead() - before;
    QVERIFY2(read >= 0 && read < (1 << 20), qPrintable(QString::number(read)));
    QCOMPARE(doc.loadedHash(), std::optional(TextFileWriter::contentHash(all)));
}

// A log written every 10 ms, oftener than the document looks at its file after a change: it is shown
// as it grows, not only once its writer pauses.
void TestTextFileDocument::fileWrittenOftenerThanItIsLookedAt_isShownAsItGrows()
{
    const QString name = QStringLiteral("a.log");
    const auto opened = loadedWithOldTime(name, "started\n");
    TextFileDocument& doc = *opened;
    Editor editor(doc);
    QSignalSpy appends(&doc, &TextFileDocument::textAppended);

    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    std::thread writer([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QFile file(path(name));
            if (file.open(QIODevice::Append))
                file.write("line " + QByteArray::number(written++) + "\n");
        }
    });
    const bool shownMeanwhile = QTest::qWaitFor([&] { return appends.count() >= 3; }, 10000);
    stop = true;
    writer.join();
    QVERIFY(shownMeanwhile);
    QVERIFY(QTest::qWaitFor(
        [&] { return editor.text().endsWith("line " + QString::number(written - 1) + "\n"); }, 10000));
}

QTEST_MAIN(TestTextFileDocument)
#include "tst_textfiledocument.moc"
