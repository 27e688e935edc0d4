#include "FileSystemUser.h"
#include "files/MarkdownFileMetadata.h"
#include "files/RecoveryCopyStore.h"
#include "files/TextFileWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// A save ended part way, as a kill or a power cut ends it: what the file, its folder and the recovery
// copies hold then, and what the next save finds and tidies.
class TestSaveCutOff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void endedAfterAnyStep_leavesTheOldOrTheNewText_data();
    void endedAfterAnyStep_leavesTheOldOrTheNewText();
    void aLiveSavesTemporaryFileStays();
    void aFailedFlushOfTheFolderIsTheSavesOwn_data();
    void aFailedFlushOfTheFolderIsTheSavesOwn();
    void aReadErrorIsNoChangeOnDisk();
    void aCopyThatCannotBeKeptStopsTheWriteInPlace();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QByteArray read(const QString& name) const { return TestSupport::readFile(path(name)); }
    TextFileWriter::LoadedFile loaded(const QString& name, const QByteArray& bytes) const
    {
        return {MarkdownFileMetadata::read(path(name)), TextFileWriter::contentHash(bytes)};
    }
    // The temporary files of saves in the folder.
    QStringList temporaries() const
    {
        return QDir(m_dir->path()).entryList({QStringLiteral(".kavri-save.*")}, QDir::Files | QDir::Hidden);
    }
    static mode_t modeOf(const QString& file)
    {
        struct stat st = {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return st.st_mode & 07777;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_copies;
};

using Step = TextFileWriter::Step;
using Status = TextFileWriter::SaveOutcome::Status;
Q_DECLARE_METATYPE(TextFileWriter::Step)

namespace {

// What the file holds once the save ended.
enum class Holds
{
    oldText,
    newText,
    // The new text over the old, not yet cut: only with the new text in a recovery copy.
    neither
};

// 2,000 lines; the new text lacks the first, so it is shorter and the file is cut after the write.
QByteArray oldText()
{
    QByteArray text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + QByteArray::number(i).rightJustified(4, '0') + " of the file, as it was loaded.\n";
    return text;
}

QByteArray newText()
{
    const QByteArray old = oldText();
    return old.mid(old.indexOf('\n') + 1);
}

// The copy the document keeps while a save of `file` writes in place.
TextFileWriter::KeptText keptIn(const RecoveryCopyStore& copies, const QString& file, const QByteArray& text)
{
    return {[&copies, file, text] {
                return copies.write(RecoveryCopyStore::Copy{file, TextFileWriter::contentHash(oldText()),
                                                            QDateTime::currentDateTimeUtc(),
                                                            QString::fromUtf8(text)});
            },
            [&copies, file] {
                const QString name = QFileInfo(copies.copyPathFor(file)).fileName();
                if (const std::optional<RecoveryCopyStore::Header> header = copies.readHeader(name))
                    copies.remove(*header);
            }};
}

} // namespace
Q_DECLARE_METATYPE(Holds)

void TestSaveCutOff::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_copies = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_copies->isValid());
    QVERIFY(::chmod(QFile::encodeName(m_copies->path()).constData(), 0700) == 0);
}

void TestSaveCutOff::endedAfterAnyStep_leavesTheOldOrTheNewText_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<Step>("step");
    // What the file holds once the save ended there, and whether the new text waits in a copy.
    QTest::addColumn<Holds>("holds");
    QTest::addColumn<bool>("copyKept");

    QTest::newRow("atomic, temporary made") << false << Step::temporaryMade << Holds::oldText << false;
    QTest::newRow("atomic, temporary written") << false << Step::temporaryWritten << Holds::oldText << false;
    QTest::newRow("atomic, temporary flushed") << false << Step::temporarySynced << Holds::oldText << false;
    QTest::newRow("atomic, renamed") << false << Step::renamed << Holds::newText << false;
    QTest::newRow("atomic, folder flushed") << false << Step::folderSynced << Holds::newText << false;
    QTest::newRow("in place, copy kept") << true << Step::copyKept << Holds::oldText << true;
    QTest::newRow("in place, written over") << true << Step::overwritten << Holds::neither << true;
    QTest::newRow("in place, flushed") << true << Step::overwriteSynced << Holds::neither << true;
    QTest::newRow("in place, cut") << true << Step::cut << Holds::newText << true;
    QTest::newRow("in place, cut and flushed") << true << Step::cutSynced << Holds::newText << true;
    QTest::newRow("in place, copy let go") << true << Step::copyDropped << Holds::newText << false;
}

// The save runs in a child process that ends (_exit, as a kill: nothing after it runs) right after the
// chosen step. The file then holds the old bytes or the new ones, or, part way through a write in
// place, the new text waits in a recovery copy; a temporary file left behind is no more readable than
// the file, and the next save into the folder removes it.
void TestSaveCutOff::endedAfterAnyStep_leavesTheOldOrTheNewText()
{
    QFETCH(bool, inPlace);
    QFETCH(Step, step);
    QFETCH(Holds, holds);
    QFETCH(bool, copyKept);

    const QByteArray old = oldText();
    const QByteArray text = newText();
    const QString name = QStringLiteral("notes.txt");
    const QString file = path(name);
    QVERIFY(TestSupport::writeFile(file, old));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    if (inPlace)
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(path(QStringLiteral("second name.txt"))).constData()) == 0);
    const RecoveryCopyStore copies(m_copies->path(), QStringLiteral("run"));
    const TextFileWriter::LoadedFile before = loaded(name, old);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        TextFileWriter::DiskCalls disk = TextFileWriter::DiskCalls::system();
        disk.reached = [step](Step reached) {
            if (reached == step)
                ::_exit(0);
        };
        const TextFileWriter::KeepingText keeping(keptIn(copies, file, text));
        TextFileWriter::save(file, text, before, TextFileWriter::Mode::ifUnchanged, disk);
        ::_exit(3); // the step never came
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    switch (holds) {
    case Holds::oldText:
        QCOMPARE(read(name), old);
        break;
    case Holds::newText:
        QCOMPARE(read(name), text);
        break;
    case Holds::neither:
        QVERIFY(read(name) != old && read(name) != text);
        QVERIFY(copyKept);
        break;
    }
    if (inPlace)
        QCOMPARE(read(QStringLiteral("second name.txt")), read(name));
    const std::optional<RecoveryCopyStore::Copy> copy = copies.read(file);
    QCOMPARE(copy.has_value(), copyKept);
    if (copy)
        QCOMPARE(copy->text, QString::fromUtf8(text));
    for (const QString& temporary : temporaries())
        QCOMPARE(modeOf(path(temporary)) & ~modeOf(file), mode_t(0));

    const QByteArray now = read(name);
    const auto next = TextFileWriter::save(file, "the next save", loaded(name, now));
    QCOMPARE(next.status, Status::written);
    QCOMPARE(temporaries(), QStringList());
}

// A temporary file whose save still runs (its lock held) is no leftover.
void TestSaveCutOff::aLiveSavesTemporaryFileStays()
{
    const QString file = path(QStringLiteral("notes.txt"));
    QVERIFY(TestSupport::writeFile(file, "old"));
    const QString live = path(QStringLiteral(".kavri-save.live01"));
    const QString gone = path(QStringLiteral(".kavri-save.gone01"));
    QVERIFY(TestSupport::writeFile(live, "the text of a save under way"));
    QVERIFY(TestSupport::writeFile(gone, "the text of a save that was killed"));
    const int fd = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);

    const auto outcome = TextFileWriter::save(file, "new", loaded(QStringLiteral("notes.txt"), "old"));
    ::close(fd);
    QCOMPARE(outcome.status, Status::written);
    QCOMPARE(temporaries(), QStringList{QStringLiteral(".kavri-save.live01")});
}

void TestSaveCutOff::aFailedFlushOfTheFolderIsTheSavesOwn_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("a file replaced") << true;
    QTest::newRow("a new file") << false;
}

// Until the folder is on the disk, a power cut may take back the rename or the new name: a flush of the
// folder that fails is the save's failure, told as the file's own, and what the file now holds is
// known to be ours.
void TestSaveCutOff::aFailedFlushOfTheFolderIsTheSavesOwn()
{
    QFETCH(bool, exists);
    const QString name = QStringLiteral("notes.txt");
    const QString file = path(name);
    std::optional<TextFileWriter::LoadedFile> before;
    if (exists) {
        QVERIFY(TestSupport::writeFile(file, "old"));
        before = loaded(name, "old");
    }
    TextFileWriter::DiskCalls disk = TextFileWriter::DiskCalls::system();
    disk.sync = [](int fd) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EIO;
            return -1;
        }
        return ::fsync(fd);
    };
    const auto outcome = TextFileWriter::save(file, "new", before, TextFileWriter::Mode::ifUnchanged, disk);
    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(outcome.error.description(), QStringLiteral("Cannot save notes.txt: Input/output error"));
    if (exists) {
        QVERIFY(outcome.leftOnDisk);
        QCOMPARE(outcome.leftOnDisk->hash, std::optional(TextFileWriter::contentHash(read(name))));
    } else {
        QVERIFY(!QFileInfo::exists(file));
    }
}

// A file that cannot be read just before the save may well be unchanged: the save names the read
// error and offers no overwrite.
void TestSaveCutOff::aReadErrorIsNoChangeOnDisk()
{
    const QString name = QStringLiteral("notes.txt");
    const QString file = path(name);
    QVERIFY(TestSupport::writeFile(file, "old"));
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
    QVERIFY(::chown(QFile::encodeName(file).constData(), FileSystemUser::nobody, FileSystemUser::nobody) ==
            0);
    const TextFileWriter::LoadedFile before = loaded(name, "old");
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0200) == 0);

    TextFileWriter::SaveOutcome outcome;
    {
        FileSystemUser nobody;
        outcome = TextFileWriter::save(file, "new", before);
    }
    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(outcome.error.description(), QStringLiteral("Cannot save notes.txt: it could not be read to see "
                                                         "whether it changed on disk (Permission denied)"));
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0600) == 0);
    QCOMPARE(read(name), QByteArray("old"));
}

// Without the new text safe elsewhere first, a write in place is not begun.
void TestSaveCutOff::aCopyThatCannotBeKeptStopsTheWriteInPlace()
{
    const QString name = QStringLiteral("notes.txt");
    const QString file = path(name);
    QVERIFY(TestSupport::writeFile(file, oldText()));
    QVERIFY(::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(path(QStringLiteral("second name.txt"))).constData()) == 0);
    const TextFileWriter::KeepingText keeping({[] { return false; }, [] {}});
    const auto outcome = TextFileWriter::save(file, newText(), loaded(name, oldText()));
    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(
        outcome.error.description(),
        QStringLiteral("Cannot save notes.txt: a recovery copy of your edits could not be written first"));
    QCOMPARE(read(name), oldText());
}

QTEST_GUILESS_MAIN(TestSaveCutOff)
#include "tst_savecutoff.moc"
