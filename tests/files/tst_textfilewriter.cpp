/*
 * Exercises TextFileWriter::save on real files in a fresh temporary folder. A LoadedFile built
 * from the metadata and content hash seen at load time lets save refuse a file that was changed,
 * deleted or replaced since, while Mode::overwrite writes regardless. Depending on the case, a
 * save either gives the name a new inode or writes into the existing one, and every case checks
 * the outcome's status, error text and, where bytes were written, leftOnDisk. Permission cases run
 * the save inside a FileSystemUser scope, and disk failures come from FillingDisk and FailingDisk
 * calls passed as the last argument. hashOfFile is checked to hash only regular files.
 */
#include "FileSystemUser.h"
#include "FullDisk.h"
#include "files/MarkdownFileMetadata.h"
#include "files/TextFileWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <utime.h>

// The atomic save over real files: what it refuses, where it falls back to writing in place, and
// what it says when it fails.
class TestTextFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void save_keepsPermissionsAndWritesThroughLink();
    void save_refusesChangedOrNeverLoadedFile_data();
    void save_refusesChangedOrNeverLoadedFile();
    void save_deletedFileIsWrittenAgainOnlyWhenTold();
    void save_refusesAnotherFileOrNoRegularFileAtThePath_data();
    void save_refusesAnotherFileOrNoRegularFileAtThePath();
    void hashOfFile_readsOnlyARegularFile_data();
    void hashOfFile_readsOnlyARegularFile();
    void save_reportsWriteError();
    void save_wherePermissionsOrLinksStandInTheWay_data();
    void save_wherePermissionsOrLinksStandInTheWay();
    void save_fullDiskSaysSo();
    void save_inPlaceOnAFillingDisk_data();
    void save_inPlaceOnAFillingDisk();
    void save_inPlaceOnAFailingDisk_leavesTheOldBytesExactly_data();
    void save_inPlaceOnAFailingDisk_leavesTheOldBytesExactly();
    void save_longestNamesFit_data();
    void save_longestNamesFit();
    void save_keepsOwnerGroupModeAndAttributes_data();
    void save_keepsOwnerGroupModeAndAttributes();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QVERIFY(TestSupport::writeFile(path(name), bytes));
    }
    QByteArray read(const QString& name) const { return TestSupport::readFile(path(name)); }
    // Pairs the metadata now on disk with the hash of the bytes the caller says were loaded; call
    // it before changing the file, or the LoadedFile will describe the changed file.
    TextFileWriter::LoadedFile loaded(const QString& name, const QByteArray& bytes) const
    {
        return {MarkdownFileMetadata::read(path(name)), TextFileWriter::contentHash(bytes)};
    }

    // A failed stat leaves the zero-filled struct, so callers see a mode and ids of 0 rather than
    // stale values.
    static struct stat statOf(const QString& file)
    {
        struct stat st = {};
        ::stat(QFile::encodeName(file).constData(), &st);
        return st;
    }
    // Reads at most 256 bytes; a missing attribute, a longer value or any other error gives an
    // empty array.
    static QByteArray attribute(const QString& file, const char* name)
    {
        QByteArray value(256, '\0');
        const ssize_t n =
            ::getxattr(QFile::encodeName(file).constData(), name, value.data(), size_t(value.size()));
        return n < 0 ? QByteArray() : value.left(n);
    }

    // 0 means the stat failed, so comparing against a real inode then fails.
    static ino_t inodeOf(const QString& file)
    {
        struct stat st;
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

using Status = TextFileWriter::SaveOutcome::Status;
// Lets Status values go into data columns and be read with QFETCH.
Q_DECLARE_METATYPE(TextFileWriter::SaveOutcome::Status)

namespace {

// What stands at the loaded file's name when the user saves.
enum class InItsPlace
{
    pipe,
    linkToPipe,
    linkToEndlessDevice,
    linkToACopy, // another file with the same bytes and time
};

} // namespace
Q_DECLARE_METATYPE(InItsPlace)
Q_DECLARE_METATYPE(FailingDisk::Step)

void TestTextFileWriter::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Open to the unprivileged user of the permission cases.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0777) == 0);
}

void TestTextFileWriter::save_keepsPermissionsAndWritesThroughLink()
{
    write(QStringLiteral("script.sh"), "echo 1\n");
    const QString target = path(QStringLiteral("script.sh"));
    QVERIFY(QFile::setPermissions(target,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    // Saved through link.sh, a symbolic link, the target must receive the bytes while the link
    // itself stays a link.
    QVERIFY(QFile::link(target, path(QStringLiteral("link.sh"))));
    const QString link = path(QStringLiteral("link.sh"));

    const auto outcome =
        TextFileWriter::save(link, "echo 2\n", loaded(QStringLiteral("link.sh"), "echo 1\n"));
    QCOMPARE(outcome.status, Status::written);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(read(QStringLiteral("script.sh")), QByteArray("echo 2\n"));
    // Masks out Qt's separate user-permission flags so that only the nine POSIX bits are compared.
    const QFile::Permissions posix = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(target).permissions() & posix,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    // The returned metadata equals a fresh read through the link, so it can serve as the next
    // LoadedFile.
    QCOMPARE(outcome.metadata, MarkdownFileMetadata::read(link));
    QCOMPARE(outcome.hash, TextFileWriter::contentHash("echo 2\n"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestTextFileWriter::save_refusesChangedOrNeverLoadedFile_data()
{
    QTest::addColumn<QByteArray>("onDisk"); // what another program left there after the load of "one!"
    QTest::addColumn<bool>("keepTime");
    QTest::addColumn<bool>("neverLoaded");
    QTest::addColumn<Status>("status");

    // A rewrite changes size and time; two! is the same 4 bytes with the old time restored, so
    // only the content hash tells it apart; a touch alone leaves the hash equal, so save writes;
    // no LoadedFile at all over an existing file is refused.
    QTest::newRow("rewritten") << QByteArray("two, longer") << false << false << Status::changedOnDisk;
    QTest::newRow("same size and time kept") << QByteArray("two!") << true << false << Status::changedOnDisk;
    QTest::newRow("touched only") << QByteArray("one!") << false << false << Status::written;
    QTest::newRow("never loaded") << QByteArray("one!") << true << true << Status::changedOnDisk;
}

void TestTextFileWriter::save_refusesChangedOrNeverLoadedFile()
{
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, keepTime);
    QFETCH(bool, neverLoaded);
    QFETCH(Status, status);

    const QString name = QStringLiteral("a.txt");
    write(name, "one!");
    // A time well in the past, so that a rewrite in the same instant still moves it unless kept.
    struct utimbuf past
    {
        1'600'000'000, 1'600'000'000
    };
    QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);
    // Captured before the other program's write, so it describes one! at the past time.
    const TextFileWriter::LoadedFile before = loaded(name, "one!");
    write(name, onDisk);
    if (keepTime)
        QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);

    const auto outcome =
        TextFileWriter::save(path(name), "mine", neverLoaded ? std::nullopt : std::optional(before));
    QCOMPARE(outcome.status, status);
    // A refused save must leave the other program's bytes untouched.
    QCOMPARE(read(name), status == Status::written ? QByteArray("mine") : onDisk);

    // Told to, it writes over whatever is there.
    QCOMPARE(TextFileWriter::save(path(name), "mine", before, TextFileWriter::Mode::overwrite).status,
             Status::written);
    QCOMPARE(read(name), QByteArray("mine"));
}

void TestTextFileWriter::save_deletedFileIsWrittenAgainOnlyWhenTold()
{
    const QString name = QStringLiteral("sub/deeper/a.txt");
    write(name, "one");
    const TextFileWriter::LoadedFile before = loaded(name, "one");
    // Removes both folders, not just the file, so the save also faces a missing parent.
    QVERIFY(QDir(path(QStringLiteral("sub"))).removeRecursively());

    // Without overwrite, the deletion is reported and nothing is recreated, folders included.
    QCOMPARE(TextFileWriter::save(path(name), "mine", before).status, Status::deletedOnDisk);
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("sub"))));

    // Told to overwrite, save recreates sub/deeper along with the file.
    QCOMPARE(TextFileWriter::save(path(name), "mine", before, TextFileWriter::Mode::overwrite).status,
             Status::written);
    QCOMPARE(read(name), QByteArray("mine"));

    // A file found missing at load is created by the save, but not over one made meanwhile.
    const TextFileWriter::LoadedFile missing{MarkdownFileMetadata::read(path(QStringLiteral("new.txt"))),
                                             std::nullopt};
    QCOMPARE(TextFileWriter::save(path(QStringLiteral("new.txt")), "fresh", missing).status, Status::written);
    QCOMPARE(read(QStringLiteral("new.txt")), QByteArray("fresh"));
    // The second save still carries the missing-at-load state, but new.txt exists now, so the save
    // counts as a change on disk.
    QCOMPARE(TextFileWriter::save(path(QStringLiteral("new.txt")), "again", missing).status,
             Status::changedOnDisk);
}

void TestTextFileWriter::save_refusesAnotherFileOrNoRegularFileAtThePath_data()
{
    QTest::addColumn<InItsPlace>("inItsPlace");
    QTest::addColumn<Status>("status");
    QTest::addColumn<Status>("told"); // when told to overwrite
    QTest::addColumn<QString>("message");

    // The message names the file the path leads to: a.txt itself, or the last part of the link's
    // target (pipe, zero).
    const QString notRegular = QStringLiteral("Cannot save %1: not a regular file");
    QTest::newRow("pipe") << InItsPlace::pipe << Status::failed << Status::failed << notRegular.arg("a.txt");
    QTest::newRow("link to a pipe") << InItsPlace::linkToPipe << Status::failed << Status::failed
                                    << notRegular.arg("pipe");
    QTest::newRow("link to /dev/zero")
        << InItsPlace::linkToEndlessDevice << Status::failed << Status::failed << notRegular.arg("zero");
    // Only the copy case differs between the two modes: refused unasked, written through the link
    // when told.
    QTest::newRow("link to a copy") << InItsPlace::linkToACopy << Status::changedOnDisk << Status::written
                                    << QString();
}

void TestTextFileWriter::save_refusesAnotherFileOrNoRegularFileAtThePath()
{
    QFETCH(InItsPlace, inItsPlace);
    QFETCH(Status, status);
    QFETCH(Status, told);
    QFETCH(QString, message);

    const QString name = QStringLiteral("a.txt");
    struct utimbuf past
    {
        1'600'000'000, 1'600'000'000
    };
    write(name, "one!");
    QVERIFY(::utime(QFile::encodeName(path(name)).constData(), &past) == 0);
    const TextFileWriter::LoadedFile before = loaded(name, "one!");
    // Made while the loaded file still holds its inode, which a file made after its removal may take.
    if (inItsPlace == InItsPlace::linkToACopy) {
        write(QStringLiteral("copy.txt"), "one!");
        QVERIFY(::utime(QFile::encodeName(path(QStringLiteral("copy.txt"))).constData(), &past) == 0);
    }
    // The loaded a.txt is gone; the switch below puts something else at its name.
    QVERIFY(QFile::remove(path(name)));
    const QByteArray file = QFile::encodeName(path(name));
    const QByteArray pipe = QFile::encodeName(path(QStringLiteral("pipe")));
    switch (inItsPlace) {
    case InItsPlace::pipe:
        QVERIFY(::mkfifo(file.constData(), 0644) == 0);
        break;
    case InItsPlace::linkToPipe:
        QVERIFY(::mkfifo(pipe.constData(), 0644) == 0);
        QVERIFY(::symlink(pipe.constData(), file.constData()) == 0);
        break;
    case InItsPlace::linkToEndlessDevice:
        QVERIFY(::symlink("/dev/zero", file.constData()) == 0);
        break;
    case InItsPlace::linkToACopy:
        QVERIFY(QFile::link(path(QStringLiteral("copy.txt")), path(name)));
        // Size and time say nothing of it: only which file the name leads to does.
        QCOMPARE(MarkdownFileMetadata::read(path(name)).fingerprint(), before.metadata.fingerprint());
        break;
    }

    // Neither waits on the pipe nor writes into it or the device; the copy is not written unasked.
    TextFileWriter::SaveOutcome outcome = TextFileWriter::save(path(name), "mine", before);
    QCOMPARE(outcome.status, status);
    if (!message.isEmpty())
        QCOMPARE(outcome.error.description(), message);
    // The refused save left the copy's bytes alone.
    if (inItsPlace == InItsPlace::linkToACopy)
        QCOMPARE(read(QStringLiteral("copy.txt")), QByteArray("one!"));

    // Overwrite does not make a pipe or a device writable: the status stays failed with the same
    // message.
    outcome = TextFileWriter::save(path(name), "mine", before, TextFileWriter::Mode::overwrite);
    QCOMPARE(outcome.status, told);
    if (!message.isEmpty())
        QCOMPARE(outcome.error.description(), message);
    // The FIFO is still there, so save did not swap it for a regular file either.
    if (inItsPlace == InItsPlace::pipe)
        QVERIFY(S_ISFIFO(statOf(path(name)).st_mode));
    // Told to overwrite, save writes through the link into copy.txt.
    if (inItsPlace == InItsPlace::linkToACopy)
        QCOMPARE(read(QStringLiteral("copy.txt")), QByteArray("mine"));
}

void TestTextFileWriter::hashOfFile_readsOnlyARegularFile_data()
{
    QTest::addColumn<QString>("target"); // what a.txt is a link to; empty: a pipe; "file": a file
    QTest::addColumn<bool>("hashed");

    QTest::newRow("regular file") << QStringLiteral("file") << true;
    QTest::newRow("pipe") << QString() << false;
    QTest::newRow("link to /dev/zero") << QStringLiteral("/dev/zero") << false;
    QTest::newRow("link to /dev/null") << QStringLiteral("/dev/null") << false;
    QTest::newRow("folder") << QStringLiteral("/") << false;
}

void TestTextFileWriter::hashOfFile_readsOnlyARegularFile()
{
    QFETCH(QString, target);
    QFETCH(bool, hashed);

    const QString name = path(QStringLiteral("a.txt"));
    // Three setups: a regular file, a FIFO made at the path, or a symbolic link to the row's
    // target.
    if (target == QLatin1String("file"))
        write(QStringLiteral("a.txt"), "bytes");
    else if (target.isEmpty())
        QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0644) == 0);
    else
        QVERIFY(QFile::link(target, name));
    // A pipe without a writer would block the open; /dev/zero would never end.
    const std::optional<QByteArray> hash = TextFileWriter::hashOfFile(name);
    // Only the regular file gives a value, and that value matches contentHash of its bytes.
    QCOMPARE(hash.has_value(), hashed);
    if (hashed)
        QCOMPARE(*hash, TextFileWriter::contentHash("bytes"));
}

void TestTextFileWriter::save_reportsWriteError()
{
    // A folder that is really a file cannot take the file (this holds even for root).
    write(QStringLiteral("plain"), "x");
    const QString file = path(QStringLiteral("plain/a.txt"));
    // The file is missing at load, so its LoadedFile has no hash and save tries to create it.
    const auto outcome = TextFileWriter::save(
        file, "two", TextFileWriter::LoadedFile{MarkdownFileMetadata::read(file), std::nullopt});
    QCOMPARE(outcome.status, Status::failed);
    // Only the file name is part of the fixed prefix; the system's reason that follows it is not
    // checked.
    QVERIFY(outcome.error.description().startsWith(QStringLiteral("Cannot save a.txt: ")));
    QCOMPARE(read(QStringLiteral("plain")), QByteArray("x"));
}

void TestTextFileWriter::save_wherePermissionsOrLinksStandInTheWay_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("message");

    // A writable file in a folder closed to new files must still be saved, so save has to write
    // into the existing file.
    QTest::newRow("writable file, read-only folder") << 0666 << 0555 << false << Status::written << QString();
    // 0644 leaves the file unwritable for the user of the save, and the message names the file.
    QTest::newRow("read-only file") << 0644 << 0777 << false << Status::failed
                                    << QStringLiteral("a-rather-long-file-name.txt is not writable");
    // With a second name by hard link, both names must show the new text and the inode must stay
    // the same.
    QTest::newRow("second name by hard link") << 0666 << 0777 << true << Status::written << QString();
}

void TestTextFileWriter::save_wherePermissionsOrLinksStandInTheWay()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, hardLink);
    QFETCH(Status, status);
    QFETCH(QString, message);

    const QString name = QStringLiteral("f/a-rather-long-file-name.txt");
    write(name, "old text");
    const QString file = path(name);
    // ::link makes a hard link, so b.txt and the file share one inode.
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(path(QStringLiteral("f/b.txt"))).constData()) == 0);
    // Taken before the save so that an in-place write can be told apart from a replacement.
    const ino_t inode = inodeOf(file);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), mode_t(folderMode)) == 0);
    const TextFileWriter::LoadedFile before = loaded(name, "old text");

    TextFileWriter::SaveOutcome outcome;
    {
        // Only the save runs inside the FileSystemUser scope; leaving the braces ends that scope
        // before any check.
        FileSystemUser nobody;
        outcome = TextFileWriter::save(file, "new, longer text", before);
    }
    // Reopens the folder before any check, since a failed QCOMPARE returns at once and would leave
    // it closed when the folder is removed.
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), 0777) == 0);
    QCOMPARE(outcome.status, status);
    if (status == Status::written) {
        QCOMPARE(read(name), QByteArray("new, longer text"));
        if (hardLink) {
            QCOMPARE(read(QStringLiteral("f/b.txt")), QByteArray("new, longer text"));
            QCOMPARE(inodeOf(file), inode);
        }
    } else {
        QCOMPARE(outcome.error.description(), message);
        QCOMPARE(read(name), QByteArray("old text"));
    }
}

void TestTextFileWriter::save_fullDiskSaysSo()
{
    // A disk that takes no byte more.
    const QString name = QStringLiteral("a.txt");
    write(name, "old text");
    // A default FillingDisk takes no byte; its calls() go to save, which reports noSpace and keeps
    // the old text.
    const auto outcome = TextFileWriter::save(path(name), "text", loaded(name, "old text"),
                                              TextFileWriter::Mode::ifUnchanged, FillingDisk{}.calls());
    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(outcome.error.kind, TextFileWriter::WriteError::Kind::noSpace);
    QCOMPARE(outcome.error.description(), QStringLiteral("Not enough disk space"));
    QCOMPARE(read(name), QByteArray("old text"));
}

void TestTextFileWriter::save_inPlaceOnAFillingDisk_data()
{
    QTest::addColumn<bool>("readOnlyFolder"); // else a second name by hard link
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("told"); // the room statvfs tells; -1: none told
    QTest::addColumn<qint64>("fullAt");
    QTest::addColumn<bool>("staysBroken");
    QTest::addColumn<Status>("status");
    QTest::addColumn<bool>("anyByteWritten");

    // Past the block the old text holds, so that it needs room.
    const QByteArray longer = QByteArray("new text, a longer line\n").repeated(400);
    const QByteArray shorter("short\n");
    const qint64 plenty = qint64(1) << 30;
    // Told 1000 bytes of room when 9600 are needed, save refuses before writing, so no byte is
    // written and the file is untouched.
    QTest::newRow("room told short: nothing touched")
        << false << longer << qint64(1000) << qint64(1200) << false << Status::failed << false;
    // With no room told, or with room told wrongly, the write runs until 1200 bytes and then the
    // old bytes are written back.
    QTest::newRow("room not told: old bytes put back")
        << false << longer << qint64(-1) << qint64(1200) << false << Status::failed << true;
    QTest::newRow("room told wrongly: old bytes put back")
        << true << longer << plenty << qint64(1200) << false << Status::failed << true;
    // staysBroken keeps the disk failing, so the old bytes cannot go back, and leftOnDisk reports
    // what the failed write left.
    QTest::newRow("old bytes cannot go back: what is left is told")
        << false << longer << qint64(-1) << qint64(1200) << true << Status::failed << true;
    QTest::newRow("room enough") << true << longer << plenty << plenty << false << Status::written << true;
    // Six bytes fit in space the old text already holds, so the save succeeds in place even when
    // the room told is 0.
    QTest::newRow("shorter text on a full disk")
        << false << shorter << qint64(0) << plenty << false << Status::written << true;
}

// A write in place (a second name, a folder that takes no new file) over ext2, NFS or a FUSE mount:
// no fallocate there, so the room is asked for, and the old bytes are kept to go back when the disk
// fills anyway.
void TestTextFileWriter::save_inPlaceOnAFillingDisk()
{
    QFETCH(bool, readOnlyFolder);
    QFETCH(QByteArray, text);
    QFETCH(qint64, told);
    QFETCH(qint64, fullAt);
    QFETCH(bool, staysBroken);
    QFETCH(Status, status);
    QFETCH(bool, anyByteWritten);

    // 900 bytes of old text.
    const QByteArray old = QByteArray("old text\n").repeated(100);
    const QString name = QStringLiteral("f/a.txt");
    write(name, old);
    const QString file = path(name);
    // Both ways force a write in place: a second hard-link name, or else a folder that takes no
    // new file.
    if (!readOnlyFolder)
        QVERIFY(::link(QFile::encodeName(file).constData(),
                       QFile::encodeName(path(QStringLiteral("f/b.txt"))).constData()) == 0);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), readOnlyFolder ? 0555 : 0777) ==
            0);
    const ino_t inode = inodeOf(file);
    const TextFileWriter::LoadedFile before = loaded(name, old);

    // disk.counts is read after the save to see whether any byte reached the file.
    FillingDisk disk;
    disk.fullAt = fullAt;
    // A negative told column means no room is reported at all.
    disk.told = told < 0 ? std::nullopt : std::optional(told);
    disk.staysBroken = staysBroken;
    TextFileWriter::SaveOutcome outcome;
    {
        FileSystemUser nobody;
        outcome = TextFileWriter::save(file, text, before, TextFileWriter::Mode::ifUnchanged, disk.calls());
    }
    QVERIFY(::chmod(QFile::encodeName(path(QStringLiteral("f"))).constData(), 0777) == 0);

    QCOMPARE(outcome.status, status);
    // Every row writes in place, so the inode never changes, whatever the outcome.
    QCOMPARE(inodeOf(file), inode);
    QCOMPARE(disk.counts->bytesWritten > 0, anyByteWritten);
    const QByteArray now = read(name);
    if (status == Status::written) {
        QCOMPARE(now, text);
        return;
    }
    QCOMPARE(outcome.error.kind, TextFileWriter::WriteError::Kind::noSpace);
    QCOMPARE(outcome.error.fileMayBeDamaged, staysBroken);
    if (!staysBroken)
        QCOMPARE(now, old);
    else
        QVERIFY(now != old);
    // What the failed write left is told, so that it is not taken for another program's change.
    QCOMPARE(outcome.leftOnDisk.has_value(), anyByteWritten);
    if (outcome.leftOnDisk) {
        QCOMPARE(outcome.leftOnDisk->hash, std::optional(TextFileWriter::contentHash(now)));
        QCOMPARE(outcome.leftOnDisk->metadata, MarkdownFileMetadata::read(file));
    }
    // b.txt shares the inode, so it holds the same bytes as a.txt.
    if (!readOnlyFolder)
        QCOMPARE(read(QStringLiteral("f/b.txt")), now);
}

void TestTextFileWriter::save_inPlaceOnAFailingDisk_leavesTheOldBytesExactly_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<FailingDisk::Step>("step");
    QTest::addColumn<int>("nth"); // which call of that step fails
    QTest::addColumn<bool>("staysBroken");
    QTest::addColumn<bool>("damaged"); // the old bytes could not be put back

    using Step = FailingDisk::Step;
    // The old text less its first line, and more than it.
    const QByteArray shorter = QByteArray("old text\n").repeated(99);
    // The shorter text is 891 bytes and the longer one 9600, against 900 old bytes; sync number 2
    // is the fsync that follows the cut.
    const QByteArray longer = QByteArray("new text, a longer line\n").repeated(400);
    QTest::newRow("shorter, its fsync fails") << shorter << Step::sync << 1 << false << false;
    QTest::newRow("shorter, its write fails") << shorter << Step::write << 1 << false << false;
    QTest::newRow("shorter, the cut fails") << shorter << Step::truncate << 1 << false << false;
    QTest::newRow("shorter, the fsync after the cut fails") << shorter << Step::sync << 2 << false << false;
    QTest::newRow("longer, its fsync fails") << longer << Step::sync << 1 << false << false;
    QTest::newRow("longer, its write fails") << longer << Step::write << 1 << false << false;
    // The file's length never changed: the old bytes alone make it whole again.
    QTest::newRow("shorter, no cut succeeds again") << shorter << Step::truncate << 1 << true << false;
    // A shorter text whose fsync keeps failing, or a longer one whose write keeps failing, cannot
    // be undone, so the file may be damaged.
    QTest::newRow("shorter, no fsync succeeds again") << shorter << Step::sync << 1 << true << true;
    QTest::newRow("longer, no write succeeds again") << longer << Step::write << 1 << true << true;
}

// A file with a second name is written in place; a disk that fails any step of it (EIO at a write, the
// cut to a shorter length or an fsync) leaves every old byte where it was, and says only what failed.
// When not even that can be done, the message says the file may be damaged.
void TestTextFileWriter::save_inPlaceOnAFailingDisk_leavesTheOldBytesExactly()
{
    QFETCH(QByteArray, text);
    QFETCH(FailingDisk::Step, step);
    QFETCH(int, nth);
    QFETCH(bool, staysBroken);
    QFETCH(bool, damaged);

    const QByteArray old = QByteArray("old text\n").repeated(100);
    const QString name = QStringLiteral("h.txt");
    write(name, old);
    const QString file = path(name);
    // The hard link forces the write in place, so the inode must survive each failure.
    QVERIFY(::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(path(QStringLiteral("b.txt"))).constData()) == 0);
    const ino_t inode = inodeOf(file);

    FailingDisk disk;
    disk.step = step;
    disk.nth = nth;
    disk.staysBroken = staysBroken;
    const auto outcome =
        TextFileWriter::save(file, text, loaded(name, old), TextFileWriter::Mode::ifUnchanged, disk.disk());

    QCOMPARE(outcome.status, Status::failed);
    QCOMPARE(inodeOf(file), inode);
    const QByteArray now = read(name);
    // b.txt shares the inode, so it always reads the same bytes as h.txt.
    QCOMPARE(read(QStringLiteral("b.txt")), now);
    // EIO's system text, placed after the file's name.
    const QString cause = QStringLiteral("Cannot save h.txt: Input/output error");
    if (!damaged) {
        QCOMPARE(now, old);
        QCOMPARE(outcome.error.description(), cause);
        QVERIFY(!outcome.error.fileMayBeDamaged);
    } else {
        QVERIFY(outcome.error.fileMayBeDamaged);
        // In the damaged case, the cause is followed by a note about where the edits are kept.
        QCOMPARE(
            outcome.error.description(),
            cause + QStringLiteral(". The file may be damaged; your edits stay here and in a recovery copy"));
    }
    // What the failed write left is told, so that it is not taken for another program's change.
    QVERIFY(outcome.leftOnDisk);
    QCOMPARE(outcome.leftOnDisk->hash, std::optional(TextFileWriter::contentHash(now)));
}

void TestTextFileWriter::save_longestNamesFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<bool>("exists");
    // 255 bytes is the longest name Linux file systems hold.
    const QString ascii = QString(251, QLatin1Char('a')) + QStringLiteral(".txt");
    const QString wide = QString(84, QChar(0x6587)) + QStringLiteral(".txt"); // 252 + 4 bytes: one less
    // Covers an existing file at 255 and 250 bytes, a name of three-byte characters, a 255-byte
    // name with no file yet, and one with a second hard-link name that makes save write in place.
    QTest::newRow("255 bytes") << ascii << false << true;
    QTest::newRow("250 bytes") << ascii.mid(5) << false << true;
    QTest::newRow("252 bytes of wide characters") << wide.mid(1) << false << true;
    QTest::newRow("255 bytes, written anew") << ascii << false << false;
    QTest::newRow("255 bytes, second name") << ascii << true << true;
}

void TestTextFileWriter::save_longestNamesFit()
{
    QFETCH(QString, name);
    QFETCH(bool, hardLink);
    QFETCH(bool, exists);
    // A longer name could not be created at all, so this checks the row itself.
    QVERIFY(QFile::encodeName(name).size() <= 255);
    if (exists)
        write(name, "old");
    if (hardLink)
        QVERIFY(::link(QFile::encodeName(path(name)).constData(),
                       QFile::encodeName(path(QStringLiteral("b.txt"))).constData()) == 0);
    // No LoadedFile and overwrite mode, so nothing on disk is checked before the write.
    const auto outcome =
        TextFileWriter::save(path(name), "new", std::nullopt, TextFileWriter::Mode::overwrite);
    QCOMPARE(outcome.status, Status::written);
    QCOMPARE(read(name), QByteArray("new"));
    // No temporary file is left behind; b.txt is the only other entry when linked.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), hardLink ? 2 : 1);
}

void TestTextFileWriter::save_keepsOwnerGroupModeAndAttributes_data()
{
    QTest::addColumn<uint>("owner");
    QTest::addColumn<bool>("byNobody");
    QTest::addColumn<bool>("replaced");  // else written in place
    QTest::addColumn<bool>("folderAcl"); // the ACL is the folder's default one, not the file's

    // Root saves nobody's file, which is replaced with owner and group carried over; nobody saves
    // its own file; nobody writes root's 0666 file, which keeps its inode; and the folder's
    // default ACL must not reach the replacement file.
    QTest::newRow("another owner's file, saved by root")
        << uint(FileSystemUser::nobody) << false << true << false;
    QTest::newRow("own file, saved by its owner") << uint(FileSystemUser::nobody) << true << true << false;
    QTest::newRow("another owner's file, saved by a user who may write it") << 0u << true << false << false;
    QTest::newRow("file without the ACL its folder gives new files") << 0u << false << true << true;
}

void TestTextFileWriter::save_keepsOwnerGroupModeAndAttributes()
{
    QFETCH(uint, owner);
    QFETCH(bool, byNobody);
    QFETCH(bool, replaced);
    QFETCH(bool, folderAcl);
    if (::geteuid() != 0)
        QSKIP("giving a file another owner needs root");

    const QString name = QStringLiteral("a.txt");
    write(name, "old");
    const QString file = path(name);
    const QByteArray encoded = QFile::encodeName(file);
    // Owner and group are both set to the same id.
    QVERIFY(::chown(encoded.constData(), owner, owner) == 0);
    QVERIFY(::chmod(encoded.constData(), 0666) == 0);
    const QByteArray note("kept");
    // Set before the save, so a replacement file has to carry it over.
    if (::setxattr(encoded.constData(), "user.kavri.note", note.constData(), size_t(note.size()), 0) != 0)
        QSKIP("no user attributes on this file system");
    // An ACL that lets one more user read: owner rw, user nobody rw, group r, mask rw, other r.
    QByteArray acl;
    // Each entry is a 2-byte tag, a 2-byte permission and a 4-byte id in host byte order,
    // following a 4-byte version; the bytes go to setxattr unchanged.
    const auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char*>(&tag), 2);
        acl.append(reinterpret_cast<const char*>(&perm), 2);
        acl.append(reinterpret_cast<const char*>(&id), 4);
    };
    const quint32 version = 2, anyone = 0xFFFFFFFF;
    acl.append(reinterpret_cast<const char*>(&version), 4);
    entry(0x01, 6, anyone);
    entry(0x02, 6, FileSystemUser::nobody);
    entry(0x04, 4, anyone);
    entry(0x10, 6, anyone);
    entry(0x20, 4, anyone);
    // In the folder row, the default ACL is set after a.txt was made, so a.txt itself has no
    // access ACL, as the check below confirms.
    const QByteArray aclHolder = folderAcl ? QFile::encodeName(m_dir->path()) : encoded;
    if (::setxattr(aclHolder.constData(), folderAcl ? "system.posix_acl_default" : "system.posix_acl_access",
                   acl.constData(), size_t(acl.size()), 0) != 0)
        QSKIP("no ACLs on this file system");
    const struct stat before = statOf(file);
    // Empty when the file has none; the save must leave the access ACL exactly as it was, empty
    // included.
    const QByteArray aclBefore = attribute(file, "system.posix_acl_access");
    QCOMPARE(aclBefore.isEmpty(), folderAcl);

    TextFileWriter::SaveOutcome outcome;
    {
        // The scope is entered only for rows saved by nobody; the others save as root.
        std::optional<FileSystemUser> nobody;
        if (byNobody)
            nobody.emplace();
        outcome = TextFileWriter::save(file, "new", loaded(name, "old"));
    }
    QCOMPARE(outcome.status, Status::written);
    QCOMPARE(read(name), QByteArray("new"));
    const struct stat after = statOf(file);
    // Whether the inode changed tells a replacement from an in-place write, and must match the
    // row.
    QCOMPARE(after.st_ino != before.st_ino, replaced);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // The 07777 mask keeps the setuid, setgid and sticky bits in the comparison along with the
    // nine permission bits.
    QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    QCOMPARE(attribute(file, "user.kavri.note"), note);
    QCOMPARE(attribute(file, "system.posix_acl_access"), aclBefore);
    // a.txt alone remains: no temporary file is left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestTextFileWriter)
#include "tst_textfilewriter.moc"
